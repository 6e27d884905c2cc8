#include "methods.h"

#include "closing.h"
#include "configuration.h"
#include "login.h"
#include "messagelog.h"
#include "users.h"

#include "common/replies.h"
#include "common/rights.h"
#include "platform/transport/errors.h"
#include "server/host/tglasses.h"

namespace admin {

namespace {

using host::Tglasses;

Tglasses::MethodRights needs(const QString& right) {
  return [right](const QStringList&) { return QStringList{right}; };
}

// Month-end, year-end, rebuild and clean-ups: the engine works on the database alone.
void registerClosing() {
  const auto monthRight = needs(QStringLiteral("月结存权限"));
  Tglasses::registerMethod(QStringLiteral("yjc"), [](Tglasses& g, const QStringList& a) {
    return std::optional(yjc(g.requireDatabase(), a.at(0), g.WorkDate));
  }, monthRight);
  Tglasses::registerMethod(QStringLiteral("fyj"), [](Tglasses& g, const QStringList&) {
    return std::optional(fyj(g.requireDatabase()));
  }, monthRight);
  Tglasses::registerMethod(QStringLiteral("njc"), [](Tglasses& g, const QStringList&) {
    return std::optional(njc(g.requireDatabase()));
  }, needs(QStringLiteral("年结存权限")));
  Tglasses::registerMethod(QStringLiteral("xtcj"), [](Tglasses& g, const QStringList& a) {
    return std::optional(xtcj(g.requireDatabase(), a.at(0)));
  }, needs(QStringLiteral("系统重建权限")));
  Tglasses::registerMethod(QStringLiteral("khclear"), [](Tglasses& g, const QStringList&) {
    return std::optional(common::reply::Status(khclear(g.requireDatabase())));
  }, needs(QStringLiteral("客户清理权限")));
  // No right of the catalogue opens the residue clean-up: the super user alone may run it.
  Tglasses::registerMethod(QStringLiteral("errorcl"), [](Tglasses& g, const QStringList&) {
    if (g.UserName != common::kSuperUser)
      throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
    return std::optional(common::reply::Status(errorcl(g.requireDatabase())));
  });
}

}  // namespace

void registerMethods() {
  registerLogin();
  registerUsers();
  registerConfiguration();
  registerMessageLog();
  registerClosing();
}

}  // namespace admin
