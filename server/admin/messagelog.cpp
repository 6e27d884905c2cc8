#include "messagelog.h"

#include "common/replies.h"
#include "common/settings.h"
#include "common/strings.h"
#include "platform/db/numbers.h"
#include "server/registry/registry.h"

#include <QTime>

namespace admin {

namespace {

using registry::CallContext;

const QString kSmsGroup = QStringLiteral("短信管理");

// The single settings rows that clients write through writeinfo: the gateway account and the
// message texts. Any other pair would let every operator change any setting.
bool writableSetting(const QString& group, const QString& key) {
  static const QStringList keys{QStringLiteral("用户名"), QStringLiteral("密码"), QStringLiteral("机构标识"),
                                QStringLiteral("一般短信"), QStringLiteral("短信签名")};
  return group == kSmsGroup && keys.contains(key, Qt::CaseInsensitive);
}

bool writeLogLine(CallContext& g, const QStringList& items) {
  if (items.size() < 3) return false;
  QVariant customer;  // NULL unless the four-item form carries an id
  if (items.size() == 4 && !items.at(3).isEmpty()) {
    const std::optional<qint64> id = db::parseInteger(items.at(3));
    if (!id) return false;
    customer = *id;
  }
  const bool ownTime = items.size() == 5;  // received messages carry their own date and time
  const QString rq = ownTime ? items.at(3) : g.WorkDate;
  const QString sj = ownTime ? items.at(4) : QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  db::Connection& c = g.requireDatabase();
  db::Transaction t(c);
  const qint64 id = common::NextId(c, QStringLiteral("noteinout"));
  c.exec("INSERT INTO noteinout (id, sjnumber, way, content, customerid, rq, sj, runner) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
         {id, items.at(0), items.at(1), items.at(2), customer, rq, sj, g.UserName});
  t.commit();
  return true;
}

bool writeSetting(CallContext& g, const QStringList& items) {
  // Only the first three fields count: a value with "|" is kept up to it.
  if (items.size() < 3 || !writableSetting(items.at(0), items.at(1))) return false;
  db::Connection& c = g.requireDatabase();
  db::Transaction t(c);
  common::WriteSetting(c, items.at(0), items.at(1), items.at(2));
  t.commit();
  return true;
}

std::optional<QString> writeinfo(CallContext& g, const QStringList& args) {
  const QString& wname = args.at(0);
  const QStringList items = common::SplitString(args.at(2), QStringLiteral("|"));
  try {
    if (wname == QStringLiteral("短信收发记录录入")) return common::reply::Status(writeLogLine(g, items));
    if (wname == QStringLiteral("系统配置信息录入")) return common::reply::Status(writeSetting(g, items));
  } catch (const std::exception&) {
    // Nothing of the row is left; the message is not logged, as it may carry the gateway password.
    return common::reply::Status(false);
  }
  return common::reply::Status(true);
}

}  // namespace

void registerMessageLog() { registry::registerMethod(QStringLiteral("writeinfo"), writeinfo); }

}  // namespace admin
