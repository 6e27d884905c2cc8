#include "messagelog.h"

#include "common/catalogue.h"
#include "common/replies.h"
#include "common/settings.h"
#include "common/strings.h"
#include "platform/db/numbers.h"
#include "server/registry/registry.h"

#include <QTime>

namespace admin {

namespace {

using registry::CallContext;

bool writeLogLine(CallContext& g, const QStringList& items) {
  if (items.size() < 3) return false;
  QVariant customer;  // NULL unless the four-item form carries an id
  if (items.size() == 4 && !items.at(3).isEmpty()) {
    const std::optional<qint64> id = db::parseInteger(items.at(3));
    if (!id) return false;
    customer = *id;
  }
  const bool ownTime = items.size() == 5;  // received messages carry their own date and time
  appendLogLine(g, items.at(0), items.at(1), items.at(2), customer, ownTime ? items.at(3) : g.WorkDate,
                ownTime ? items.at(4) : logTimeNow());
  return true;
}

bool writeSetting(CallContext& g, const QStringList& items) {
  // Only the pairs the clients keep (common::WriteinfoSettings()): the gateway account (用户名, 密码,
  // 机构标识) is stored by the op "sms" alone, once the gateway accepted it.
  if (items.size() < 3 || !common::IsWriteinfoSetting(items.at(0), items.at(1))) return false;
  // The value is everything after the second "|": a message template may hold "|" itself.
  const QString value = items.mid(2).join(QLatin1Char('|'));
  db::Connection& c = g.requireDatabase();
  db::Transaction t(c);
  common::WriteSetting(c, items.at(0), items.at(1), value);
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

QString logTimeNow() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

void insertLogLine(CallContext& g, const QString& number, const QString& way, const QString& content,
                   const QVariant& customer, const QString& rq, const QString& sj) {
  db::Connection& c = g.requireDatabase();
  const qint64 id = common::NextId(c, QStringLiteral("noteinout"));
  c.exec("INSERT INTO noteinout (id, sjnumber, way, content, customerid, rq, sj, runner) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
         {id, number, way, content, customer, rq, sj, g.UserName});
}

void appendLogLine(CallContext& g, const QString& number, const QString& way, const QString& content,
                   const QVariant& customer, const QString& rq, const QString& sj) {
  db::Transaction t(g.requireDatabase());
  insertLogLine(g, number, way, content, customer, rq, sj);
  t.commit();
}

namespace {

// A setting pair is written under its group's right (the export windows' choices); a log line and
// the other pairs need none.
QStringList writeinfoRights(const QStringList& args) {
  if (args.value(0) != QStringLiteral("系统配置信息录入")) return {};
  const QString right = common::WriteinfoSettingRight(args.value(2).section(QLatin1Char('|'), 0, 0));
  return right.isEmpty() ? QStringList{} : QStringList{right};
}

}  // namespace

void registerMessageLog() { registry::registerMethod(QStringLiteral("writeinfo"), writeinfo, writeinfoRights); }

}  // namespace admin
