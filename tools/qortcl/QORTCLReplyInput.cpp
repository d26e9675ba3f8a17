/*
 * Turns a file descriptor into a stream of reply text. Read first gathers up to three decoded
 * bytes to look for a byte order mark, then passes requests to _Produce, which picks the format
 * from the first raw bytes and either copies text or runs one of the two decompressors. Raw bytes
 * wait in _raw from _rawPos on, and the decoders refill it through _FillRaw once it is used up. A
 * result of 0 means the end of the text or a stop; a read or data error sets _failed, after which
 * Read keeps returning -1. GetPlainFile has to be asked before the first Read.
 */
#include "QORTCLReplyInput.h"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t RawChunk = 1 << 16;
const unsigned char GzipMagic[] = {0x1F, 0x8B};
const unsigned char ZstdMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
const unsigned char Utf8Bom[] = {0xEF, 0xBB, 0xBF};

// Whether the iSize bytes at iBytes start with iMark.
template <size_t N>
bool StartsWith(const void* iBytes, size_t iSize, const unsigned char (&iMark)[N])
{
  return iSize >= N && std::memcmp(iBytes, iMark, N) == 0;
}
} // namespace

QORTCLReplyInput::QORTCLReplyInput(int iFd, const std::atomic<int>* iStop) : _fd(iFd), _stop(iStop) {}

QORTCLReplyInput::~QORTCLReplyInput()
{
  if (_zlib)
  {
    // inflateEnd frees zlib's internal state but not the z_stream itself, which _Produce allocated
    // with new.
    inflateEnd(_zlib);
    delete _zlib;
  }
  if (_zstd)
    ZSTD_freeDCtx(_zstd);
}

long QORTCLReplyInput::_Fail(const std::string& iWhy)
{
  _failed = true;
  _error = iWhy;
  errno = EIO;
  return -1;
}

long QORTCLReplyInput::_ReadFd(char* oBuffer, long iSize)
{
  for (;;)
  {
    // Checked before every read, so a signal that interrupts a blocked read leads back here
    // through EINTR. The 0 returned looks like the end of input to callers; _stopped lets the
    // decoders tell it from data that is cut short.
    if (_stop && _stop->load(std::memory_order_relaxed))
    {
      _stopped = true;
      return 0;
    }
    ssize_t n = ::read(_fd, oBuffer, static_cast<size_t>(iSize));
    if (n >= 0)
    {
      _rawBytes += n;
      return static_cast<long>(n);
    }
    if (errno != EINTR)
    {
      // _Fail sets errno to EIO, so the real code is saved first and put back afterwards.
      int err = errno;
      _Fail(std::strerror(err));
      errno = err;
      return -1;
    }
  }
}

// Makes sure unread compressed bytes are at hand; false on a read error. None are at hand
// afterwards only at the end of the input (or when stopped).
bool QORTCLReplyInput::_FillRaw()
{
  if (_rawPos < _raw.size() || _rawEof)
    return true;
  _raw.resize(RawChunk);
  _rawPos = 0;
  long n = _ReadFd(_raw.data(), static_cast<long>(_raw.size()));
  if (n < 0)
  {
    // Drops the bytes that resize added, which were never filled by a read.
    _raw.clear();
    return false;
  }
  _raw.resize(static_cast<size_t>(n));
  if (n == 0)
    _rawEof = true;
  return true;
}

long QORTCLReplyInput::_ProduceGzip(char* oBuffer, long iSize)
{
  for (;;)
  {
    // A full output buffer may mean that inflate still holds decoded bytes, so it is called again
    // before more input is asked for. next_out is null until the first call, when avail_out is 0
    // without meaning this.
    bool pending = _gzipMemberOpen && _zlib->avail_out == 0 && _zlib->next_out != nullptr;
    if (_rawPos == _raw.size() && !pending)
    {
      if (!_FillRaw())
        return -1;
      if (_rawPos == _raw.size())
      {
        // The end of input is valid only between members; inside one the data was cut, unless
        // reading was stopped on request.
        if (_stopped || !_gzipMemberOpen)
          return 0;
        return _Fail("the gzip data ends early (is the capture cut?)");
      }
    }
    if (!_gzipMemberOpen)
    {
      // Concatenated members decode as one text, as gzip -d does.
      inflateReset(_zlib);
      _gzipMemberOpen = true;
    }
    _zlib->next_in = reinterpret_cast<Bytef*>(_raw.data() + _rawPos);
    _zlib->avail_in = static_cast<uInt>(_raw.size() - _rawPos);
    _zlib->next_out = reinterpret_cast<Bytef*>(oBuffer);
    _zlib->avail_out = static_cast<uInt>(iSize);
    int rc = inflate(_zlib, Z_NO_FLUSH);
    // Whatever inflate left unread, such as the start of the next member, stays in _raw for the
    // next round.
    _rawPos = _raw.size() - _zlib->avail_in;
    long produced = iSize - static_cast<long>(_zlib->avail_out);
    if (rc == Z_STREAM_END)
      _gzipMemberOpen = false;
    else if (rc == Z_MEM_ERROR)
      throw std::bad_alloc();
    else if (rc != Z_OK && rc != Z_BUF_ERROR)
      return _Fail(std::string("the gzip data is corrupt: ") + (_zlib->msg ? _zlib->msg : "inflate failed"));
    // Input such as a header can be consumed without yielding text. Returning 0 then would look
    // like the end, so the loop goes on. Z_BUF_ERROR only means that no progress was possible and
    // is handled the same way.
    if (produced > 0)
      return produced;
  }
}

long QORTCLReplyInput::_ProduceZstd(char* oBuffer, long iSize)
{
  for (;;)
  {
    // When the last call filled its output the decoder may hold more without new input.
    if (_rawPos == _raw.size() && !_zstdPending)
    {
      if (!_FillRaw())
        return -1;
      if (_rawPos == _raw.size())
      {
        if (_stopped || !_zstdFrameOpen)
          return 0;
        return _Fail("the zstd data ends early (is the capture cut?)");
      }
    }
    ZSTD_inBuffer in = {_raw.data() + _rawPos, _raw.size() - _rawPos, 0};
    ZSTD_outBuffer out = {oBuffer, static_cast<size_t>(iSize), 0};
    size_t rc = ZSTD_decompressStream(_zstd, &out, &in);
    _rawPos += in.pos;
    if (ZSTD_isError(rc))
    {
      if (ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation)
        throw std::bad_alloc();
      return _Fail(std::string("the zstd data is corrupt: ") + ZSTD_getErrorName(rc));
    }
    // 0: the frame is decoded and flushed; calling again without input would start another.
    _zstdFrameOpen = rc != 0;
    // With rc not 0 and the output full, decoded bytes may remain inside the decoder, so the next
    // call skips the refill.
    _zstdPending = rc != 0 && out.pos == out.size;
    if (out.pos > 0)
      return static_cast<long>(out.pos);
  }
}

long QORTCLReplyInput::_Produce(char* oBuffer, long iSize)
{
  if (_format == _Format::Unknown)
  {
    // Enough bytes to see the longest magic, or the whole input if it is shorter.
    while (_raw.size() < sizeof(ZstdMagic) && !_rawEof)
    {
      size_t have = _raw.size();
      _raw.resize(RawChunk);
      long n = _ReadFd(_raw.data() + have, static_cast<long>(RawChunk - have));
      _raw.resize(have + static_cast<size_t>(n > 0 ? n : 0));
      if (n < 0)
        return -1;
      if (n == 0)
        _rawEof = true;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(_raw.data());
    if (StartsWith(p, _raw.size(), GzipMagic))
    {
      _format = _Format::Gzip;
      // The parentheses zero the structure: zlib then uses its default allocators, and next_out
      // starts null, as _ProduceGzip expects.
      _zlib = new z_stream();
      // 15 selects the largest window, and adding 16 makes zlib accept only the gzip wrapper.
      if (inflateInit2(_zlib, 15 + 16) != Z_OK)
        throw std::bad_alloc();
      _gzipMemberOpen = true;
    }
    else if (StartsWith(p, _raw.size(), ZstdMagic))
    {
      _format = _Format::Zstd;
      _zstd = ZSTD_createDCtx();
      if (!_zstd)
        throw std::bad_alloc();
      _zstdFrameOpen = true;
    }
    else
      _format = _Format::Text;
  }
  switch (_format)
  {
  case _Format::Gzip:
    return _ProduceGzip(oBuffer, iSize);
  case _Format::Zstd:
    return _ProduceZstd(oBuffer, iSize);
  default:
    break;
  }
  // The bytes read to detect the format are part of the text and are handed out first; later reads
  // go straight into the caller's buffer.
  if (_rawPos < _raw.size())
  {
    size_t n = std::min(_raw.size() - _rawPos, static_cast<size_t>(iSize));
    std::memcpy(oBuffer, _raw.data() + _rawPos, n);
    _rawPos += n;
    if (_rawPos == _raw.size())
      std::string().swap(_raw);
    return static_cast<long>(n);
  }
  if (_rawEof)
    return 0;
  return _ReadFd(oBuffer, iSize);
}

long QORTCLReplyInput::Read(char* oBuffer, long iSize)
{
  if (_failed)
    return -1;
  if (iSize <= 0)
    return 0;
  if (!_headDone)
  {
    char head[sizeof(Utf8Bom)];
    size_t n = 0;
    // _Produce may return less than asked, so it is repeated until three bytes are there or the
    // text ends. A two-byte text leaves n at 2 and is kept whole in _head.
    while (n < sizeof(head))
    {
      long r = _Produce(head + n, static_cast<long>(sizeof(head) - n));
      if (r < 0)
        return -1;
      if (r == 0)
        break;
      n += static_cast<size_t>(r);
    }
    _headDone = true;
    if (StartsWith(head, n, Utf8Bom))
      n = 0;
    _head.assign(head, n);
  }
  if (_headPos < _head.size())
  {
    size_t n = std::min(_head.size() - _headPos, static_cast<size_t>(iSize));
    std::memcpy(oBuffer, _head.data() + _headPos, n);
    _headPos += n;
    return static_cast<long>(n);
  }
  return _Produce(oBuffer, iSize);
}

bool QORTCLReplyInput::GetPlainFile(int& oFd, long long& oStart, long long& oTextStart) const
{
  if (_format != _Format::Unknown || _rawBytes != 0 || _failed)
    return false;
  struct stat st;
  if (::fstat(_fd, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  // The descriptor may already be positioned past the start of the file. At offset 100 with a byte
  // order mark, oStart is 100 and oTextStart 103.
  off_t start = ::lseek(_fd, 0, SEEK_CUR);
  if (start < 0)
    return false;
  unsigned char head[sizeof(ZstdMagic)];
  ssize_t n;
  do
    n = ::pread(_fd, head, sizeof(head), start);
  while (n < 0 && errno == EINTR);
  if (n < 0)
    return false; // Read reports the error
  const size_t got = static_cast<size_t>(n);
  if (StartsWith(head, got, GzipMagic) || StartsWith(head, got, ZstdMagic))
    return false;
  const bool bom = StartsWith(head, got, Utf8Bom);
  oFd = _fd;
  oStart = static_cast<long long>(start);
  oTextStart = oStart + (bom ? static_cast<long long>(sizeof(Utf8Bom)) : 0);
  return true;
}
