// The writes a client may make with statements of its own through the generic providers ("execute"
// and "apply"), and the rights under which it may. Anything not listed here is refused, also to the
// super user: a client that needs another write adds its row here, with the rights of the client
// paths that reach it, or asks the server to write.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace common {

enum class DirectWriteOp { Update, Delete, Insert };

struct DirectWrite {
  QString table;
  DirectWriteOp op;
  QStringList columns;  // the updatable columns; empty for Delete and Insert
  QStringList rights;   // holding any one suffices; none: every logged-in user
  bool superUserOnly = false;  // reserved to the super user, whatever rights others hold
};

const QList<DirectWrite>& DirectWrites();

// Every right some row names, once: what the server reads of a user before deciding.
QStringList DirectWriteRights();

// Whether one change (an updated column; for Delete and Insert the column is empty) stands in a row
// that the user may use. held: the rights of DirectWriteRights() the user holds.
bool DirectWriteAllowed(DirectWriteOp op, const QString& table, const QString& column, bool superUser,
                        const QSet<QString>& held);

}  // namespace common
