// The merged definition of a query as JSON, for `qortcl describe`: what each processor is
// (name, operation, kind, sub-info, classification), the columns it reads after every append,
// and the columns of the rows.
#pragma once

#include "QORTCLQueryDefinition.h"

#include <string>

class QORTCLDescribe
{
public:
  // Writes the description of the loaded query (indented JSON, ended by LF) into oText.
  static void Write(const QORTCLQuery& iQuery, std::string& oText);
};
