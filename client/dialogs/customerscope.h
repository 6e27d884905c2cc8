// The customers a user may see: the fragments of the user's customer scope (userinfo.customer, joined
// by "|"), each admitting the customers whose class contains it, so "/零售客户/A" also admits
// "/零售客户/AB". The record picker and the master-data lists narrow their customer lists by it.
#pragma once

#include <QString>

namespace dialogs {

// "(customer.class like '%A%' or customer.class like '%B%')" for the user's scope; empty for the
// super user and for a user without a scope. Reads the user's row through the server.
QString customerScope(const QString& userName);

}  // namespace dialogs
