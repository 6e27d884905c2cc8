// Category trees as t_blob stores them (common/categorytree.h) and the tree widget that shows one.
// Shared by the record picker, the category window and the query window.
#pragma once

#include "common/categorytree.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

namespace widgets {

// The text form lives in common/ (the server's migration reads and writes it too).
using common::CategoryNode;
using common::CategoryTreeRead;
using common::ReadCategoryTree;
using common::WriteCategoryTree;

// Replaces the widget's items by the nodes (image 0, image 1 when selected is the widget's style).
void FillCategoryTree(QTreeWidget* tree, const QList<CategoryNode>& roots);
QList<CategoryNode> CategoryTreeNodes(const QTreeWidget* tree);

// "/" followed by the captions from the root down, joined by "/": /零售客户/会员/金卡.
QString CategoryPath(const QTreeWidgetItem* item);
// Index of a node counting every node in tree order (depth first), -1 for none; and back.
int CategoryNodeIndex(const QTreeWidget* tree, const QTreeWidgetItem* item);
QTreeWidgetItem* CategoryNodeAt(const QTreeWidget* tree, int index);
int CategoryNodeCount(const QTreeWidget* tree);

}  // namespace widgets
