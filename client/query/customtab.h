// The custom query: the SELECT from the kind's custom definition and a translated condition text,
// and the saved condition files (GBK, CR LF).
#pragma once

#include "client/query/querysql.h"

#include <QString>

namespace query {

struct CustomInput {
  QString kind;
  QList<ResultColumnDef> results;
  QStringList tables;
  QStringList fixedClauses;  // qstring of the 查询条件 rows that have one, in table order
  QString where;             // translated condition fragments
  QString having;
  QString grouping;
  QString sorting;
  QString categoryFilter;
  bool showReversed = true;
  bool todayOnly = false;
  QString userName;
  QString workDate;
  std::optional<UserScope> scope;  // the operator's userinfo row, users other than 超级用户
  std::optional<QList<CategoryBlock>> categories;  // by category: one text per block
};

// The custom definition of a kind: the kind without its last two characters and "自定义查询".
QString customDefinitionName(const QString& kind);
// The definition whose result columns the window shows in a mode: the kind in 常用一般查询, the custom
// definition in 自定义一般查询, the kind's 按类查询 definition in both by-category modes (进销存变动表
// keeps its whole name before it), the kind in any other mode.
QString resultDefinitionName(const QString& kind, const QString& mode);
// The text to run; empty with message set when it cannot run. currentSql: before grouping.
ComposeResult composeCustomQuery(const CustomInput& in);

// A condition text as a saved file: GBK, line breaks as CR LF.
QByteArray encodeConditionFile(const QString& text);
// A saved file's text: UTF-8 when the bytes are valid UTF-8, else GBK; line breaks as CR LF.
QString decodeConditionFile(const QByteArray& bytes);

}  // namespace query
