// The entry layout of one document kind, read from the workstation's local writeset table: the head
// and line tables, the shown head items and line items in ord order, and the few columns the window
// writes back (read-only switches, grid widths).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Row;
}

namespace forms {

struct LayoutItem {
  QString wname, setname, etname, cfname, efname, idstring, wkind, wobject, xzname, xzparam, slist, def, site;
  QString ifw, readonly, require, ifkey, ifonly, ifcanw, beg, bxwrite;
  int ord = 0, lft = 0, tp = 0, width = 0, height = 0;

  static LayoutItem fromRow(const db::Row& row);
  // The three names of a lookup (shown, target, source column), or empty for a plain column.
  QStringList lookup() const;
  bool isLookup() const { return lookup().size() == 3; }
  // The head or line column the item fills: a lookup's target, else efname.
  QString target() const;
  bool typed() const { return wkind == QStringLiteral("手填"); }
  bool chosen() const { return wkind == QStringLiteral("选择"); }
  bool isReadOnly() const { return readonly == QLatin1String("true"); }
};

// <root>/data/writeset.db
QString writesetPath(const QString& root);

// Whether the writeset holds the kind's head items: a kind opens once its layout ships.
bool isOpenableKind(const QString& writeset, const QString& kind);

class EntryLayout {
 public:
  // Reads the layout of wname; a kind without rows gives empty tables and no items.
  EntryLayout(const QString& writesetPath, const QString& wname);

  QString wname;
  QString headTable;  // 主表名
  QString lineTable;  // 细表名
  QList<LayoutItem> headItems;  // shown 主表字段, by ord
  QList<LayoutItem> lineItems;  // shown 细表字段, by ord

  // Finders as the handlers use them: letter case ignored; the first match; nullptr when none.
  const LayoutItem* headByOrd(int ord) const;
  const LayoutItem* lineByOrd(int ord) const;
  const LayoutItem* headByEfname(const QString& efname) const;
  const LayoutItem* lineByEfname(const QString& efname) const;
  const LayoutItem* lineByCaption(const QString& caption) const;
};

// Stores a picker's returned parameter in xzparam of the row (wname, setname, ord), so that the next
// opening starts where this one ended.
void storeParam(const QString& writesetPath, const QString& wname, const QString& setname, int ord, const QString& param);

// The 73 prescription powers of the sphere and cylinder combo boxes: -0.00 … -10.00, then +0.25 … +8.00.
QStringList PrescriptionPowers();

// Brings readonly of the 细表字段 row (wname, efname) to the value given; answers whether a row changed.
bool setLineReadOnly(const QString& writesetPath, const QString& wname, const QString& efname, bool readOnly);

// Stores the width of every 细表字段 row of wname whose caption (letter case ignored) is one of the
// captions given.
void storeLineWidths(const QString& writesetPath, const QString& wname, const QList<QPair<QString, int>>& widths);
// The same for the rows of any group (主表字段 of a list window); an empty caption matches no row.
void storeWidths(const QString& writesetPath, const QString& wname, const QString& setname,
                 const QList<QPair<QString, int>>& widths);

}  // namespace forms
