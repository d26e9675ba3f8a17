// Platform stand-in: the reply reader. Cuts the text of a query reply into rows
// (QORA5::CsvRow) by the query's column descriptions; see docs/reply-format.md.
//
// It streams: the input is read in chunks and only the current line is held, so memory does
// not grow with the reply; a text already in memory is cut in place, without a copy. Bad reply
// data never stops it: a malformed row or a leaf that does not fit its column is kept, with an
// error naming line and byte column on the row.
#pragma once

#include "QORA5CsvRow.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The reader's own helpers are not part of the platform's interface: called directly, inlined.
#define QOR_READER_INTERNAL __attribute__((visibility("hidden")))

// Source of reply bytes.
class QORPLATFORM_API QORA5ReplyInput
{
public:
  virtual ~QORA5ReplyInput();
  // Up to iSize bytes into oBuffer: the count read, 0 at the end, negative on a read error.
  virtual long Read(char* oBuffer, long iSize) = 0;
  // The bytes not read yet, when the input already holds them in memory (they must stay valid
  // while the reader uses them): the reader then cuts its lines from them in place instead of
  // copying them into its buffer, and they count as read. False (the default) for an input
  // that has to be read.
  virtual bool ReadInPlace(const char*& oText, size_t& oSize);
};

// Reads a file descriptor (not closed by this object).
class QORPLATFORM_API QORA5ReplyFdInput : public QORA5ReplyInput
{
public:
  explicit QORA5ReplyFdInput(int iFd) : _fd(iFd) {}
  long Read(char* oBuffer, long iSize) override;

private:
  int _fd;
};

// Reads a text held in memory (not copied: it must outlive the reader's use of it).
class QORPLATFORM_API QORA5ReplyTextInput : public QORA5ReplyInput
{
public:
  explicit QORA5ReplyTextInput(std::string_view iText) : _text(iText) {}
  long Read(char* oBuffer, long iSize) override;
  bool ReadInPlace(const char*& oText, size_t& oSize) override;

private:
  std::string_view _text;
  size_t _pos = 0;
};

class QORPLATFORM_API QORA5ReplyReader
{
public:
  // A line longer than this (its LF and a CR before it not counted) is kept as a row without
  // fields and with an error; a line of exactly this length is read.
  static constexpr long DefaultMaxLineLength = 64L * 1024 * 1024;
  // Reader errors recorded on one row; further ones are counted in one closing error
  // ("moreerrors") and still fail the row.
  static constexpr int MaxErrorsPerRow = 100;

  // The column descriptions are copied (the parsers they name are shared).
  explicit QORA5ReplyReader(const QOROmxArray<QORA5::FieldDescription>& iColumns);
  ~QORA5ReplyReader();
  QORA5ReplyReader(const QORA5ReplyReader&) = delete;
  QORA5ReplyReader& operator=(const QORA5ReplyReader&) = delete;

  // The first row of the reply is the root row of an expand query.
  void SetExpandQuery(bool iExpand) { _expand = iExpand; }
  // The key-value block every row carries.
  void SetKeyValueBlock(const QOROmxKeyValueBlock& iBlock) { _keyValues = iBlock; }
  // Input to read from (not owned); resets the reader to the start of a reply. An input that
  // holds its bytes in memory is taken whole here (ReadInPlace).
  void SetInput(QORA5ReplyInput* iInput);
  // Bytes asked of an input that is read (not one taken in place) at a time.
  void SetChunkSize(long iSize) { _chunkSize = iSize > 0 ? iSize : 1; }
  void SetMaxLineLength(long iLength) { _maxLineLength = iLength > 0 ? iLength : 1; }

  // Reads the next row into ioRow, which is emptied first (its buffers are kept).
  // S_OK: a row was read; S_FALSE: the reply has no more rows; E_FAIL: the input could not be
  // read (GetReadError says why; rows read before stay valid); E_OUTOFMEMORY: no room for the
  // next line (nothing consumed). Running out while the row is cut is the fatal report, as in
  // MakeRow and CutLine, which have no result.
  HRESULT ReadRow(QORA5::CsvRow& ioRow);

  // The two halves of ReadRow, so that lines can be cut on other threads (each with its own
  // reader built from the same columns):
  // the next line of the reply that is a row (its LF and final CR dropped; valid until the
  // next call, or as long as the input's bytes for an input taken in place), its line number,
  // and whether it was too long to keep. Results as ReadRow; an input taken in place never
  // gives E_OUTOFMEMORY (no buffer).
  HRESULT ReadLine(const char*& oText, long& oLength, long long& oLine, bool& oTooLong);
  // Makes the row of such a line; iFirstRow: it is the reply's first row (the expand root
  // when the query says so).
  void MakeRow(const char* iText, long iLength, long long iLine, bool iTooLong, bool iFirstRow, QORA5::CsvRow& ioRow);

  // Cuts one line (without its LF; a final CR is not dropped here) into ioRow, as ReadRow does
  // for every line: fields, expected size, line number, key-value block, errors. Does not mark
  // the expand root.
  void CutLine(const char* iText, long iLength, long long iLine, QORA5::CsvRow& ioRow);

  long long GetBytesRead() const { return _bytesRead; }
  long long GetRowsRead() const { return _rowsRead; }
  const std::string& GetReadError() const { return _readError; }

private:
  struct Column
  {
    QORA5::FieldDescription desc;
    int kind;
    int depth;
    QORA5FieldParser* parser;
    // For a list column without a parser, how _CutShortList makes its leaves: ShortText,
    // ShortInt, or ShortNone (that column's lists take the general way).
    int shortList;
  };
  enum : int
  {
    ShortNone = 0,
    ShortText = 1,
    ShortInt = 2,
  };
  struct Span
  {
    long begin = 0; // offset in the line of the first content byte
    long length = 0;
  };
  // Where and why cutting stopped (set by whatever reports the fault).
  struct CutError
  {
    long column; // 1-based byte column in the line
    const char* what;
    const char* code;
  };

  // Values cut from a line, in storage reused from row to row: the vector's size is the room,
  // its first count elements are the values.
  template <class T>
  struct Stack
  {
    std::vector<T> room;
    size_t count = 0;
    const T* Data() const { return room.data(); }
    void Push(const T& iValue)
    {
      if (count == room.size())
        room.resize(room.size() < 16 ? 16 : 2 * room.size());
      room[count++] = iValue;
    }
  };
  struct Scanner;

  // What ReadLine, MakeRow and CutLine do, called directly by ReadRow.
  QOR_READER_INTERNAL HRESULT _ReadLine(const char*& oText, long& oLength, long long& oLine, bool& oTooLong);
  QOR_READER_INTERNAL void _MakeRow(const char* iText, long iLength, long long iLine, bool iTooLong, bool iFirstRow,
                                    QORA5::CsvRow& ioRow);
  QOR_READER_INTERNAL void _CutLine(const char* iText, long iLength, long long iLine, QORA5::CsvRow& ioRow);
  QOR_READER_INTERNAL bool _NextLine(const char*& oText, long& oLength, bool& oTooLong);
  QOR_READER_INTERNAL bool _NextLineInPlace(const char*& oText, long& oLength, bool& oTooLong);
  QOR_READER_INTERNAL void _TakeLine(size_t iEnd, const char*& oText, long& oLength, bool& oTooLong);
  QOR_READER_INTERNAL void _TrimInputBuffer();
  // The end of a braced field: its content and the separator after it, or the fault.
  QOR_READER_INTERNAL static inline bool _CloseBraced(const char* iLine, long iEnd, long iStart, long iClose,
                                                      long& ioPos, Span& oContent, CutError& oError);
  // oEscaped: whether the field holds a backslash.
  QOR_READER_INTERNAL bool _CutField(const char* iLine, long iLength, long& ioPos, Span& oContent,
                                     CutError& oError, bool& oEscaped) const;
  // The same, for a field of the line being cut, through its scanner.
  QOR_READER_INTERNAL bool _CutFieldAt(Scanner& ioScan, long& ioPos, Span& oContent, CutError& oError,
                                       bool& oEscaped) const;
  // oEscaped: whether the field holds a backslash.
  template <int ListDepth>
  QOR_READER_INTERNAL __attribute__((always_inline)) inline bool
  _CutList(Scanner& ioScan, long& ioPos, Span& oContent, bool& oItemsCut, bool& oEscaped, CutError& oError);
  // The braced field at ioPos of a ShortText or ShortInt column, when it is a list of bare
  // items closed within the window of the scanner: its list made from the window's separators
  // as they are found, ioPos at the byte after it. False, with nothing made, for any other.
  QOR_READER_INTERNAL __attribute__((always_inline)) inline bool _CutShortList(Scanner& ioScan, long& ioPos, int iField,
                                                                             const Column& iColumn,
                                                                             QORA5::CsvRow& ioRow);
  QOR_READER_INTERNAL bool _SplitItems(const char* iLine, const Span& iContent, Stack<Span>& oItems,
                                       CutError& oError) const;
  // iColumn: the field's column, null for a field beyond the columns.
  QOR_READER_INTERNAL void _MakeField(const char* iLine, const Span& iContent, int iField, const Column* iColumn,
                                      bool iItemsCut, QORA5::CsvRow& ioRow);
  // ioKept: the row's list kept from the field before (null: none).
  QOR_READER_INTERNAL void _MakeLeaves(const char* iLine, const Span* iLeaves, int iCount, int iField,
                                       const Column* iColumn, QOROmxAny& oList, QOROmxAny* ioKept,
                                       QORA5::CsvRow& ioRow);
  QOR_READER_INTERNAL void _MakeLeaf(const char* iLine, const Span& iLeaf, int iField, const Column* iColumn,
                                     QOROmxAny& oValue, QORA5::CsvRow& ioRow);
  QOR_READER_INTERNAL void _MakeLeafSlow(const char* iLine, const Span& iLeaf, int iField, const Column* iColumn,
                                         QOROmxAny& oValue, QORA5::CsvRow& ioRow);
  QOR_READER_INTERNAL void _ParserFailed(const char* iLine, const Span& iLeaf, int iField, const Column* iColumn,
                                         HRESULT iResult, QOROmxAny& oValue, QORA5::CsvRow& ioRow);
  // Records the error with its field, byte column, code and the bytes found there (up to
  // iEnd, the end of the text in which they were found).
  QOR_READER_INTERNAL void _AddError(QORA5::CsvRow& ioRow, const char* iLine, long iEnd, long iColumn, int iField,
                                     std::string_view iWhat, const char* iCode);
  // Gives back the memory of the reused buffers after an outlier row.
  QOR_READER_INTERNAL void _TrimCutBuffers();

  std::vector<Column> _columns;
  // How the cutting finds the structural bytes of 64 bytes on this processor.
  void (*_masks)(const char*, uint64_t&, uint64_t&) = nullptr;
  long (*_skip)(const char*, long, long) = nullptr;
  bool _expand = false;
  QOROmxKeyValueBlock _keyValues;
  QORA5ReplyInput* _input = nullptr;
  long _chunkSize = 1 << 16;
  long _maxLineLength = DefaultMaxLineLength;

  // The input's bytes when it was taken in place, and the first not cut yet.
  bool _inPlace = false;
  const char* _held = nullptr;
  size_t _heldSize = 0;
  size_t _heldPos = 0;
  std::vector<char> _buffer;
  size_t _begin = 0; // first unread byte in _buffer
  size_t _end = 0;   // end of the bytes read into _buffer
  size_t _scan = 0;  // where the search for the next LF goes on
  bool _eof = false;
  bool _failed = false;
  bool _skipping = false; // inside a line longer than the maximum
  std::string _readError;
  long long _line = 0;
  long long _bytesRead = 0;
  long long _rowsRead = 0;
  long long _currentLine = 0;
  // Reader errors recorded on the current row, and those counted past MaxErrorsPerRow.
  int _rowErrors = 0;
  long long _rowErrorsDropped = 0;

  // Reused per row, so that cutting allocates nothing once warm: the items of the list being
  // made, for a list of lists the items of its items (_subCounts of them for each item), and
  // the items _SplitItems cuts when the list has an irregular shape.
  std::vector<char> _scratch;
  Stack<Span> _items;
  Stack<Span> _subItems;
  Stack<int> _subCounts;
  Stack<Span> _fallbackItems;
  // Whether the field being made holds a backslash, and so whether its leaves need unescaping.
  bool _leafMayEscape = true;
  std::string _message;
  // Largest sizes the reused buffers needed over the current window of rows (and of lines,
  // for the input buffer), so that memory taken for an outlier is given back.
  size_t _peakScratch = 0;
  size_t _peakItems = 0;
  size_t _peakSubItems = 0;
  unsigned _windowRows = 0;
  size_t _peakLine = 0;
  unsigned _windowLines = 0;
};
