// The work tables of the client-computed reports (readtemp, temptable): kept in the scratch database
// of the client process, so two clients on one machine never share them. Every run recreates the
// tables it writes; closing the query window drops them.
#pragma once

#include "common/worklayouts.h"
#include "platform/db/database.h"
#include "platform/transport/client.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace query {

inline const QString kReadTemp = QStringLiteral("readtemp");
inline const QString kTempTable = QStringLiteral("temptable");

struct WorkField {
  enum Type { Integer, Text, Float };
  QString name;
  Type type = Float;
  int size = 0;  // characters, for text
};

// The connection the work tables live on.
db::Connection& workTables();
// Replaces the table with an empty one of these fields, in order.
void createWorkTable(db::Connection& c, const QString& table, const QList<WorkField>& fields);
// A shared readtemp layout as fields; texts are kept whole (no declared size cuts them).
QList<WorkField> workFields(const QList<common::WorkColumn>& layout);
// Appends one row; values by field position, missing ones stay NULL.
void appendWorkRow(db::Connection& c, const QString& table, const QStringList& fieldNames, const QVariantList& values);
// A local statement read into the shape the transport answers: column types as declared, else the
// storage class of the first non-NULL value.
transport::OpenResult readWorkTables(db::Connection& c, const QString& sql);
void dropWorkTables(db::Connection& c);

}  // namespace query
