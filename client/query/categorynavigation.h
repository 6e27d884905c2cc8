// By category on the query window (tfquerycategory.cpp): the kind's category tree loaded at show, the
// by-category buttons offered, and the walk down and up the tree that 按类查询(&T), 上一层(&U) and
// 下一层(&N) make. An object made on the window for one step; the tree and the current node
// (CategoryTree, CategoryNode) stay on the window between steps, where the runs read them.
#pragma once

#include "client/query/categorysql.h"

#include <QList>
#include <QString>

class QToolButton;
class TFquery;

namespace query {

class CategoryNavigation {
 public:
  explicit CategoryNavigation(TFquery& q) : q_(q) {}

  void LoadTree();
  void EnableButtons();
  // A step told by the button's caption; customTab: the custom tab's query lists.
  void Click(QToolButton* sender, bool customTab);
  // The blocks of the current level (the roots at the top).
  QList<query::CategoryBlock> currentBlocks() const;
  // Runs the blocks of a category listing in turn; trapped: a refused text ends the run with the
  // custom tab's message.
  void FillBlocks(const QList<query::BlockQuery>& blocks, bool trapped);

 private:
  void startBrowsing(bool customTab);
  void levelUp(bool customTab);
  void levelDown(bool customTab);
  void listCategories(bool customTab);
  void listPlain(const QString& path, bool customTab);

  TFquery& q_;
};

}  // namespace query
