// The SELECT of a query window's common query, composed from the query definition (the readset rows
// of the kind) and the values on the condition panel. One pure function: no window, no connection;
// the caller hands in the rows, the control values, the user's scope and a lookup for the fields that
// take their value from another table, and stores the write-backs it answers.
#pragma once

#include "client/query/categorysql.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace query {

// A 查询结果 row (ifr true, in ord order).
struct ResultColumnDef {
  int ord = 0;
  QString efname;
  QString cfname;
  int width = 0;
};

// A 查询条件 row (ifr true, in table order).
struct ConditionDef {
  int ord = 0;
  QString efname;
  QString etname;
  QString cfname;
  QString wobject;
  QString content;
  QString qstring;
  QString xzname;
};

// What the panel control bound to a condition row holds.
struct ControlValue {
  QString text;          // an edit's text
  bool checked = false;  // a check box or radio button
};

// The operator's userinfo row, read only for the kinds with a data scope.
struct UserScope {
  QString store;  // store names joined by "|"; empty = all
  QString sell;   // "零售", "批发" or anything else
  QString customer{};  // customer classes joined by "|" (往来客商查询); empty = all
};

struct ComposeInput {
  QString kind;
  QList<ResultColumnDef> results;
  QStringList tables;
  QList<ConditionDef> conditions;
  QMap<int, ControlValue> controls;  // by the row's ord; a row without a control is skipped
  QString grouping;                  // qstring of the first 分组 row
  QString sorting;                   // qstring of the first 排序 row
  QString categoryFilter;
  bool showReversed = true;
  bool todayOnly = false;
  bool singleCustomerOnly = false;
  QString userName;
  QString workDate;
  std::optional<UserScope> scope;  // asked for when scopeApplies(kind) and the user is not 超级用户
  // By category: one text per block instead of the grouped and sorted one.
  std::optional<QList<CategoryBlock>> categories;
  // LookupSpec: the value of sourceColumn of the row of table whose shownColumn equals literal (an
  // SQL literal), or nothing when no row matches.
  std::function<std::optional<QString>(const QString& table, const QString& shownColumn, const QString& literal,
                                       const QString& sourceColumn)>
      lookup;
};

struct ComposeResult {
  QString sql;         // the text to run; empty after a message
  QString currentSql;  // the text before grouping and sorting
  QString message;     // a stop: shown to the user, nothing runs
  // Write-backs of the condition rows by ord: content and, for boxes and buttons, etname.
  QMap<int, QString> contents;
  QMap<int, QString> states;
  QString commissionBase;
  QString commissionRate;
  QString stocktakeStore;    // 库存盘点: the store the count is taken at
  QList<BlockQuery> blocks;  // by category: the texts to run in turn, sql stays empty
};

// A single-quoted SQL literal: single quotes of the value doubled.
QString literal(const QString& value);
// Appends a WHERE term: " and " when the level the text ends in has its "where" (sqlscan.h), else
// " where ".
void appendTerm(QString& text, const QString& term);
// Whether a statement lists documents of a type: it leaves the reversals out and shows each
// document's number, nothing grouped. Such a list leaves the sweep records out with the reversals
// they belong to; the sums and reports keep counting them, as the stock rows do.
// selected: the select list's expressions.
bool listsDocumentsOfAType(const QString& text, const QStringList& selected, const QString& grouping);
QStringList selectedExpressions(const QList<ResultColumnDef>& results);
// A ticked box of a check-box group: an alternative inside the group's parentheses (after the
// placeholder's "truth'", else before a closing parenthesis, else a group of its own).
void tickBox(QString& text, const QString& column, const QString& value);
// "select " and the select list of the rows (those whose efname holds "truth-" are computed on the
// client and not selected), one expression a line.
QString selectList(const QList<ResultColumnDef>& results);
// The kinds whose text gets the operator's store (and for some the sales) scope.
bool scopeApplies(const QString& kind);
// The six sales kinds whose sort applies to the whole result rather than inside the grouping.
bool sortsResult(const QString& kind);
// The common query of one run in the plain mode.
ComposeResult composeCommonQuery(const ComposeInput& in);

}  // namespace query
