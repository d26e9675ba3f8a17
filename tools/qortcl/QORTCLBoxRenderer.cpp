#include "QORTCLBoxRenderer.h"

void QORTCLBoxRenderer::Render(IUnknown*, QORA5RecordSink& ioSink)
{
  ioSink.Null();
}
