// Category trees as t_blob stores them (one node a line in depth-first order, one tab per level
// below the roots) and the tree widget that shows one. Shared by the record picker, the category
// window and the query window.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

namespace widgets {

struct CategoryNode {
  QString name;
  QList<CategoryNode> children;
};

struct CategoryTreeRead {
  QList<CategoryNode> roots;  // the nodes read before any error
  QString error;              // empty when the whole text was read
};

// Lines end at CR LF, a lone CR or LF; the leading tabs and blanks of a line give its level (the
// first line is a root whatever its level); a line more than one level below the node before it is
// a format error that stops the reading.
CategoryTreeRead ReadCategoryTree(const QString& text);
// Every node a line, tabs for its level, each line ended by CR LF; no nodes give the empty text.
QString WriteCategoryTree(const QList<CategoryNode>& roots);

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
