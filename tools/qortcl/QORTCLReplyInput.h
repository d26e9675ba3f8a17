// The decoder's reply source: a file descriptor whose bytes may be plain text or a gzip or
// zstd capture, recognised by their magic bytes and decompressed as they stream through (memory
// stays flat whatever the size). A UTF-8 byte order mark at the start of the text is dropped.
#pragma once

#include "QORA5ReplyReader.h"

#include <atomic>
#include <string>

struct z_stream_s;
struct ZSTD_DCtx_s;

class QORTCLReplyInput : public QORA5ReplyInput
{
public:
  // iFd is not closed. While *iStop (when given) is not 0, reading ends as at the end of the
  // reply; a read interrupted by a signal looks at it again.
  explicit QORTCLReplyInput(int iFd, const std::atomic<int>* iStop = nullptr);
  ~QORTCLReplyInput() override;
  QORTCLReplyInput(const QORTCLReplyInput&) = delete;
  QORTCLReplyInput& operator=(const QORTCLReplyInput&) = delete;

  long Read(char* oBuffer, long iSize) override;

  // "text", "gzip" or "zstd", once the first bytes are read.
  const char* GetFormat() const { return _format == _Format::Gzip ? "gzip" : _format == _Format::Zstd ? "zstd" : "text"; }
  bool IsCompressed() const { return _format == _Format::Gzip || _format == _Format::Zstd; }
  // Bytes taken from the descriptor (compressed bytes for a capture).
  long long GetRawBytes() const { return _rawBytes; }
  // Why reading failed, when Read returned a negative count.
  const std::string& GetError() const { return _error; }
  bool WasStopped() const { return _stopped; }

  // For a regular file of plain text not read yet: its descriptor, the offset it is read from
  // and where its text starts (after a byte order mark), so that threads can read blocks of it
  // at their offsets. False for a pipe, a terminal, a capture or an input already read from;
  // nothing is consumed either way.
  bool GetPlainFile(int& oFd, long long& oStart, long long& oTextStart) const;
  // The bytes of such a file taken by those threads, for GetRawBytes.
  void SetPlainBytesTaken(long long iBytes) { _rawBytes = iBytes; }

private:
  enum class _Format { Unknown, Text, Gzip, Zstd };

  long _Produce(char* oBuffer, long iSize);
  long _ProduceGzip(char* oBuffer, long iSize);
  long _ProduceZstd(char* oBuffer, long iSize);
  bool _FillRaw();
  long _ReadFd(char* oBuffer, long iSize);
  long _Fail(const std::string& iWhy);

  int _fd;
  const std::atomic<int>* _stop;
  _Format _format = _Format::Unknown;
  bool _headDone = false; // the byte order mark was looked for
  std::string _head;      // decoded bytes held back while looking for it
  size_t _headPos = 0;

  // Compressed bytes read but not yet decompressed.
  std::string _raw;
  size_t _rawPos = 0;
  bool _rawEof = false;
  long long _rawBytes = 0;

  z_stream_s* _zlib = nullptr;
  bool _gzipMemberOpen = false;
  ZSTD_DCtx_s* _zstd = nullptr;
  bool _zstdFrameOpen = false;
  bool _zstdPending = false;

  bool _failed = false;
  bool _stopped = false;
  std::string _error;
};
