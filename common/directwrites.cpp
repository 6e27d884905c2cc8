#include "directwrites.h"

#include <algorithm>

namespace common {

namespace {

QStringList names(std::initializer_list<const char16_t*> list) {
  QStringList out;
  for (const char16_t* n : list) out << QString::fromUtf16(n);
  return out;
}

// The rights of the query windows that show receivables and payables; the start-up reminders open
// 应收单据查询 under any of them.
QStringList accountQueryRights() { return names({u"应收查询权限", u"应付查询权限", u"应收应付查询权限"}); }

}  // namespace

const QList<DirectWrite>& DirectWrites() {
  using Op = DirectWriteOp;
  static const QList<DirectWrite> rows{
      // The picker counts every tick of a goods row; it tests no right.
      {QStringLiteral("goods"), Op::Update, names({u"xzcs"}), {}},
      {QStringLiteral("goods"), Op::Update,
       names({u"lsprice", u"price2", u"price3", u"price4", u"dbprice", u"jhprice", u"lszk", u"lszk1", u"lszk2", u"lszk3",
              u"lszk4", u"lszk5", u"lszk6", u"lszk7"}),
       names({u"物价管理权限"})},
      {QStringLiteral("goods"), Op::Update, names({u"uplimit", u"downlimit"}), names({u"库存上下限设置权限"})},
      {QStringLiteral("storegoods"), Op::Update, names({u"uplimit", u"downlimit"}), names({u"库存上下限设置权限"})},
      {QStringLiteral("storegoods"), Op::Update, names({u"pdnumber", u"pdmoney", u"reallynumber", u"ifcheck"}),
       names({u"库存盘点权限"})},
      {QStringLiteral("maincheck"), Op::Update, names({u"agentid", u"number", u"zy", u"description"}),
       names({u"经营历程查询权限"})},
      {QStringLiteral("maincheck"), Op::Update, names({u"yjstate"}),
       names({u"经营历程查询权限", u"加工查询权限", u"配送查询权限", u"取镜查询权限"})},
      {QStringLiteral("maincheck"), Op::Update, names({u"ysrq", u"skje"}), accountQueryRights()},
      {QStringLiteral("customer"), Op::Update, names({u"ystime", u"yftime", u"ysuplimit", u"yfuplimit"}),
       accountQueryRights()},
      {QStringLiteral("customer"), Op::Update, names({u"qcjf", u"jf"}), {}, true},
      {QStringLiteral("news"), Op::Delete, {}, names({u"消息删除权限"})},
      {QStringLiteral("noteinout"), Op::Delete, {}, names({u"短信管理权限"})},
      {QStringLiteral("customerbz"), Op::Delete, {}, names({u"客户备注删除权限"})},
      // The batch update of selected goods in the master-data list.
      {QStringLiteral("goods"), Op::Update, names({u"tcl", u"tcje", u"jfl", u"unit", u"class"}), names({u"商品录入权限"})},
      // The category tree editor saves a tree whole, keyed by its name, and adds a tree whose row is
      // missing; t_blob has no other columns than f_name and f_value.
      {QStringLiteral("t_blob"), Op::Update, names({u"f_value"}), names({u"类别树管理权限"})},
      {QStringLiteral("t_blob"), Op::Insert, {}, names({u"类别树管理权限"})},
      // Dictionary values in the picker, which tests no right: a move swaps the values of two rows (ids
      // keep the order and are never rewritten), and a value may be deleted.
      {QStringLiteral("systemparam"), Op::Update, names({u"pvalue"}), {}},
      {QStringLiteral("systemparam"), Op::Delete, {}, {}},
      // An opening row of borrowed or lent goods, deleted in the opening-balance window.
      {QStringLiteral("goodsinout"), Op::Delete, {}, names({u"期初借进商品录入权限", u"期初借出商品录入权限"})},
      // 删除考勤记录: the attendance rows of a date range.
      {QStringLiteral("timebook"), Op::Delete, {}, names({u"迟到早退查询权限"})},
  };
  return rows;
}

QStringList DirectWriteRights() {
  static const QStringList rights = [] {
    QStringList out;
    for (const DirectWrite& w : DirectWrites())
      for (const QString& r : w.rights)
        if (!out.contains(r)) out << r;
    return out;
  }();
  return rights;
}

bool DirectWriteAllowed(DirectWriteOp op, const QString& table, const QString& column, bool superUser,
                        const QSet<QString>& held) {
  const auto usable = [&](const DirectWrite& w) {
    if (w.superUserOnly) return superUser;
    return superUser || w.rights.isEmpty() ||
           std::any_of(w.rights.begin(), w.rights.end(), [&](const QString& r) { return held.contains(r); });
  };
  const auto covers = [&](const DirectWrite& w) {
    if (w.op != op || w.table.compare(table, Qt::CaseInsensitive) != 0) return false;
    return op != DirectWriteOp::Update || w.columns.contains(column, Qt::CaseInsensitive);
  };
  return std::any_of(DirectWrites().begin(), DirectWrites().end(),
                     [&](const DirectWrite& w) { return covers(w) && usable(w); });
}

}  // namespace common
