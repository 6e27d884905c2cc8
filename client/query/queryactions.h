// The handlers of the query window's row actions by name: which one a bottom-bar button runs and
// which one a double-click (or Enter) on the result grid runs for a kind. The window keeps the one
// table from these names to its methods (TFquery::RunAction).
#pragma once

#include <QString>

namespace query {

// The handler of a bottom-bar caption in the bar of a kind; empty for a caption no handler serves.
QString barHandler(const QString& kind, const QString& caption);

// The handler a double-click on the grid of a kind runs; empty for the kinds without one.
QString drillHandler(const QString& kind);

}  // namespace query
