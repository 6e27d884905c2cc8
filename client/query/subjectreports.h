// The subject reports: the operating statement (经营情况查询) and the balance sheet as a tree
// (资产负债表(树形表)查询) or as two sides (资产负债表(平衡表)查询). Each walks the account-class tree
// class by class, asks the server for the sums of a class and the subjects filed under it, and writes
// the rows into readtemp. The server is reached through a reader, so a test can count the statements.
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

#include "client/query/worktables.h"
#include "platform/db/database.h"
#include "platform/transport/client.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace query {

// One server statement on a provider, values bound.
using ServerRead = std::function<transport::OpenResult(int provider, const QString& sql, const QVariantList& params)>;

struct SubjectWalk {
  ServerRead server;
  db::Connection& work;  // holds readtemp
};

// The readtemp layouts.
QList<WorkField> incomeLayout();        // id, number, name, bqmoney, ljmoney
QList<WorkField> balanceTreeLayout();   // the same and qcmoney
QList<WorkField> balanceSheetLayout();  // id, name1, name2, ljmoney1, ljmoney2

// The sides of the balance style; the tree style passes kTreeSide.
inline constexpr int kTreeSide = 0, kLeftSide = 1, kRightSide = 3;

// Appends the rows of one class and of everything below it: the class row, the subjects filed
// directly under it, then the child classes. A root node is bracketed 【】, any other 『』.
// Empty dates and store limit nothing.
void SumIncomeTree(const SubjectWalk& w, const QTreeWidgetItem* node, const QString& parentPath, const QString& start, const QString& end, int indent,
                   const QString& store);
// style "树形表" (side kTreeSide) appends rows as SumIncomeTree does, with the opening balance;
// "平衡表" writes running balances only, appending on the left side and filling the first row
// without a right item on the right side. Any other style writes nothing.
void SumBalanceTree(const SubjectWalk& w, const QTreeWidgetItem* node, const QString& parentPath, const QString& start, const QString& end,
                    const QString& style, int indent, int side);

// Whole reports into a fresh readtemp from the class tree.
void writeOperatingStatement(const SubjectWalk& w, const QTreeWidget* tree, const QString& start, const QString& end, const QString& store);
void writeBalanceTree(const SubjectWalk& w, const QTreeWidget* tree, const QString& start, const QString& end);
void writeBalanceSheet(const SubjectWalk& w, const QTreeWidget* tree);

}  // namespace query
