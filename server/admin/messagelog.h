// writeinfo: a line of the text-message log, or one value of the settings the clients keep.
#pragma once

#include "server/registry/registry.h"

#include <QString>
#include <QVariant>

namespace admin {
void registerMessageLog();

// Appends one row of the text-message log, committed on its own; the operator is the caller's.
// customer is NULL when the message is not tied to a customer.
void appendLogLine(registry::CallContext& g, const QString& number, const QString& way, const QString& content,
                   const QVariant& customer, const QString& rq, const QString& sj);
// The same inside the caller's transaction.
void insertLogLine(registry::CallContext& g, const QString& number, const QString& way, const QString& content,
                   const QVariant& customer, const QString& rq, const QString& sj);
// The server's time of day as the log keeps it.
QString logTimeNow();
}
