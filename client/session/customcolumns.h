// The server's side of a custom field: its column in every account set and the template (op
// "customcolumn", docs/wire-protocol.md).
#pragma once

#include <QString>
#include <QStringList>

namespace client {

// Adds (add true) or drops the column of the table on the server. Answers the names of the sets
// the server could not change (empty when all were); a refusal throws transport::ServerError with
// the server's message.
QStringList ChangeCustomColumn(bool add, const QString& table, const QString& column);

}  // namespace client
