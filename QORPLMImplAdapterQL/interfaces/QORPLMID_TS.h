// QORPLMID_TS: a PLM identifier, an ordered list of simple identifiers: one for an ordinary
// object, several for the complex identifier of a path (the identifier of a semantic
// relation, made of the identifiers of its path's elements in path order).
//
// A value, carried between threads inside variants (QORPLMOmxHelpers_TS boxes it):
//
//   QORPLMID_TS id(QOROmxKeyString::put("PLM1"), 1, physical, second, third,
//                  QORPLMTypeId_BusinessObject, "Part");
//   QOROmxAny value;
//   QORPLMOmxHelpers_TS::SetPLMID_TS(value, id);
//   QORPLMID_TS back; // must come in null
//   QORPLMOmxHelpers_TS::GetPLMID_TS(value, back, 1); // S_OK, back == id
//
// The null identifier (QORPLMID_TS_Null, or a default-constructed one) holds no simple
// identifier. Equality compares the physical identifiers only, position by position.
// Threads: no lock. The one simple identifier of an ordinary object is held in the object
// itself; the list of a complex identifier is shared by copies until one of them is written,
// with an atomic count, so copies may live on different threads; one object is used by one
// thread at a time.
#pragma once

#include "QORPLMIDSimple_TS.h"

#include <new>
#include <utility>

class QORTCLTHREADSAFE_API QORPLMID_TS
{
public:
  // The null identifier: no simple identifier.
  QORPLMID_TS() = default;
  // One simple identifier, built from the same arguments in the same order.
  QORPLMID_TS(const QOROmxKeyString& iStoreName, const unsigned char& iFlag, const QORUuid& iPhysicalId,
              const QORUuid& iSecondId, const QORUuid& iThirdId, QORPLMTypeId_Classification iClassification,
              const char* iTypeName);
  // Copies of a complex identifier share the list's body until one of them is written. A
  // moved-from identifier is null.
  QORPLMID_TS(const QORPLMID_TS& iOther) = default;
  QORPLMID_TS(QORPLMID_TS&& iOther) noexcept
    : _single(std::move(iOther._single)), _ids(std::move(iOther._ids)), _hasSingle(iOther._hasSingle)
  {
    iOther._hasSingle = false;
  }
  QORPLMID_TS& operator=(const QORPLMID_TS& iOther) = default;
  QORPLMID_TS& operator=(QORPLMID_TS&& iOther) noexcept
  {
    if (this != &iOther)
    {
      _single = std::move(iOther._single);
      _ids = std::move(iOther._ids);
      _hasSingle = iOther._hasSingle;
      iOther._hasSingle = false;
    }
    return *this;
  }
  ~QORPLMID_TS() = default;

  // The simple identifiers in order, as a range valid while the identifier is unchanged.
  class SimpleIds
  {
  public:
    SimpleIds(const QORPLMIDSimple_TS* iBegin, int iSize) : _begin(iBegin), _size(iSize) {}
    int Size() const { return _size; }
    // Item iIndex (1-based); out of range gives a default one.
    const QORPLMIDSimple_TS& GetR(int iIndex) const
    {
      return (iIndex >= 1 && iIndex <= _size) ? _begin[iIndex - 1] : QORPLMIDSimple_TS_Null;
    }
    const QORPLMIDSimple_TS* begin() const { return _begin; }
    const QORPLMIDSimple_TS* end() const { return _begin + _size; }

  private:
    const QORPLMIDSimple_TS* _begin;
    int _size;
  };

  // Same count and equal simple identifiers position by position; two null identifiers are equal.
  int operator==(const QORPLMID_TS& iOther) const;
  int operator!=(const QORPLMID_TS& iOther) const { return (*this == iOther) ? 0 : 1; }

  // Appends the simple identifier of each component, in order: S_OK (also for an empty array).
  // E_FAIL at the first component that is null or complex; what was appended before it stays.
  // The list is not cleared first: start from the null identifier for one simple identifier
  // per component.
  HRESULT DefineComplex(const QOROmxArray<QORPLMID_TS>& iIDs);

  // Appends the text form of each simple identifier, with nothing between them; ioText is not
  // cleared first, and a null identifier appends nothing.
  void GetPLMIDAsString(QORUnicodeString& ioText) const;

  int GetNbSimpleIds() const { return _hasSingle ? 1 : _ids.Size(); }
  // Simple identifier iIndex (1-based); out of range gives a default one.
  const QORPLMIDSimple_TS& GetSimpleId(int iIndex) const
  {
    if (_hasSingle)
      return iIndex == 1 ? _single : QORPLMIDSimple_TS_Null;
    return _ids.GetR(iIndex);
  }
  SimpleIds GetSimpleIds() const { return _hasSingle ? SimpleIds(&_single, 1) : SimpleIds(_ids.begin(), _ids.Size()); }
  unsigned char IsNull() const { return GetNbSimpleIds() == 0 ? 1 : 0; }

private:
  friend class QORPLMTCLMarshallingFactory_TS;
  friend class QORA5TCLSRBuilder;
  friend class QORPLMID_TSBoxing;
  // One simple identifier of these fields, the type name interned already.
  QORPLMID_TS(const QOROmxKeyString& iStoreName, unsigned char iFlag, const QORUuid& iPhysicalId,
              const QORUuid& iSecondId, const QORUuid& iThirdId, QORPLMTypeId_Classification iClassification,
              const QOROmxKeyString& iTypeName)
    : _single(iStoreName, iFlag, iPhysicalId, iSecondId, iThirdId, iClassification, iTypeName), _hasSingle(true)
  {
  }
  // For the relation builder, on a null identifier: becomes the complex identifier of the
  // iCount identifiers iIdOf(1) .. iIdOf(iCount) (read in place, without an array of them),
  // each a simple identifier: S_OK. E_FAIL, this left null, at the first null or complex one.
  template <class TIdOf>
  HRESULT _DefineComplexOf(int iCount, TIdOf&& iIdOf)
  {
    if (iCount == 1)
    {
      const QORPLMID_TS& only = iIdOf(1);
      if (!only._hasSingle)
        return E_FAIL;
      *this = only;
      return S_OK;
    }
    for (int k = 1; k <= iCount; ++k)
      if (!iIdOf(k)._hasSingle) // null or complex
        return E_FAIL;
    // Checked first, so the list is made in one sized step.
    _ids.MakeItems(iCount, [&iIdOf](int iK, QORPLMIDSimple_TS* oItem) {
      ::new (static_cast<void*>(oItem)) QORPLMIDSimple_TS(iIdOf(iK + 1)._single);
    });
    return S_OK;
  }
  // Becomes the one simple identifier of these fields, in place.
  void _SetSingle(const QOROmxKeyString& iStoreName, unsigned char iFlag, const QORUuid& iPhysicalId,
                  const QORUuid& iSecondId, const QORUuid& iThirdId, QORPLMTypeId_Classification iClassification,
                  const QOROmxKeyString& iTypeName)
  {
    _single._Set(iStoreName, iFlag, iPhysicalId, iSecondId, iThirdId, iClassification, iTypeName);
    _ids.RemoveAll();
    _hasSingle = true;
  }

  // The one simple identifier of an ordinary object lives here, so that making and copying it
  // allocates nothing; a complex identifier (two or more) keeps its list in _ids.
  QORPLMIDSimple_TS _single;
  QOROmxArray<QORPLMIDSimple_TS> _ids;
  bool _hasSingle = false;
};

// The null identifier.
extern QORTCLTHREADSAFE_API const QORPLMID_TS QORPLMID_TS_Null;
