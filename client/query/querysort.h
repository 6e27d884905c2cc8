// 排序 of the query window as rules: which dialog a kind asks with, how its answers become the ORDER
// BY clause of the definition's 排序 row, how that row is stored and how the result is run again.
// Pure functions: the window shows the dialog, writes the row and runs the query.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace query {

// How the 排序 row is written: appended when the definition has none, else its first row edited;
// or only ever edited (a definition without one keeps its order).
enum class SortStore { AppendOrEdit, EditOnly };

// How the result is run again after the row was stored.
enum class SortRerun {
  CurrentMode,          // the runner of the window's mode, then the totals
  Special,              // the client-computed report in the plain mode, no totals
  SpecialPlain,         // the mode set to 常用一般查询, the client-computed report, the totals
  SpecialPlainNoTotals  // as SpecialPlain without the totals
};

struct SortPlan {
  QString definition;  // rname of the 排序 row
  QString clause;      // "order by …"
  SortStore store = SortStore::AppendOrEdit;
  SortRerun rerun = SortRerun::CurrentMode;
  std::optional<bool> showReversed;  // 经营历程查询: whether reversed documents stay listed
  QStringList columnOrder;           // captions of result rows whose places follow the key, in order
};

// The dialog kind 排序 asks with for a query kind; empty for a kind without a sort.
QString sortDialogKind(const QString& kind);

// The definition whose 排序 row a sort of the kind writes in a window mode.
QString sortDefinitionName(const QString& kind, const QString& mode);

// "order by " and the comma-separated columns, each of them followed by " desc" when descending.
QString orderByClause(const QString& columns, bool descending);

// What the dialog's results ask for; nothing when they are empty (cancelled) or name no known order.
std::optional<SortPlan> planSort(const QString& kind, const QString& mode, const QStringList& results);

}  // namespace query
