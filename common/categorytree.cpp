#include "categorytree.h"

#include <QRegularExpression>
#include <QStringList>

namespace common {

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

}  // namespace

QString WriteCategoryTree(const QList<CategoryNode>& roots) {
  QString out;
  writeNodes(roots, 0, out);
  return out;
}

}  // namespace common
