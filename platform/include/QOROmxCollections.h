// Platform stand-in: every collection (one header per class).
#pragma once

#include "QOROmxAny.h"
#include "QOROmxArray.h"
#include "QOROmxBaseMap.h"
#include "QOROmxBaseOrderedOSet.h"
#include "QOROmxDefaultCollecManager.h"
#include "QOROmxKeyValueBlock.h"
#include "QOROmxMap.h"
#include "QOROmxOSet.h"
#include "QOROmxPair.h"
