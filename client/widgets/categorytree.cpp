/*
 * Moves category trees between their node form and a QTreeWidget, and finds the widget's items by
 * path or position. Filling and reading back both recurse through the children, so names and order
 * survive the round trip. Positions count from 0 in the iterator's depth-first order, which index,
 * lookup and count share, so a number from one fits the others until the tree changes.
 */
#include "categorytree.h"

#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace widgets {

namespace {

void addItems(QTreeWidgetItem* parent, const QList<CategoryNode>& nodes) {
  for (const CategoryNode& n : nodes) {
    // The parent given here appends the item and owns it from then on.
    auto* item = new QTreeWidgetItem(parent, QStringList{n.name});
    addItems(item, n.children);
  }
}

CategoryNode nodeOf(const QTreeWidgetItem* item) {
  CategoryNode n{item->text(0), {}};
  for (int i = 0; i < item->childCount(); ++i) n.children.append(nodeOf(item->child(i)));
  return n;
}

}  // namespace

void FillCategoryTree(QTreeWidget* tree, const QList<CategoryNode>& roots) {
  // Deletes the old items, so pointers to them are void afterwards.
  tree->clear();
  for (const CategoryNode& n : roots) {
    auto* item = new QTreeWidgetItem(tree, QStringList{n.name});
    addItems(item, n.children);
  }
}

QList<CategoryNode> CategoryTreeNodes(const QTreeWidget* tree) {
  QList<CategoryNode> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) out.append(nodeOf(tree->topLevelItem(i)));
  return out;
}

QString CategoryPath(const QTreeWidgetItem* item) {
  QStringList names;
  // Climbs from the item to its root, hence prepend; a null item leaves the list empty.
  for (const QTreeWidgetItem* n = item; n; n = n->parent()) names.prepend(n->text(0));
  return names.isEmpty() ? QString() : QLatin1Char('/') + names.join(QLatin1Char('/'));
}

int CategoryNodeIndex(const QTreeWidget* tree, const QTreeWidgetItem* item) {
  if (!item) return -1;
  int i = 0;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it, ++i)
    if (*it == item) return i;
  return -1;
}

QTreeWidgetItem* CategoryNodeAt(const QTreeWidget* tree, int index) {
  if (index < 0) return nullptr;
  int i = 0;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it, ++i)
    if (i == index) return *it;
  return nullptr;
}

int CategoryNodeCount(const QTreeWidget* tree) {
  int i = 0;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) ++i;
  return i;
}

}  // namespace widgets
