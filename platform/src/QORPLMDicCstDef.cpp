/*
 * Holds two sets of dictionary constants, each built on the first call of its s() and shared by
 * reference from then on.
 */
#include "QORPLMDicCstDef.h"

QORPLMDicCstDef::QORPLMDicCstDef() : PLMIDMandatory(QOROmxKeyString::putPermanent("PLMIDMandatory")) {}

const QORPLMDicCstDef& QORPLMDicCstDef::s()
{
  static const QORPLMDicCstDef instance;
  return instance;
}

QORPLMDicCstDefPrivate::QORPLMDicCstDefPrivate() : ExcludedInterfaceName("PLMReservedInterface") {}

const QORPLMDicCstDefPrivate& QORPLMDicCstDefPrivate::s()
{
  static const QORPLMDicCstDefPrivate instance;
  return instance;
}
