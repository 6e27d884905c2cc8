// The input dialog's table of kinds, put together from the families of kind*.cpp, and what reads it.
#include "dialogkinds.h"
#include "kindbuilders.h"
#include "sqltext.h"

#include "common/rights.h"
#include "platform/db/numbers.h"

#include <cmath>
#include <tuple>

namespace dialogs {

namespace {

std::vector<Layout> buildTable() {
  std::vector<Layout> t;
  kinds::addDateKinds(t);
  kinds::addRangeKinds(t);
  kinds::addAmountKinds(t);
  kinds::addSortKinds(t);
  kinds::addSearchAndOtherKinds(t);
  return t;
}

}  // namespace

QStringList powerSteps() {
  QStringList out;
  for (int i = 1; i <= 12; ++i) out << QString::number(i * 0.25, 'f', 2);
  return out;
}

qint64 quarterSteps(double power) { return qint64(std::trunc(std::fabs(power) / 0.25)); }

namespace {
// ASCII letters only: the pinyin initials are ASCII, other characters stay as typed.
QString asciiCase(const QString& text, bool upper) {
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() < 128) c = upper ? c.toUpper() : c.toLower();
  return out;
}
}  // namespace

QString conditionText(const Condition& condition, const QString& value) {
  const QString& column = condition.column;
  const QString number = db::formatNumber(db::parseNumber(value).value_or(0));
  switch (condition.shape) {
    case Condition::Shape::Contains: return column + QStringLiteral(" like ") + containing(value);
    case Condition::Shape::Equals: return column + QLatin1Char('=') + quoted(value);
    case Condition::Shape::TextFrom: return column + QStringLiteral(">=") + quoted(value);
    case Condition::Shape::TextTo: return column + QStringLiteral("<=") + quoted(value);
    case Condition::Shape::NumberFrom: return column + QStringLiteral(">=") + number;
    case Condition::Shape::NumberTo: return column + QStringLiteral("<=") + number;
    case Condition::Shape::PowerFrom:
      return QLatin1Char('(') + column + QStringLiteral("<>'' and CAST(") + column + QStringLiteral(" AS REAL)>=") + number +
             QLatin1Char(')');
    case Condition::Shape::PowerTo: return QStringLiteral("CAST(") + column + QStringLiteral(" AS REAL)<=") + number;
    case Condition::Shape::Spelling:
      return QLatin1Char('(') + column + QStringLiteral(" like ") + containing(asciiCase(value, true)) + QStringLiteral(" or ") +
             column + QStringLiteral(" like ") + containing(asciiCase(value, false)) + QLatin1Char(')');
  }
  return {};
}

QString crlfLines(const QString& memoText) { return memoText.split(QLatin1Char('\n')).join(QStringLiteral("\r\n")); }

const PickerTag* pickerOf(int tag) {
  static const QString models = QStringLiteral("mkey='数据字典' and pname='型号'");
  static const QString colours = QStringLiteral("mkey='数据字典' and pname='颜色'");
  static const QString name = QStringLiteral("name");
  static const PickerTag tags[] = {
      {1, QStringLiteral("零售客户选择"), false, name, {}}, {2, QStringLiteral("员工选择"), false, name, {}},
      {3, QStringLiteral("商品类别"), true, {}, {}},        {4, QStringLiteral("零售客户类别"), true, {}, {}},
      {5, QStringLiteral("员工类别"), true, {}, {}},        {6, QStringLiteral("科目类别"), true, {}, {}},
      {7, QStringLiteral("分店仓库选择"), false, name, {}}, {8, QStringLiteral("短信选择"), false, name, {}},
      {9, QStringLiteral("短信类别"), true, {}, {}},
      {10, QStringLiteral("型号选择"), false, QStringLiteral("pvalue"), models},
      {11, QStringLiteral("型号选择"), false, QStringLiteral("pvalue"), models},
      {12, QStringLiteral("颜色选择"), false, QStringLiteral("pvalue"), colours},
      {13, QStringLiteral("颜色选择"), false, QStringLiteral("pvalue"), colours},
      {14, QStringLiteral("品名选择"), false, QStringLiteral("pm"), {}, true},
      {15, QStringLiteral("膜层情况选择"), false, QStringLiteral("mcqk"), {}, true},
      {16, QStringLiteral("折射率选择"), false, QStringLiteral("zsl"), {}, true},
  };
  for (const PickerTag& t : tags)
    if (t.tag == tag) return &t;
  return nullptr;
}

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> table = buildTable();
  return table;
}

const Layout* findLayout(const QString& kind) {
  for (const Layout& l : layouts())
    if (l.kinds.contains(kind)) return &l;
  return nullptr;
}

}  // namespace dialogs
