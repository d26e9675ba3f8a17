// Platform stand-in: query rows, column descriptions, field parsers, the row-definition base
// and the processor base.
#pragma once

#include "QORAsyncTrace.h"
#include "QOROmxCollections.h"
#include "QORPLMTypes.h"

#include <string_view>
#include <utility>
#include <vector>

class QORA5AbstractProcessor;
namespace QORA5
{
class FieldDescription;
}

// A field parser turns the raw text of one reply field into its value. The reply reader finds
// the parser of a column by the identifier that GetIdentifier returns.
class QORPLATFORM_API QORA5FieldParser : public QOROmxSharable
{
public:
  // Out of line: the vtable lives in the platform, not in every module that derives a parser.
  ~QORA5FieldParser() override;
  virtual HRESULT Build(const char* iText, int iLength, const QORA5::FieldDescription& iDesc, QOROmxAny& oValue) const = 0;
  virtual QORUnicodeString GetIdentifier() const = 0;
};

// What a query definition may say about a column's parser.
struct QORA5FieldParserArgs
{
  char separator = ',';
  unsigned char defaultWhenEmpty = 0;
};

// Parsers by identifier. Modules register their parsers' factories; a factory returns a new
// parser holding one reference (the caller's), or null.
class QORPLATFORM_API QORA5FieldParserRegistry
{
public:
  typedef QORA5FieldParser* (*Factory)(const QORA5FieldParserArgs& iArgs);
  static void Register(const char* iIdentifier, Factory iFactory);
  static QORA5FieldParser* Create(const char* iIdentifier, const QORA5FieldParserArgs& iArgs);
  static bool IsKnown(const char* iIdentifier);
};

namespace QORA5
{
// Column kinds of a reply (the leaf kind of a column).
enum FieldKind : int
{
  FieldText = omx_string,
  FieldInt = omx_int,
  FieldBool = omx_bool,
  FieldUuid = omx_uuid,
};

// One column's description: a name, a leaf kind, a list depth (0 leaf, 1 list, 2 list of
// lists) and optionally a field parser that makes each leaf's value from its text. The
// description takes its own reference to the parser: the caller releases theirs.
class QORPLATFORM_API FieldDescription
{
public:
  FieldDescription() = default;
  FieldDescription(const char* iName, int iKind, int iListDepth = 0, QORA5FieldParser* iParser = nullptr)
    : _name(QOROmxKeyString::put(iName)), _kind(iKind), _listDepth(iListDepth), _parser(iParser)
  {
  }
  const QOROmxKeyString& GetName() const { return _name; }
  int GetKind() const { return _kind; }
  int GetListDepth() const { return _listDepth; }
  QORA5FieldParser* GetParser() const { return _parser.Get(); }

private:
  QOROmxKeyString _name;
  int _kind = FieldText;
  int _listDepth = 0;
  QOROmxComPtr<QORA5FieldParser> _parser;
};

// Who recorded an error on a row.
enum ErrorSource : unsigned char
{
  ErrorFromRow = 0,       // the row definition (e.g. the column-count map) or unknown
  ErrorFromReader = 1,    // cutting the line or making a leaf's value
  ErrorFromProcessor = 2, // a processor's HandleError
};

// What the row knows of one error beyond its entry in the error list. Fixed size, so that
// recording an error allocates nothing once the row's record list has room.
struct ErrorDetail
{
  static constexpr int MaxFound = 40;
  ErrorSource source = ErrorFromRow;
  unsigned char foundLength = 0;
  int field = 0;                                 // 1-based field, 0 when unknown
  long byte = 0;                                 // 1-based byte column in the line, 0 when unknown
  const char* code = nullptr;                    // a static code, or null
  const QORA5AbstractProcessor* processor = nullptr; // the processor that reported it
  char found[MaxFound] = {};                     // the offending bytes, as they were

  void SetFound(const char* iText, long iLength)
  {
    long n = iLength < 0 ? 0 : (iLength > MaxFound ? MaxFound : iLength);
    for (long i = 0; i < n; ++i)
      found[i] = iText[i];
    foundLength = static_cast<unsigned char>(n);
  }
};

// One reply row: its field values (columns count from 1), status, error list, key-value
// block, the values processors stored, the expected column count and the expand-root mark.
class QORPLATFORM_API CsvRow
{
public:
  CsvRow() = default;
  CsvRow(const CsvRow&) = default;
  CsvRow& operator=(const CsvRow&) = default;
  CsvRow(CsvRow&&) = default;
  CsvRow& operator=(CsvRow&&) = default;

  // Field values.
  int GetNbData() const { return static_cast<int>(_data.size()); }
  // Field iIndex (1-based); out of range gives an empty variant.
  const QOROmxAny& GetData(int iIndex) const
  {
    if (iIndex >= 1 && iIndex <= static_cast<int>(_data.size()))
      return _data[static_cast<size_t>(iIndex - 1)];
    return QOROmxAny::Empty();
  }
  void AppendData(const QOROmxAny& iValue) { AppendData(QOROmxAny(iValue)); }
  void AppendData(QOROmxAny&& iValue) { QOROmx::Internals::OrOutOfMemory([&] { _data.push_back(std::move(iValue)); }); }
  std::vector<QOROmxAny>& Data() { return _data; }
  const std::vector<QOROmxAny>& Data() const { return _data; }

  HRESULT GetStatus() const { return _status; }
  void SetStatus(HRESULT iStatus) { _status = iStatus; }

  // Errors in the order they happened: texts (reader and processor reports) and maps.
  const QOROmxAny& GetErrors() const { return _errors; }
  void AddError(const QOROmxAny& iError)
  {
    _errors.Append(iError);
    _errorDetails.emplace_back();
  }
  void AddErrorText(std::string_view iText)
  {
    _errors.Append(QOROmxAny(iText));
    _errorDetails.emplace_back();
  }
  // An error text with what the recorder knows of it.
  void AddErrorText(std::string_view iText, const ErrorDetail& iDetail)
  {
    _errors.Append(QOROmxAny(iText));
    _errorDetails.push_back(iDetail);
  }
  // One record per entry of GetErrors(), in the same order.
  const std::vector<ErrorDetail>& GetErrorDetails() const { return _errorDetails; }

  QOROmxKeyValueBlock& GetKeyValueBlock() { return _keyValues; }
  const QOROmxKeyValueBlock& GetKeyValueBlock() const { return _keyValues; }
  void SetKeyValueBlock(const QOROmxKeyValueBlock& iBlock) { _keyValues = iBlock; }

  // Stores a processor's value, keyed by the processor (not referenced: the definition that
  // holds the processor outlives the rows it processes). Storing again replaces the value.
  // E_OUTOFMEMORY: nothing stored.
  HRESULT AddProcessedData(QORA5AbstractProcessor* iProcessor, QOROmxAny& iValue);
  // The value stored for a processor, or null.
  const QOROmxAny* GetProcessedData(const QORA5AbstractProcessor* iProcessor) const;
  const std::vector<std::pair<QORA5AbstractProcessor*, QOROmxAny>>& ProcessedData() const { return _processed; }

  int GetExpectedDataSize() const { return _expectedDataSize; }
  void SetExpectedDataSize(int iSize) { _expectedDataSize = iSize; }

  void SetPhysicalId(QOROmxAny& iId) { _physicalId = iId; }
  const QOROmxAny& GetPhysicalId() const { return _physicalId; }

  void SetRootFromExpandQuery(bool iRoot) { _expandRoot = iRoot; }
  bool IsRootFromExpandQuery() const { return _expandRoot; }

  // Line of the reply the row came from (1-based), 0 when unknown.
  void SetLineNumber(long long iLine) { _line = iLine; }
  long long GetLineNumber() const { return _line; }

  // Empties the row for reuse, keeping its buffers, unless they are far larger than what the
  // rows of late needed (the room of an outlier row is given back). A field's short list that
  // nothing else holds is kept for the same field of the next row (KeptList).
  void Reset();
  // Reset, the row then holding iKeyValues: a row that holds that block already keeps it
  // without writing its count, which the readers of many threads share.
  void Reset(const QOROmxKeyValueBlock& iKeyValues);
  // The list kept from field iIndex (1-based) of the row before, for the reader to make the
  // field's new list in its block (QOROmxAny::MakeIntList, MakeTextListInPlace); null when the
  // row never had that field.
  QOROmxAny* KeptList(int iIndex)
  {
    const size_t i = static_cast<size_t>(iIndex - 1);
    return i < _kept.lists.size() ? &_kept.lists[i] : nullptr;
  }

private:
  void _ResetValues();
  std::vector<QOROmxAny> _data;
  HRESULT _status = S_OK;
  QOROmxAny _errors;
  std::vector<ErrorDetail> _errorDetails;
  QOROmxKeyValueBlock _keyValues;
  std::vector<std::pair<QORA5AbstractProcessor*, QOROmxAny>> _processed;
  QOROmx::PositionIndex _processedIndex;
  size_t _processedIndexed = 0;
  long _ProcessedPosition(const QORA5AbstractProcessor* iProcessor) const;
  int _expectedDataSize = 0;
  QOROmxAny _physicalId;
  bool _expandRoot = false;
  long long _line = 0;
  // The lists kept by Reset, by field. A copy of a row keeps none: the blocks are the source's.
  struct KeptLists
  {
    std::vector<QOROmxAny> lists;
    KeptLists() = default;
    KeptLists(const KeptLists&) {}
    KeptLists& operator=(const KeptLists&) { return *this; }
    KeptLists(KeptLists&&) = default;
    KeptLists& operator=(KeptLists&&) = default;
  };
  KeptLists _kept;
  // The most fields a row had in the current window of rows, and the rows in it (Reset).
  size_t _windowPeak = 0;
  int _windowRows = 0;
};

// Base of row definitions: the column descriptions of a query, reference-counted.
class QORPLATFORM_API CsvRowDefinition : public QOROmxSharable
{
public:
  CsvRowDefinition() = default;
  CsvRowDefinition(const CsvRowDefinition& iOther) : QOROmxSharable(iOther), _columns(iOther._columns) {}
  ~CsvRowDefinition() override;

  int GetColumnCount() const { return _columns.Size(); }
  void AddColumn(const FieldDescription& iColumn) { _columns.Append(iColumn); }
  const QOROmxArray<FieldDescription>& GetColumns() const { return _columns; }
  // Appends the other definition's columns after this one's (a definition appended to
  // itself doubles its columns).
  virtual void AppendDefinition(CsvRowDefinition* iOther);

protected:
  QOROmxArray<FieldDescription> _columns;
};
} // namespace QORA5

// Writes a compact text form of the row's fields into the trace message (only while active).
QORPLATFORM_API QORAsync::Msg& operator<<(QORAsync::Msg& ioMsg, const QORA5::CsvRow& iRow);
inline QORAsync::Msg&& operator<<(QORAsync::Msg&& ioMsg, const QORA5::CsvRow& iRow)
{
  ioMsg << iRow;
  return std::move(ioMsg);
}

class QORPLATFORM_API QORA5CsvRowUtils
{
public:
  static bool IsRowRootFromAnExpandQuery(const QORA5::CsvRow& iRow) { return iRow.IsRootFromExpandQuery(); }
};

// Base of the column processors: kind, sub-info and classification.
class QORPLATFORM_API QORA5AbstractProcessor : public QOROmxSharable
{
public:
  explicit QORA5AbstractProcessor(int iKind) : _kind(iKind) {}
  QORA5AbstractProcessor(const QORA5AbstractProcessor& iOther)
    : QOROmxSharable(iOther), _kind(iOther._kind), _subInfo(iOther._subInfo), _classification(iOther._classification)
  {
  }
  ~QORA5AbstractProcessor() override;

  virtual HRESULT ProcessCsvRow(QORA5::CsvRow& ioRow, QOROmxAny& oValue) = 0;
  virtual void ShiftColumns(int iShift) = 0;

  // Reports the processor's failure on the row: the text joins the row's error list, recorded
  // as this processor's, and the row's status becomes E_FAIL.
  void HandleError(QORA5::CsvRow& ioRow, const QORUnicodeString& iText) const;

  int GetKind() const { return _kind; }
  int GetSubInfo() const { return _subInfo; }
  QORPLMTypeId_Classification GetClassification() const { return _classification; }

protected:
  int _kind;
  int _subInfo = 0;
  QORPLMTypeId_Classification _classification = QORPLMTypeId_Unknown;
};
