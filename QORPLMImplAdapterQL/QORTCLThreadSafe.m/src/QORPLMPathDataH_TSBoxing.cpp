/*
 * Wraps path data in a reference-counted object so that a variant can carry it.
 */
#include "QORPLMPathDataH_TSBoxing.h"

QORPLMPathDataH_TSBoxing::QORPLMPathDataH_TSBoxing(const QORPLMPathDataH_TS& iPathData) : _pathData(iPathData)
{
}

QORPLMPathDataH_TSBoxing::QORPLMPathDataH_TSBoxing(const QORPLMPathDataH_TSBoxing& iBox) : QOROmxSharable(iBox), _pathData(iBox._pathData)
{
}

HRESULT QORPLMPathDataH_TSBoxing::QueryInterface(const GUID& iIID, void** oPtr)
{
  if (iIID == IID_QORPLMPathDataH_TSBoxing)
  {
    if (!oPtr)
      return E_INVALIDARG;
    // The pointer handed out counts as one more holder: the caller must release it after copying
    // the content out.
    AddRef();
    *oPtr = static_cast<QORPLMPathDataH_TSBoxing*>(this);
    return S_OK;
  }
  return QOROmxSharable::QueryInterface(iIID, oPtr);
}

QORPLMPathDataH_TSBoxing::~QORPLMPathDataH_TSBoxing() = default;
