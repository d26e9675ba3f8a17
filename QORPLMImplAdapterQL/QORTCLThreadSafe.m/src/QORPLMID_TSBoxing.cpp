#include "QORPLMID_TSBoxing.h"

#include <utility>

QORPLMID_TSBoxing::QORPLMID_TSBoxing(const QORPLMID_TS& iID) : _id(iID)
{
}

QORPLMID_TSBoxing::QORPLMID_TSBoxing(QORPLMID_TS&& iID) : _id(std::move(iID))
{
}

QORPLMID_TSBoxing::QORPLMID_TSBoxing(const QORPLMID_TSBoxing& iBox) : QOROmxSharable(iBox), _id(iBox._id)
{
}

HRESULT QORPLMID_TSBoxing::QueryInterface(const GUID& iIID, void** oPtr)
{
  if (iIID == IID_QORPLMID_TSBoxing)
  {
    if (!oPtr)
      return E_INVALIDARG;
    AddRef();
    *oPtr = static_cast<QORPLMID_TSBoxing*>(this);
    return S_OK;
  }
  return QOROmxSharable::QueryInterface(iIID, oPtr);
}

unsigned long QORPLMID_TSBoxing::Release()
{
  // The last holder's reference is dropped without an atomic write: while the count is 1 no
  // other thread holds one that could change it, and the acquiring load sees every write made
  // by the holders that dropped theirs before. Most boxes die this way, with the row's values,
  // so the destruction is in line (the class is final: no virtual call for it).
  if (__builtin_expect(GetRefCount() != 1, 0))
    return QOROmxSharable::Release();
  delete this;
  return 0;
}
