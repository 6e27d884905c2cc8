/*
 * Answers whether a user holds a named right, and which rights the kinds of master data ask for.
 * The grants come from the database on each call; the tables of kinds are fixed in code, built on
 * first use and not changed afterwards, so references and pointers into them stay valid while the
 * program runs. The two halves meet in the right's name: a name taken from a table is what RightOf
 * looks up in rightinfo, so the spelling must match exactly.
 */
#include "rights.h"

#include <QHash>

namespace common {

RightGrant RightOf(db::Connection& c, const QString& user, const QString& right) {
  // Returns before any query, so this user needs no rows in userinfo or userright.
  if (user == kSuperUser) return {true, QStringLiteral("0")};
  // The lowest rowid decides among duplicate grants: a first row without "true" followed by one
  // with it still means not held. An unknown user or right yields no row.
  const auto row = c.queryOne(
      "SELECT userright.ifhave, userright.f_param FROM userinfo "
      "JOIN userright ON userright.userid = userinfo.id JOIN rightinfo ON userright.rightid = rightinfo.id "
      "WHERE userinfo.name = ? AND rightinfo.name = ? ORDER BY userright.rowid LIMIT 1",
      {user, right});
  if (!row) return {};
  return {row->text("ifhave") == QLatin1String("true"), row->text("f_param")};
}

// Each right here equals the add right of the same kind in MasterDataWriteRows, so a change to one
// belongs in the other as well.
const QHash<QString, QString>& MasterDataEntryRights() {
  static const QHash<QString, QString> m{
      {"供货商录入", "供货商录入权限"},     {"零售客户录入", "零售客户录入权限"},
      {"批发客户录入", "批发客户录入权限"}, {"商品录入", "商品录入权限"},
      {"镜架录入", "商品录入权限"},         {"镜片录入", "商品录入权限"},
      {"设备录入", "商品录入权限"},         {"隐形眼镜录入", "商品录入权限"},
      {"服务项目录入", "商品录入权限"},     {"其它商品录入", "商品录入权限"},
      {"分店仓库录入", "分店仓库录入权限"}, {"仓库录入", "分店仓库录入权限"},
      {"员工录入", "职员录入权限"},
      {"银行帐户录入", "银行帐户录入权限"}, {"费用类型录入", "费用类型录入权限"},
      {"其它收入录入", "其它收入录入权限"}, {"固定资产录入", "固定资产录入权限"},
      {"待摊费用录入", "待摊费用录入权限"}, {"科目录入", "会计科目录入权限"},
      {"客户备注录入", "客户备注修改权限"}, {"消息录入", "消息发布权限"},
      {"工资录入", "工资管理权限"},         {"短信录入", "短信管理权限"},
  };
  return m;
}

const QList<MasterDataWriteRow>& MasterDataWriteRows() {
  // One right for all three operations.
  const auto same = [](const char* kind, const char* right) {
    const QStringList r{QString::fromUtf8(right)};
    return MasterDataWriteRow{QString::fromUtf8(kind), r, r, r};
  };
  const auto open = [](const char* kind) { return MasterDataWriteRow{QString::fromUtf8(kind), {}, {}, {}}; };
  // The fields are filled by position: kind, add, modify, remove. Three of them have the same
  // type, so swapped lists would still compile and silently change who may do what.
  static const QList<MasterDataWriteRow> rows{
      same("供货商录入", "供货商录入权限"),
      {QStringLiteral("零售客户录入"), {QStringLiteral("零售客户录入权限")}, {QStringLiteral("零售客户修改权限")},
       {QStringLiteral("零售客户删除权限")}},
      same("批发客户录入", "批发客户录入权限"),
      same("商品录入", "商品录入权限"),
      same("镜架录入", "商品录入权限"),
      same("镜片录入", "商品录入权限"),
      same("设备录入", "商品录入权限"),
      same("隐形眼镜录入", "商品录入权限"),
      same("服务项目录入", "商品录入权限"),
      same("其它商品录入", "商品录入权限"),
      same("分店仓库录入", "分店仓库录入权限"),
      same("仓库录入", "分店仓库录入权限"),  // the store picker's 添加 and 详细资料
      same("员工录入", "职员录入权限"),
      same("银行帐户录入", "银行帐户录入权限"),
      same("费用类型录入", "费用类型录入权限"),
      same("其它收入录入", "其它收入录入权限"),
      same("固定资产录入", "固定资产录入权限"),
      same("待摊费用录入", "待摊费用录入权限"),
      same("科目录入", "会计科目录入权限"),
      // A customer's notes and the daily contacts are rows of one table under the notes' rights.
      {QStringLiteral("客户备注录入"), {QStringLiteral("客户备注修改权限")}, {QStringLiteral("客户备注修改权限")},
       {QStringLiteral("客户备注删除权限")}},
      {QStringLiteral("日常往来录入"), {QStringLiteral("客户备注修改权限")}, {QStringLiteral("客户备注修改权限")},
       {QStringLiteral("客户备注删除权限")}},
      // Publishing a notice is no licence to delete one.
      {QStringLiteral("消息录入"), {QStringLiteral("消息发布权限")}, {QStringLiteral("消息发布权限")},
       {QStringLiteral("消息删除权限")}},
      same("工资录入", "工资管理权限"),
      same("短信录入", "短信管理权限"),
      same("短信收发记录录入", "短信管理权限"),
      // The case records and the dictionaries ask no right of their own.
      open("客户病历录入"),
      open("型号录入"),
      open("颜色录入"),
      open("民族录入"),
      open("职业录入"),
  };
  return rows;
}

const MasterDataWriteRow* MasterDataWriteRowOf(const QString& wname) {
  // The loop binds by reference because the address is returned; a copy would be gone after the
  // loop. A null result differs from a row with empty lists: 型号录入 has a row and asks no right,
  // while an unlisted kind has none.
  for (const MasterDataWriteRow& r : MasterDataWriteRows())
    if (r.kind == wname) return &r;
  return nullptr;
}

// None of these kinds has a row in MasterDataWriteRows, so MasterDataWriteRowOf gives nullptr for
// them. Adding one there would end that refusal.
const QHash<QString, QString>& KindsWrittenElsewhere() {
  static const QHash<QString, QString> m{
      {"期初库存商品录入", "writebegininfo"},     {"期初应收应付款录入", "writebegininfo"},
      {"期初客户消费金额录入", "writebegininfo"}, {"现金银行期初录入", "writebegininfo"},
      {"固定资产期初录入", "writebegininfo"},     {"待摊费用期初录入", "writebegininfo"},
      {"期初借进商品录入", "writebegininfo"},     {"期初借出商品录入", "writebegininfo"},
      {"用户信息录入", "writeuserinfo"},          {"系统配置信息录入", "writeinfo"},
  };
  return m;
}

}  // namespace common
