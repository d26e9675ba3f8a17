// Platform stand-in: enumerations of the PLM data model shared by platform and library.
#pragma once

// Type classification of a PLM identifier. Any 32-bit value may be stored; the named ones are
// those the library gives a meaning.
enum QORPLMTypeId_Classification : int
{
  QORPLMTypeId_Unknown = 0,
  QORPLMTypeId_BusinessObject = 1,
  QORPLMTypeId_Connection = 2,
  QORPLMTypeId_Other = 7,
};

struct QORPLMPathDataEnum
{
  // How far a path type was loaded. Values are stored and passed on; the processor routes
  // 2 and 4 to its by-identifier row builders.
  enum ePathStateOfLoading : int
  {
    ePathNotLoaded = 0,
    ePathPartiallyLoaded = 1,
    ePathIdLoaded = 2,
    ePathFullyLoaded = 3,
    ePathIdIDRelLoaded = 4,
  };
};
