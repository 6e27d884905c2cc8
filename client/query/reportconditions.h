// The condition rows of the client-computed reports that compose their statement from a definition
// (the goods distributions, the per-person statistics): each row's term, in the order the rows
// come, and the values written back as the next defaults. Pure: the lookup of a three-part row is
// handed in.
#pragma once

#include "client/query/querysql.h"
#include "platform/transport/client.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace query {

// A three-part condition (shown column, target column, source column) looked up on table: the
// source value of the first row whose shown column equals the typed value, or nothing.
using ReportLookup = std::function<std::optional<QString>(const QString& table, const QString& shownColumn, const QString& value,
                                                          const QString& sourceColumn)>;

// The lookup on the server: the typed value bound, the found value as its text.
ReportLookup serverLookup(transport::ClientConnection& c);

// The term of a three-part condition: the target column equal to the found value as a literal, or a
// term that matches nothing when no row has the value.
QString lookupTerm(const ReportLookup& lookup, const QString& table, const QStringList& parts, const QString& value);

enum class BoxRules {
  DocumentTypes,  // ticked boxes form an OR group; radio buttons add their value
  Stock           // "不显示库存为零的商品" hides empty stock; other boxes and radio buttons are edits
};

struct ReportConditionInput {
  QList<ConditionDef> rows;          // 查询条件 rows with ifr true, in table order
  QMap<int, ControlValue> controls;  // by ord; a button's text is its caption
  BoxRules boxes = BoxRules::DocumentTypes;
  QString placeholder;  // the group opened before the first box ("maincheck.djtype='truth'"), or none
  ReportLookup lookup;
};

struct ReportConditionOutput {
  QMap<int, QString> contents;  // by ord
  QMap<int, QString> states;    // etname of boxes and buttons
};

// Appends the rows' terms to text.
ReportConditionOutput appendReportConditions(QString& text, const ReportConditionInput& in);

}  // namespace query
