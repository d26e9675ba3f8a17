// QORPLMIDSimple_TS: the identifier of one PLM object: the three identifiers a reply gives for
// it, its type name and classification, a store name and a flag.
//
// A value. It is mostly met inside a QORPLMID_TS, which holds one simple identifier for an
// ordinary object and several for the complex identifier of a path:
//
//   const QORPLMIDSimple_TS& simple = id.GetSimpleId(1);
//   QORUnicodeString text;
//   simple.GetPLMIDAsString(text); // "(<physical>,<second>,<third>,Part)"
//
// Threads: no lock; copies are independent values, each used by one thread at a time.
#pragma once

#include "QORTCLThreadSafeExport.h"

#include "QORPlatform.h"
#include "QORPLMTypes.h"

class QORTCLTHREADSAFE_API QORPLMIDSimple_TS
{
public:
  // Null identifiers and key strings; classification unknown and flag 0.
  QORPLMIDSimple_TS() : _classification(QORPLMTypeId_Unknown), _flag(0) {}
  // The store name comes first, the type name last (interned here).
  QORPLMIDSimple_TS(const QOROmxKeyString& iStoreName, const unsigned char& iFlag, const QORUuid& iPhysicalId,
                    const QORUuid& iSecondId, const QORUuid& iThirdId, int iClassification,
                    const char* iTypeName);
  QORPLMIDSimple_TS(const QORPLMIDSimple_TS& iOther) = default;
  QORPLMIDSimple_TS(QORPLMIDSimple_TS&& iOther) noexcept = default;
  QORPLMIDSimple_TS& operator=(const QORPLMIDSimple_TS& iOther) = default;
  QORPLMIDSimple_TS& operator=(QORPLMIDSimple_TS&& iOther) noexcept = default;
  ~QORPLMIDSimple_TS() = default;

  // Only the physical identifier takes part.
  int operator==(const QORPLMIDSimple_TS& iOther) const { return _physicalId == iOther._physicalId; }
  int operator!=(const QORPLMIDSimple_TS& iOther) const { return _physicalId == iOther._physicalId ? 0 : 1; }

  // Appends "(physical,second,third,type)" with the identifiers in hexadecimal; ioText is not
  // cleared first.
  void GetPLMIDAsString(QORUnicodeString& ioText) const;

  const QORUuid& GetPhysicalId() const { return _physicalId; }
  const QORUuid& GetSecondId() const { return _secondId; }
  const QORUuid& GetThirdId() const { return _thirdId; }
  const QOROmxKeyString& GetTypeName() const { return _typeName; }
  QORPLMTypeId_Classification GetClassification() const { return _classification; }
  unsigned char GetFlag() const { return _flag; }
  const QOROmxKeyString& GetStoreName() const { return _storeName; }

private:
  friend class QORPLMID_TS;
  // Every field at once, in place: no temporary identifier.
  void _Set(const QOROmxKeyString& iStoreName, unsigned char iFlag, const QORUuid& iPhysicalId, const QORUuid& iSecondId,
            const QORUuid& iThirdId, int iClassification, const QOROmxKeyString& iTypeName)
  {
    _physicalId = iPhysicalId;
    _secondId = iSecondId;
    _thirdId = iThirdId;
    _typeName = iTypeName;
    _classification = static_cast<QORPLMTypeId_Classification>(iClassification);
    _flag = iFlag;
    _storeName = iStoreName;
  }
  // The same from a type name interned already (the text form interns it and comes here).
  QORPLMIDSimple_TS(const QOROmxKeyString& iStoreName, const unsigned char& iFlag, const QORUuid& iPhysicalId,
                    const QORUuid& iSecondId, const QORUuid& iThirdId, int iClassification,
                    const QOROmxKeyString& iTypeName)
    : _physicalId(iPhysicalId),
      _secondId(iSecondId),
      _thirdId(iThirdId),
      _typeName(iTypeName),
      _classification(static_cast<QORPLMTypeId_Classification>(iClassification)),
      _flag(iFlag),
      _storeName(iStoreName)
  {
  }

private:
  QORUuid _physicalId;
  QORUuid _secondId;
  QORUuid _thirdId;
  QOROmxKeyString _typeName;
  QORPLMTypeId_Classification _classification;
  unsigned char _flag;
  QOROmxKeyString _storeName;
};

// A default-constructed simple identifier.
extern QORTCLTHREADSAFE_API const QORPLMIDSimple_TS QORPLMIDSimple_TS_Null;
