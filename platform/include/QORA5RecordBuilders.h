// Platform stand-in: record builders and the sink they write records into.
//
// A record builder belongs to one processor; FillRecord renders the value that processor
// stored in a row. Where it meets a boxed object (a variant of kind omx_object) it hands the
// object to the sink's Object(), which the program that knows the boxes supplies: the
// platform never looks inside them.
#pragma once

#include "QOROmxAny.h"
#include "QORPLMTypes.h"

#include <string_view>

// Streaming writer of one record (a JSON-like event interface).
class QORPLATFORM_API QORA5RecordSink
{
public:
  virtual ~QORA5RecordSink();
  virtual void StartObject() = 0;
  virtual void EndObject() = 0;
  virtual void StartArray() = 0;
  virtual void EndArray() = 0;
  virtual void Key(std::string_view iKey) = 0;
  virtual void String(std::string_view iText) = 0;
  virtual void Int(long long iValue) = 0;
  virtual void Bool(bool iValue) = 0;
  virtual void Null() = 0;
  // A boxed object; the default writes null.
  virtual void Object(IUnknown* iObject);

  // Writes any variant: texts, numbers, booleans, UUIDs as 32 hexadecimal digits, no value as
  // null, lists as arrays, maps as objects, objects through Object().
  void Value(const QOROmxAny& iValue);
};

class QORPLATFORM_API QORA5AbstractRecordBuilder : public QOROmxSharable
{
public:
  QORA5AbstractRecordBuilder(int iKind, int iSubInfo) : _kind(iKind), _subInfo(iSubInfo) {}
  ~QORA5AbstractRecordBuilder() override;
  // Writes one object: "kind", "subInfo", the builder's own settings, then "value".
  virtual HRESULT FillRecord(const QOROmxAny& iValue, QORA5RecordSink& ioSink) const;

  int GetKind() const { return _kind; }
  int GetSubInfo() const { return _subInfo; }

protected:
  // The builder's own members between "subInfo" and "value".
  virtual void WriteSettings(QORA5RecordSink& ioSink) const;

  int _kind;
  int _subInfo;
};

class QORPLATFORM_API QORA5SingleRecordBuilder : public QORA5AbstractRecordBuilder
{
public:
  QORA5SingleRecordBuilder(int iKind, int iSubInfo) : QORA5AbstractRecordBuilder(iKind, iSubInfo) {}
  ~QORA5SingleRecordBuilder() override;
  void SetAllExtensionName(bool iOn) { _allExtensionName = iOn; }
  void SetIRPC(bool iOn) { _irpc = iOn; }
  bool GetAllExtensionName() const { return _allExtensionName; }
  bool GetIRPC() const { return _irpc; }

protected:
  void WriteSettings(QORA5RecordSink& ioSink) const override;

private:
  bool _allExtensionName = false;
  bool _irpc = false;
};

class QORPLATFORM_API QORA5MultiRecordBuilder : public QORA5AbstractRecordBuilder
{
public:
  QORA5MultiRecordBuilder(int iKind, int iSubInfo) : QORA5AbstractRecordBuilder(iKind, iSubInfo) {}
  ~QORA5MultiRecordBuilder() override;
};

class QORPLATFORM_API QORA5PLMIDRecordBuilder : public QORA5AbstractRecordBuilder
{
public:
  QORA5PLMIDRecordBuilder(int iKind, int iSubInfo, QORPLMTypeId_Classification iClassification)
    : QORA5AbstractRecordBuilder(iKind, iSubInfo), _classification(iClassification)
  {
  }
  ~QORA5PLMIDRecordBuilder() override;
  QORPLMTypeId_Classification GetClassification() const { return _classification; }

protected:
  void WriteSettings(QORA5RecordSink& ioSink) const override;

private:
  QORPLMTypeId_Classification _classification;
};

class QORPLATFORM_API QORA5SRAndPTRecordBuilder : public QORA5AbstractRecordBuilder
{
public:
  QORA5SRAndPTRecordBuilder(int iKind, int iSubInfo) : QORA5AbstractRecordBuilder(iKind, iSubInfo) {}
  ~QORA5SRAndPTRecordBuilder() override;
};
