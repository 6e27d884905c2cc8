// The main window's query commands open the query window with their kind, for the kinds whose
// query definition the workstation's local tables hold.
#pragma once

#include <QString>

namespace query {

// Registers the query window as the opener of the commands of window TFquery.
void registerQueryWindow();
// The local readset has a definition (result columns) of that name.
bool hasDefinition(const QString& kind);

}  // namespace query
