// Category trees as t_blob stores them: one node a line in depth-first order, one tab per level below
// the roots. Read and written by the client's tree windows and by the server's migration.
#pragma once

#include <QList>
#include <QString>

namespace common {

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

}  // namespace common
