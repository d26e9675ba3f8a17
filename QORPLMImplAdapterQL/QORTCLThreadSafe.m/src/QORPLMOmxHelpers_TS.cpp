#include "QORPLMOmxHelpers_TS.h"

#include "QORPLMID_TSBoxing.h"
#include "QORPLMPathDataH_TSBoxing.h"
#include "QORPLMSR_TSBoxing.h"

#include <new>
#include <typeinfo>
#include <utility>

namespace
{
// oValue becomes a single object value holding the box; the variant keeps the only reference.
// A box that cannot be allocated gives E_OUTOFMEMORY and leaves oValue as it was: a null
// object is never handed out as a success.
template <class TBox, class TContent>
HRESULT Box(QOROmxAny& oValue, TContent&& iContent)
{
  TBox* box = new (std::nothrow) TBox(std::forward<TContent>(iContent));
  if (!box)
    return E_OUTOFMEMORY;
  // The variant takes over the creator's reference.
  oValue.AdoptObject(static_cast<IUnknown*>(box));
  return S_OK;
}

// Checks 3 to 8 of the unboxing: on S_OK, oBox holds a reference taken by QueryInterface,
// which the caller releases once it has copied the content out.
template <class TBox>
HRESULT FindBox(const QOROmxAny& iValue, int iIndex, const GUID& iIID, TBox*& oBox)
{
  oBox = nullptr;
  if (iValue.Kind() != omx_object)
    return E_FAIL;
  const int size = iValue.Size();
  if (size == 0)
    return E_FAIL;
  if (iIndex > size)
    return E_INVALIDARG;
  const QOROmxAny& item = iValue[iIndex];
  if (item.Kind() != omx_object || item.Size() != 1)
    return E_FAIL;
  IUnknown* object = item;
  if (!object)
    return E_FAIL;
  void* found = nullptr;
  const HRESULT hr = object->QueryInterface(iIID, &found);
  if (FAILED(hr) || !found)
  {
    // A misbehaving object might still have handed out a reference.
    if (found)
      static_cast<IUnknown*>(found)->Release();
    return E_FAIL;
  }
  oBox = static_cast<TBox*>(found);
  return hr;
}
} // namespace

HRESULT QORPLMOmxHelpers_TS::SetPLMID_TS(QOROmxAny& oValue, const QORPLMID_TS& iID)
{
  return Box<QORPLMID_TSBoxing>(oValue, iID);
}

HRESULT QORPLMOmxHelpers_TS::SetPathDataH_TS(QOROmxAny& oValue, const QORPLMPathDataH_TS& iPathData)
{
  return Box<QORPLMPathDataH_TSBoxing>(oValue, iPathData);
}

HRESULT QORPLMOmxHelpers_TS::SetSemanticRelation_TS(QOROmxAny& oValue, const QORPLMSemanticRelation_TS& iSR)
{
  return Box<QORPLMSR_TSBoxing>(oValue, iSR);
}

HRESULT QORPLMOmxHelpers_TS::GetPLMID_TS(const QOROmxAny& iValue, QORPLMID_TS& oID, int iIndex)
{
  if (iIndex < 1)
    return E_INVALIDARG;
  if (oID.GetNbSimpleIds() != 0) // the output must come in null
    return E_INVALIDARG;
  QORPLMID_TSBoxing* box = nullptr;
  const HRESULT hr = FindBox(iValue, iIndex, IID_QORPLMID_TSBoxing, box);
  if (FAILED(hr))
    return hr;
  oID = box->GetPLMID_TS();
  box->Release();
  return hr;
}

const QORPLMID_TS* QORPLMOmxHelpers_TS::PeekPLMID_TS(const QOROmxAny& iValue, int iIndex)
{
  if (iIndex < 1)
    return nullptr;
  // A box of exactly this class, the usual case, is read without asking it: its
  // QueryInterface would answer with itself.
  if (iValue.Kind() == omx_object && iIndex <= iValue.Size())
  {
    const QOROmxAny& item = iValue[iIndex];
    if (item.Kind() == omx_object && item.Size() == 1)
    {
      IUnknown* object = item;
      if (object && typeid(*object) == typeid(QORPLMID_TSBoxing))
        return &static_cast<QORPLMID_TSBoxing*>(object)->GetPLMID_TS();
    }
  }
  QORPLMID_TSBoxing* box = nullptr;
  if (FAILED(FindBox(iValue, iIndex, IID_QORPLMID_TSBoxing, box)))
    return nullptr;
  // The variant keeps the box alive: the reference taken by the search is not needed.
  const QORPLMID_TS* id = &box->GetPLMID_TS();
  box->Release();
  return id;
}

HRESULT QORPLMOmxHelpers_TS::GetPathDataH_TS(const QOROmxAny& iValue, QORPLMPathDataH_TS& oPathData, int iIndex)
{
  if (iIndex < 1)
    return E_INVALIDARG;
  if (oPathData.IsValid())
    return E_INVALIDARG;
  QORPLMPathDataH_TSBoxing* box = nullptr;
  const HRESULT hr = FindBox(iValue, iIndex, IID_QORPLMPathDataH_TSBoxing, box);
  if (FAILED(hr))
    return hr;
  oPathData = box->GetPathDataH_TS();
  box->Release();
  return hr;
}

HRESULT QORPLMOmxHelpers_TS::GetSemanticRelation_TS(const QOROmxAny& iValue, QORPLMSemanticRelation_TS& oSR,
                                                    int iIndex)
{
  if (iIndex < 1)
    return E_INVALIDARG;
  QORPLMSR_TSBoxing* box = nullptr;
  const HRESULT hr = FindBox(iValue, iIndex, IID_QORPLMSR_TSBoxing, box);
  if (FAILED(hr))
    return hr;
  // Assigned straight from the box: oSR then shares the boxed relation's data bodies.
  oSR = box->GetSR_TS();
  box->Release();
  return hr;
}
