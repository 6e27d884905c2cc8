#include "categorytree.h"

#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace widgets {

CategoryTreeRead ReadCategoryTree(const QString& text) {
  CategoryTreeRead out;
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = text.split(lineEnd);
  // The text's last line end closes the last node, it does not open an empty one.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  // The path of the node read last: the list of its ancestors' child lists, root list first.
  QList<QList<CategoryNode>*> chain;
  int previousLevel = -1;
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    int level = 0;
    while (level < line.size() && (line[level] == QLatin1Char('\t') || line[level] == QLatin1Char(' '))) ++level;
    const QString name = line.mid(level);
    if (previousLevel < 0) {
      level = 0;  // the first line is a root whatever its indent
    } else if (level > previousLevel + 1) {
      out.error = QStringLiteral("类别树第%1行的级别不正确").arg(i + 1);
      break;
    }
    if (level == 0) {
      chain = {&out.roots};
    } else {
      chain.resize(level);  // keep the lists down to the parent's level
      QList<CategoryNode>* siblingsOfParent = chain.last();
      chain.append(&siblingsOfParent->last().children);
    }
    chain.last()->append(CategoryNode{name, {}});
    previousLevel = level;
  }
  return out;
}

namespace {

void writeNodes(const QList<CategoryNode>& nodes, int level, QString& out) {
  for (const CategoryNode& n : nodes) {
    out += QString(level, QLatin1Char('\t')) + n.name + QStringLiteral("\r\n");
    writeNodes(n.children, level + 1, out);
  }
}

void addItems(QTreeWidgetItem* parent, const QList<CategoryNode>& nodes) {
  for (const CategoryNode& n : nodes) {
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

QString WriteCategoryTree(const QList<CategoryNode>& roots) {
  QString out;
  writeNodes(roots, 0, out);
  return out;
}

void FillCategoryTree(QTreeWidget* tree, const QList<CategoryNode>& roots) {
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
