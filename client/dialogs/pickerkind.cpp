/*
 * Answers what a picker does from three strings: the kind, the mode and the definition's table.
 * Most answers compare the kind with fixed names; only isMultiSelect looks at the mode and only
 * isDictionary at the table. Nothing is cached, so a changed field counts at the next call.
 */
#include "pickerkind.h"

#include <QList>
#include <QStringList>

#include <utility>

namespace dialogs {

namespace {

const QString kPickerGoodsKind = QStringLiteral("商品选择");
const QStringList kPickerCustomerKinds{QStringLiteral("零售客户选择"), QStringLiteral("批发客户选择"), QStringLiteral("供货商选择")};
// The goods attribute kinds and the column each one picks.
const QList<std::pair<QString, QString>> kPickerAttributeKinds{
    {QStringLiteral("品名选择"), QStringLiteral("pm")},    {QStringLiteral("膜层情况选择"), QStringLiteral("mcqk")},
    {QStringLiteral("折射率选择"), QStringLiteral("zsl")}, {QStringLiteral("含水量选择"), QStringLiteral("hsl")},
    {QStringLiteral("弧度选择"), QStringLiteral("hd")},    {QStringLiteral("下加光选择"), QStringLiteral("xjg")}};

}  // namespace

bool PickerKind::isCustomer() const { return kPickerCustomerKinds.contains(kind); }
bool PickerKind::isGoods() const { return kind == kPickerGoodsKind; }
// Every mode but this one, an empty mode included, lets goods be ticked several at a time.
bool PickerKind::isMultiSelect() const { return isGoods() && mode != QStringLiteral("查询选择"); }
bool PickerKind::isAttribute() const { return !attributeColumn().isEmpty(); }
// Blanks around the table name and its case do not matter: " SystemParam " matches.
bool PickerKind::isDictionary() const { return table.trimmed().compare(QStringLiteral("systemparam"), Qt::CaseInsensitive) == 0; }

QString PickerKind::attributeColumn() const {
  // isAttribute relies on the empty result for an unlisted kind, so no entry may have an empty
  // column.
  for (const auto& [attribute, column] : kPickerAttributeKinds)
    if (attribute == kind) return column;
  return {};
}

QString PickerKind::categoryTree() const {
  // All three customer kinds share one tree.
  if (isCustomer()) return QStringLiteral("客商类别");
  if (isGoods()) return QStringLiteral("商品类别");
  if (kind == QStringLiteral("科目选择")) return QStringLiteral("科目类别");
  if (kind == QStringLiteral("员工选择")) return QStringLiteral("职员类别");
  if (kind == QStringLiteral("短信选择")) return QStringLiteral("短信类别");
  return {};
}

QString PickerKind::order(bool treeChange, bool bySelections) const {
  // These kinds ignore both flags. Each clause starts with a blank so that it can be appended to a
  // statement, and the database must know the PINYIN collation.
  if (isCustomer() || kind == QStringLiteral("员工选择") || kind == QStringLiteral("分店仓库选择") || kind == QStringLiteral("科目选择"))
    return QStringLiteral(" order by number,name collate PINYIN");
  if (kind == QStringLiteral("短信选择")) return QStringLiteral(" order by number");
  if (isGoods()) {
    // A tree change puts the number before the name; bySelections puts xzcs, ascending, before
    // both.
    if (treeChange)
      return bySelections ? QStringLiteral(" order by xzcs,number,name collate PINYIN") : QStringLiteral(" order by number,name collate PINYIN");
    return bySelections ? QStringLiteral(" order by xzcs,name collate PINYIN") : QStringLiteral(" order by name collate PINYIN");
  }
  // After a tree change a dictionary falls through to no order clause at all.
  if (!treeChange && isDictionary()) return QStringLiteral(" order by id");
  return {};
}

}  // namespace dialogs
