#include "methods.h"

#include "configuration.h"
#include "login.h"
#include "messagelog.h"
#include "users.h"

namespace admin {

void registerMethods() {
  registerLogin();
  registerUsers();
  registerConfiguration();
  registerMessageLog();
}

}  // namespace admin
