#include "rights.h"

#include <QHash>

namespace common {

RightGrant RightOf(db::Connection& c, const QString& user, const QString& right) {
  if (user == kSuperUser) return {true, QStringLiteral("0")};
  const auto row = c.queryOne(
      "SELECT userright.ifhave, userright.f_param FROM userinfo "
      "JOIN userright ON userright.userid = userinfo.id JOIN rightinfo ON userright.rightid = rightinfo.id "
      "WHERE userinfo.name = ? AND rightinfo.name = ? ORDER BY userright.rowid LIMIT 1",
      {user, right});
  if (!row) return {};
  return {row->text("ifhave") == QLatin1String("true"), row->text("f_param")};
}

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

}  // namespace common
