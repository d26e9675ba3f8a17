// Platform stand-in: everything the library is compiled against.
#pragma once

#include "QORPlatformBase.h"
#include "QORPlatformStrings.h"
#include "QOROmxAny.h"
#include "QOROmxCollections.h"
#include "QORPlatformConversions.h"
#include "QORAsyncTrace.h"
#include "QORPLMTypes.h"
#include "QORA5CsvRow.h"
#include "QORA5RecordBuilders.h"
#include "QORPLMPlatformServices.h"
