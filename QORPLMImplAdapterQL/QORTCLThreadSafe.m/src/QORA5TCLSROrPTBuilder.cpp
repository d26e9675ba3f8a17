/*
 * Holds the builder base's destructor out of line, its only non-inline definition.
 */
#include "QORA5TCLSROrPTBuilder.h"

QORA5TCLSROrPTBuilder::~QORA5TCLSROrPTBuilder() = default;
