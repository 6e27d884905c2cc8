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

// Month-end, year-end, rebuild and clean-ups: the engine works on the database alone.
void registerClosing() {
  const auto monthRight = needs(QStringLiteral("月结存权限"));
  registry::registerMethod(QStringLiteral("yjc"), [](CallContext& g, const QStringList& a) {
    QString why;
    const QString reply = yjc(g.requireDatabase(), a.at(0), g.WorkDate, &why);
    if (!why.isEmpty()) registry::logFailure(QStringLiteral("yjc"), QStringLiteral("monthtable"), why);
    return std::optional(reply);
  }, monthRight);
  registry::registerMethod(QStringLiteral("fyj"), [](CallContext& g, const QStringList&) {
    QString why;
    const QString reply = fyj(g.requireDatabase(), &why);
    if (!why.isEmpty()) registry::logFailure(QStringLiteral("fyj"), QStringLiteral("monthtable"), why);
    return std::optional(reply);
  }, monthRight);
  registry::registerMethod(QStringLiteral("njc"), [](CallContext& g, const QStringList&) {
    return std::optional(njc(g.requireDatabase()));
  }, needs(QStringLiteral("年结存权限")));
  registry::registerMethod(QStringLiteral("xtcj"), [](CallContext& g, const QStringList& a) {
    return std::optional(xtcj(g.requireDatabase(), a.at(0)));
  }, needs(QStringLiteral("系统重建权限")));
  registry::registerMethod(QStringLiteral("khclear"), [](CallContext& g, const QStringList&) {
    return std::optional(common::reply::Status(khclear(g.requireDatabase())));
  }, needs(QStringLiteral("客户清理权限")));
  // No right of the catalogue opens the residue clean-up: the super user alone may run it.
  registry::registerMethod(QStringLiteral("errorcl"), [](CallContext& g, const QStringList&) {
    if (g.UserName != common::kSuperUser)
      throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
    return std::optional(common::reply::Status(errorcl(g.requireDatabase())));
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
