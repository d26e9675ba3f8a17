/*
 * Turns a value and a builder's settings into calls on a sink. FillRecord opens one object, writes
 * the common keys, lets WriteSettings add more, then passes the value to the sink's Value. That
 * method walks lists and maps recursively down to scalar calls.
 */
#include "QORA5RecordBuilders.h"
#include "QORPlatformConversions.h"

QORA5RecordSink::~QORA5RecordSink() = default;

void QORA5RecordSink::Object(IUnknown*)
{
  Null();
}

// The list {1,{2,3}} gives StartArray, Int(1), StartArray, Int(2), Int(3), EndArray, EndArray; an
// empty list gives just the outer pair.
void QORA5RecordSink::Value(const QOROmxAny& iValue)
{
  if (iValue.IsList())
  {
    StartArray();
    for (int i = 1; i <= iValue.Size(); ++i)
      Value(iValue[i]);
    EndArray();
    return;
  }
  switch (iValue.Kind())
  {
  case omx_int:
  {
    int v = 0;
    iValue.GetInteger(v);
    Int(v);
    break;
  }
  case omx_bool:
  {
    bool b = false;
    iValue.GetBoolean(b);
    Bool(b);
    break;
  }
  case omx_string:
    String(iValue.TextView());
    break;
  case omx_uuid:
  {
    QORUuid u;
    iValue.GetUuid(u);
    // Holds the digits without a terminating null, hence the explicit length below.
    char hex[32];
    QOROmx::UuidToHex(u, hex, 32, 0);
    String(std::string_view(hex, 32));
    break;
  }
  case omx_object:
    Object(static_cast<IUnknown*>(iValue));
    break;
  case omx_map:
    StartObject();
    for (int i = 1; i <= iValue.MapSize(); ++i)
    {
      Key(iValue.MapKeyAt(i));
      Value(iValue.MapValueAt(i));
    }
    EndObject();
    break;
  // Void and unlisted kinds still emit null, so a key or array position keeps a value.
  default:
    Null();
    break;
  }
}

QORA5AbstractRecordBuilder::~QORA5AbstractRecordBuilder() = default;

HRESULT QORA5AbstractRecordBuilder::FillRecord(const QOROmxAny& iValue, QORA5RecordSink& ioSink) const
{
  ioSink.StartObject();
  ioSink.Key("kind");
  ioSink.Int(_kind);
  ioSink.Key("subInfo");
  ioSink.Int(_subInfo);
  // The record's object is open here: an override must add complete key and value pairs and leave
  // it open.
  WriteSettings(ioSink);
  ioSink.Key("value");
  ioSink.Value(iValue);
  ioSink.EndObject();
  return S_OK;
}

void QORA5AbstractRecordBuilder::WriteSettings(QORA5RecordSink&) const {}

QORA5SingleRecordBuilder::~QORA5SingleRecordBuilder() = default;

void QORA5SingleRecordBuilder::WriteSettings(QORA5RecordSink& ioSink) const
{
  // Each flag is written only when set, so a missing key means false.
  if (_allExtensionName)
  {
    ioSink.Key("allExtensionName");
    ioSink.Bool(true);
  }
  if (_irpc)
  {
    ioSink.Key("irpc");
    ioSink.Bool(true);
  }
}

QORA5MultiRecordBuilder::~QORA5MultiRecordBuilder() = default;

QORA5PLMIDRecordBuilder::~QORA5PLMIDRecordBuilder() = default;

void QORA5PLMIDRecordBuilder::WriteSettings(QORA5RecordSink& ioSink) const
{
  ioSink.Key("classification");
  ioSink.Int(_classification);
}

QORA5SRAndPTRecordBuilder::~QORA5SRAndPTRecordBuilder() = default;
