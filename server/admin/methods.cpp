#include "methods.h"

#include "closing.h"
#include "configuration.h"
#include "exchange.h"
#include "customcolumns.h"
#include "exchangeimport.h"
#include "login.h"
#include "messagelog.h"
#include "migration.h"
#include "sms.h"
#include "tablecopy.h"
#include "staff.h"
#include "users.h"

#include "common/replies.h"
#include "common/rights.h"
#include "platform/transport/errors.h"
#include "server/registry/registry.h"

namespace admin {

namespace {

using registry::CallContext;
using registry::needs;

// Runs a closing or clean-up body that fills why when it fails: one log line for each failure, and
// a set another writer holds past the busy timeout answered with the transport's busy error.
template <typename Body>
std::optional<QString> logged(const QString& method, const QString& object, Body body) {
  QString why;
  try {
    QString reply = body(&why);
    if (!why.isEmpty()) registry::logFailure(method, object, why);
    return reply;
  } catch (const std::exception& e) {
    if (isBusy(e)) registry::failBusy(method, object);
    throw;
  }
}

// Month-end, year-end, rebuild and clean-ups: the engine works on the database alone.
void registerClosing() {
  const auto monthRight = needs(QStringLiteral("月结存权限"));
  registry::registerMethod(QStringLiteral("yjc"), [](CallContext& g, const QStringList& a) {
    return logged(QStringLiteral("yjc"), QStringLiteral("monthtable"),
                  [&](QString* why) { return yjc(g.requireDatabase(), a.at(0), g.WorkDate, why); });
  }, monthRight);
  registry::registerMethod(QStringLiteral("fyj"), [](CallContext& g, const QStringList&) {
    return logged(QStringLiteral("fyj"), QStringLiteral("monthtable"), [&](QString* why) { return fyj(g.requireDatabase(), why); });
  }, monthRight);
  // The period a year-end or a rebuild closes: the set's year up to the business date.
  registry::registerMethod(QStringLiteral("njc"), [](CallContext& g, const QStringList&) {
    return logged(QStringLiteral("njc"), QStringLiteral("year to ") + g.WorkDate,
                  [&](QString* why) { return njc(g.requireDatabase(), g.WorkDate, why); });
  }, needs(QStringLiteral("年结存权限")));
  registry::registerMethod(QStringLiteral("xtcj"), [](CallContext& g, const QStringList& a) {
    const QString period = a.at(0) == common::reply::kTrue ? QStringLiteral("periods and opening balances")
                                                           : QStringLiteral("periods");
    return logged(QStringLiteral("xtcj"), period, [&](QString* why) { return xtcj(g.requireDatabase(), a.at(0), why); });
  }, needs(QStringLiteral("系统重建权限")));
  registry::registerMethod(QStringLiteral("khclear"), [](CallContext& g, const QStringList&) {
    return logged(QStringLiteral("khclear"), QStringLiteral("retail customers"),
                  [&](QString* why) { return common::reply::Status(khclear(g.requireDatabase(), why)); });
  }, needs(QStringLiteral("客户清理权限")));
  // No right of the catalogue opens the residue clean-up: the super user alone may run it.
  registry::registerMethod(QStringLiteral("errorcl"), [](CallContext& g, const QStringList&) {
    if (g.UserName != common::kSuperUser) {
      registry::logFailure(QStringLiteral("errorcl"), QStringLiteral("residues"), g.UserName + QStringLiteral(" is not 超级用户"));
      throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
    }
    return logged(QStringLiteral("errorcl"), QStringLiteral("residues"),
                  [&](QString* why) { return common::reply::Status(errorcl(g.requireDatabase(), why)); });
  });
}

// Sign-in needs only a logged-in user; the salary copy is part of salary management.
void registerStaff() {
  registry::registerMethod(QStringLiteral("zyqd"), [](CallContext& g, const QStringList& a) {
    return std::optional(zyqd(g.requireDatabase(), a.value(0)));
  });
  registry::registerMethod(QStringLiteral("copygz"), [](CallContext& g, const QStringList& a) {
    return std::optional(copygz(g.requireDatabase(), a.value(0)));
  }, needs(QStringLiteral("工资管理权限")));
}

}  // namespace

void registerMethods() {
  registerLogin();
  registerUsers();
  registerConfiguration();
  registerMessageLog();
  registerSms();
  registerClosing();
  registerStaff();
  registerExchange();
  registerCustomColumns();
  registerImports();
  registerTableCopy();
  registerMigration();
}

}  // namespace admin
