// The system configuration: xtpz stores the whole settings catalogue and the discount tiers.
#pragma once

#include "platform/db/database.h"

#include <QString>

namespace admin {

// Stores the configuration window's NameValueText in one transaction; false leaves every row as it was.
bool StoreConfiguration(db::Connection& c, const QString& pstring);

void registerConfiguration();

}  // namespace admin
