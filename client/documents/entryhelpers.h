// Small helpers the entry window's handler files share.
#pragma once

#include "client/dialogs/documentcalls.h"
#include "client/session/tdata.h"
#include "common/displaycut.h"
#include "common/strings.h"
#include "platform/db/numbers.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

class QWidget;
class TFchoose;

namespace documents::entry {

// The shared server calls on a stored document (documentRight, shcheck and its questions).
using namespace ::dialogs::entry;

inline const QString kRetail = QStringLiteral("零售单录入");
inline const QString kWholesale = QStringLiteral("批发单录入");

inline bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
// What the window shows and cuts: binary residues of sums are not digits the user typed.
inline QString general(double v) { return db::formatReadable(v); }
inline std::optional<double> number(const QString& text) { return db::parseNumber(text.trimmed()); }
// Towards zero at n decimals (the shared cut: binary noise of a whole step is that step).
inline double cut(double v, int n) { return common::CutToPlaces(v, n); }

// A total of the cells of a column: their values added, held to the most decimals a cell shows, so
// that 10.1 + 20.2 - 30.3 totals 0 and not the sum's binary rest. A cell that is no number adds nothing.
class CellTotal {
 public:
  void add(const QString& cell) {
    const QString t = cell.trimmed();
    const std::optional<double> v = number(t);
    if (!v) return;
    sum_ += *v;
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (t.contains(QLatin1Char('e'), Qt::CaseInsensitive)) places_ = kMostPlaces;
    else if (dot >= 0) places_ = std::max(places_, int(std::min<qsizetype>(kMostPlaces, t.size() - dot - 1)));
  }
  double value() const { return cut(sum_, places_); }

 private:
  static constexpr int kMostPlaces = 15;
  double sum_ = 0;
  int places_ = 0;
};

// The value of a name=value item, nullopt when the list has no item of that name.
inline std::optional<QString> namedValue(const QStringList& list, const QString& name) {
  for (const QString& item : list)
    if (item.section(QLatin1Char('='), 0, 0) == name) return item.section(QLatin1Char('='), 1);
  return std::nullopt;
}
inline void setNamed(QStringList& list, const QString& name, const QString& value) {
  for (QString& item : list)
    if (item.section(QLatin1Char('='), 0, 0) == name) {
      item = name + QLatin1Char('=') + value;
      return;
    }
  list << name + QLatin1Char('=') + value;
}

// A code typed or scanned that no record has (what: "往来客商", "商品"): the clerk is told before the
// picker opens, and its 查询 starts from the code (headfields.cpp).
void tellUnknownCode(TFchoose& picker, const QString& what, const QString& code, QWidget* parent);

}  // namespace documents::entry
