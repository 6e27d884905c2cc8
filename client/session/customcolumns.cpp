/*
 * Sends one customcolumn request that adds or drops a table's column, and turns the reply's failed
 * array into a string list.
 */
#include "customcolumns.h"

#include "connection.h"

#include <QCborArray>
#include <QCborMap>

namespace client {

QStringList ChangeCustomColumn(bool add, const QString& table, const QString& column) {
  QCborMap request;
  request.insert(QStringLiteral("action"), add ? QStringLiteral("add") : QStringLiteral("drop"));
  request.insert(QStringLiteral("table"), table);
  request.insert(QStringLiteral("column"), column);
  QStringList failed;
  const QCborMap reply = client::connection().request(QStringLiteral("customcolumn"), request);
  // A reply without failed gives an empty array, which the caller reads as no set left unchanged.
  for (const QCborValue& v : reply.value(QStringLiteral("failed")).toArray()) failed << v.toString();
  return failed;
}

}  // namespace client
