/*
 * Loads a document kind's layout from the writeset table of a local database into memory and
 * writes single columns of that table back. Building an EntryLayout does the whole read, turning
 * each selected row into a LayoutItem; the finders then search the loaded lists and never touch
 * the file. The store functions go the other way: each opens its own connection and updates the
 * table, so a layout already built keeps its old values until it is built again.
 */
#include "entrylayout.h"

#include "platform/db/database.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace forms {

bool isOpenableKind(const QString& writeset, const QString& kind) {
  // A missing file answers false here, before a connection is opened on it.
  if (!QFileInfo::exists(writeset)) return false;
  db::Connection c(writeset, db::OpenMode::ReadOnly);
  // ifw is not tested, so a kind whose head rows are all hidden still counts as openable, although
  // its EntryLayout then has no headItems.
  return c.queryOne("SELECT 1 FROM writeset WHERE wname = ? AND setname = '主表字段' LIMIT 1", {kind}).has_value();
}

// Reads by column name, so the row must come from a select that carries all of these columns. The
// flags stay texts and are compared with "true" where they are used.
LayoutItem LayoutItem::fromRow(const db::Row& r) {
  LayoutItem i;
  i.wname = r.text("wname");
  i.setname = r.text("setname");
  i.etname = r.text("etname");
  i.cfname = r.text("cfname");
  i.efname = r.text("efname");
  i.idstring = r.text("idstring");
  i.wkind = r.text("wkind");
  i.wobject = r.text("wobject");
  i.xzname = r.text("xzname");
  i.xzparam = r.text("xzparam");
  i.slist = r.text("slist");
  i.def = r.text("def");
  i.site = r.text("site");
  i.ifw = r.text("ifw");
  i.readonly = r.text("readonly");
  i.require = r.text("require");
  i.ifkey = r.text("ifkey");
  i.ifonly = r.text("ifonly");
  i.ifcanw = r.text("ifcanw");
  i.beg = r.text("beg");
  i.bxwrite = r.text("bxwrite");
  i.ord = int(r.integer("ord"));
  i.lft = int(r.integer("lft"));
  i.tp = int(r.integer("tp"));
  i.width = int(r.integer("width"));
  i.height = int(r.integer("height"));
  return i;
}

// The split keeps empty parts, so exactly two commas make a lookup: "a,b,c" gives three names,
// while "a" or "a,b" gives the empty list.
QStringList LayoutItem::lookup() const {
  const QStringList parts = efname.split(QLatin1Char(','));
  return parts.size() == 3 ? parts : QStringList();
}

// For the efname "a,b,c" this is "b"; for a plain "pm" it is "pm" itself.
QString LayoutItem::target() const {
  const QStringList parts = lookup();
  return parts.isEmpty() ? efname : parts.at(1);
}

// Rows that share the same ord all take the parameter, and a key that matches no row changes
// nothing and reports nothing.
void storeParam(const QString& path, const QString& wname, const QString& setname, int ord, const QString& param) {
  db::Connection c(path);
  c.exec(QStringLiteral("update writeset set xzparam=? where wname=? and setname=? and ord=?"), {param, wname, setname, ord});
}

QStringList PrescriptionPowers() {
  QStringList out;
  // i = 6 gives "-1.50". Zero appears once, as "-0.00", because the plus series below starts at i
  // = 1.
  for (int i = 0; i <= 40; ++i) out << QStringLiteral("-%1").arg(i * 0.25, 0, 'f', 2);
  for (int i = 1; i <= 32; ++i) out << QStringLiteral("+%1").arg(i * 0.25, 0, 'f', 2);
  return out;
}

QString writesetPath(const QString& root) {
  return QDir(QDir(root).filePath(QStringLiteral("data"))).filePath(QStringLiteral("writeset.db"));
}

EntryLayout::EntryLayout(const QString& path, const QString& name) : wname(name) {
  db::Connection c(path);
  const QString base = QStringLiteral("select * from writeset where wname=?");
  // The two table names are read without the ifw test; a missing row leaves the name empty.
  if (auto r = c.queryOne(base + QStringLiteral(" and setname='主表名'"), {name})) headTable = r->text("etname");
  if (auto r = c.queryOne(base + QStringLiteral(" and setname='细表名'"), {name})) lineTable = r->text("etname");
  // Rows of one ord keep their stored order, so "the first created" stays the first stored.
  const QString items = base + QStringLiteral(" and setname=? and ifw='true' order by ord, rowid");
  for (const auto& r : c.query(items, {name, QStringLiteral("主表字段")})) headItems << LayoutItem::fromRow(r);
  for (const auto& r : c.query(items, {name, QStringLiteral("细表字段")})) lineItems << LayoutItem::fromRow(r);
}

namespace {
// The pointer refers into the list itself, so it holds only while the layout lives and its lists
// are not changed.
const LayoutItem* find(const QList<LayoutItem>& items, const std::function<bool(const LayoutItem&)>& test) {
  for (const LayoutItem& i : items)
    if (test(i)) return &i;
  return nullptr;
}
}  // namespace

const LayoutItem* EntryLayout::headByOrd(int ord) const {
  return find(headItems, [ord](const LayoutItem& i) { return i.ord == ord; });
}
const LayoutItem* EntryLayout::lineByOrd(int ord) const {
  return find(lineItems, [ord](const LayoutItem& i) { return i.ord == ord; });
}
// Compares the whole efname: a lookup item is found by its full "a,b,c" text, not by its target.
const LayoutItem* EntryLayout::headByEfname(const QString& e) const {
  return find(headItems, [&e](const LayoutItem& i) { return i.efname.compare(e, Qt::CaseInsensitive) == 0; });
}
const LayoutItem* EntryLayout::lineByEfname(const QString& e) const {
  return find(lineItems, [&e](const LayoutItem& i) { return i.efname.compare(e, Qt::CaseInsensitive) == 0; });
}
const LayoutItem* EntryLayout::lineByCaption(const QString& c) const {
  return find(lineItems, [&c](const LayoutItem& i) { return i.cfname.compare(c, Qt::CaseInsensitive) == 0; });
}

bool setLineReadOnly(const QString& path, const QString& wname, const QString& efname, bool readOnly) {
  db::Connection c(path);
  const QString want = readOnly ? QStringLiteral("true") : QStringLiteral("false");
  const QString other = readOnly ? QStringLiteral("false") : QStringLiteral("true");
  // The test on the opposite value makes the row count mean a real change: a row that already has
  // the wanted value is not touched and the answer is false.
  return c.exec(QStringLiteral("update writeset set readonly=? where wname=? and setname='细表字段' and efname=? and readonly=?"),
                {want, wname, efname, other}) > 0;
}

void storeLineWidths(const QString& path, const QString& wname, const QList<QPair<QString, int>>& widths) {
  storeWidths(path, wname, QStringLiteral("细表字段"), widths);
}

// Rows are matched by caption in memory and updated by rowid, hidden ones included. Several rows
// with one caption all get the width; if a caption is given twice, the later width stays.
void storeWidths(const QString& path, const QString& wname, const QString& setname, const QList<QPair<QString, int>>& widths) {
  db::Connection c(path);
  db::Transaction t(c);
  const auto rows =
      c.query(QStringLiteral("select rowid as rid, cfname from writeset where wname=? and setname=?"), {wname, setname});
  for (const auto& w : widths)
    for (const auto& r : rows)
      if (!w.first.isEmpty() && r.text("cfname").compare(w.first, Qt::CaseInsensitive) == 0)
        c.exec(QStringLiteral("update writeset set width=? where rowid=?"), {w.second, r.integer("rid")});
  t.commit();
}

}  // namespace forms
