// Platform stand-in: the attribute-position map, the dictionary constants and the PLM
// services the library calls (one header per class).
#pragma once

#include "QORBrisolLevel.h"
#include "QORPLMBase64Converter.h"
#include "QORPLMDicCstDef.h"
#include "QORPLMDicPathTypeCstDef.h"
#include "QORPLMQLMarshallingFactory.h"
#include "QORPLMTarvikHardCoding.h"
#include "QORPLMToolbox.h"
#include "QORPLMxDataSetStreamUnstreamToolbox.h"
#include "QORTCLMapAttrNameWithPos.h"
