/*
 * Loads a layout's printset rows into memory for reading and brings its items up to date in the
 * table before a print. Settings and page items share that table and are told apart by setname.
 * readLayout fetches them in one query, and the find functions and chosenItems then work on that
 * vector alone. LayoutUpdater writes straight to the table, finding rows by layout, part and
 * caption, so rows read before an update do not show it and must be read again.
 */
#include "layout.h"

namespace printing {

// The rowid is not carried over, so a LayoutRow cannot address its own row for a later write.
LayoutRow LayoutRow::read(const db::Row& r) {
  LayoutRow l;
  l.pname = r.text("pname");
  l.setname = r.text("setname");
  l.ord = r.integer("ord");
  l.cfname = r.text("cfname");
  l.efname = r.text("efname");
  l.ptype = r.text("ptype");
  l.content = r.text("content");
  l.lft = r.real("lft");
  l.tp = r.real("tp");
  l.width = r.real("width");
  l.height = r.real("height");
  l.ifp = r.text("ifp");
  l.fontname = r.text("fontname");
  l.fontsize = int(r.integer("fontsize"));
  l.fontstyle = r.text("fontstyle");
  l.pagesize = r.text("pagesize");
  l.way = r.text("way");
  l.idstring = r.text("idstring");
  return l;
}

bool isItemPart(const QString& setname) {
  return setname == kTable || setname == kTop || setname == kBottom || setname == kTail;
}

std::vector<LayoutRow> readLayout(db::Connection& printset, const QString& layoutName) {
  std::vector<LayoutRow> rows;
  for (const db::Row& r :
       printset.query("SELECT * FROM printset WHERE pname = ? COLLATE NOCASE ORDER BY setname, ord, rowid", {layoutName}))
    rows.push_back(LayoutRow::read(r));
  return rows;
}

// The pointer refers into rows: it is valid only while that vector lives and is not resized. Of
// several matches the first in the vector's order wins.
const LayoutRow* findSetting(const std::vector<LayoutRow>& rows, const QString& setname) {
  for (const LayoutRow& r : rows)
    if (r.setname.compare(setname, Qt::CaseInsensitive) == 0) return &r;
  return nullptr;
}

const LayoutRow* findItem(const std::vector<LayoutRow>& rows, const QString& setname, const QString& cfname) {
  for (const LayoutRow& r : rows)
    if (r.setname.compare(setname, Qt::CaseInsensitive) == 0 && r.cfname.compare(cfname, Qt::CaseInsensitive) == 0)
      return &r;
  return nullptr;
}

std::vector<LayoutRow> chosenItems(const std::vector<LayoutRow>& rows, const QString& setname) {
  std::vector<LayoutRow> out;
  for (const LayoutRow& r : rows)
    if (r.setname == setname && r.chosen()) out.push_back(r);
  // The sort must be stable: items sharing an ord then keep the stored order that readLayout gave
  // them.
  std::stable_sort(out.begin(), out.end(), [](const LayoutRow& a, const LayoutRow& b) { return a.ord < b.ord; });
  return out;
}

// Tokens may stand in any order, with or without separators: "fsboldfsunderline" gives bold and
// underline, and an empty text gives a plain style.
FontStyle FontStyle::parse(const QString& stored) {
  FontStyle s;
  s.bold = stored.contains(QLatin1String("fsbold"));
  s.italic = stored.contains(QLatin1String("fsitalic"));
  s.underline = stored.contains(QLatin1String("fsunderline"));
  s.strikeout = stored.contains(QLatin1String("fsstrikeout"));
  return s;
}

QString FontStyle::tokens() const {
  QString t;
  if (bold) t += QLatin1String("fsbold");
  if (italic) t += QLatin1String("fsitalic");
  if (underline) t += QLatin1String("fsunderline");
  if (strikeout) t += QLatin1String("fsstrikeout");
  return t;
}

// With duplicate captions the lowest rowid is taken, so repeated updates reach the same row.
std::optional<qint64> LayoutUpdater::rowidOf(const QString& setname, const QString& cfname) {
  const QVariant id = c_.scalar(
      "SELECT rowid FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE "
      "AND cfname = ? COLLATE NOCASE ORDER BY rowid LIMIT 1",
      {name_, setname, cfname});
  if (!id.isValid()) return std::nullopt;
  return id.toLongLong();
}

// On an existing row the content is replaced even by an empty one, while ifp, ord, width and
// height stay, so an item switched off remains off.
void LayoutUpdater::provide(const QString& setname, const ProvidedItem& item) {
  if (const auto id = rowidOf(setname, item.cfname)) {
    c_.exec("UPDATE printset SET content = ? WHERE rowid = ?", {item.content, *id});
    if (!item.ptype.isEmpty()) c_.exec("UPDATE printset SET ptype = ? WHERE rowid = ?", {item.ptype, *id});
    if (!item.efname.isEmpty()) c_.exec("UPDATE printset SET efname = ? WHERE rowid = ?", {item.efname, *id});
    if (!item.idstring.isEmpty()) c_.exec("UPDATE printset SET idstring = ? WHERE rowid = ?", {item.idstring, *id});
    return;
  }
  c_.exec(
      "INSERT INTO printset (pname, setname, cfname, content, idstring, ptype, efname, ifp, ord, width, height) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, 'true', ?, ?, ?)",
      {name_, setname, item.cfname, item.content, item.idstring.isEmpty() ? item.cfname : item.idstring, item.ptype,
       item.efname, item.ord, item.width, item.height});
}

void LayoutUpdater::provideIfMissing(const QString& setname, const ProvidedItem& item) {
  if (!rowidOf(setname, item.cfname)) provide(setname, item);
}

// Unlike provide, this changes every row with the caption, duplicates included; a missing caption
// changes nothing.
void LayoutUpdater::retire(const QString& setname, const QString& cfname) {
  c_.exec("UPDATE printset SET ifp = 'false' WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE "
          "AND cfname = ? COLLATE NOCASE",
          {name_, setname, cfname});
}

namespace {
const QString kOperator = QStringLiteral("操作员");
}

void LayoutUpdater::ensureListFooter(const QString& userName) {
  // The last two values are ord and width: the operator comes first at 50, then the date at 70 and
  // the page number at 30.
  provideIfMissing(kTail, {kOperator, userName, kind::NameValue, {}, {}, 1, 50});
  provideIfMissing(kTail, {kind::PrintDate, {}, kind::PrintDate, {}, {}, 2, 70});
  provideIfMissing(kTail, {kind::PageNumber, {}, kind::PageNumber, {}, {}, 3, 30});
}

void LayoutUpdater::provideListFooter(const QString& userName) {
  provide(kTail, {kOperator, userName, kind::NameValue, {}, {}, 1, 50});
  // The operator row exists by now, so this call can add only the date and the page number.
  ensureListFooter(userName);
}

void LayoutUpdater::provideColumn(const QString& cfname, const QString& efname, qint64 ord, std::optional<double> width) {
  if (const auto id = rowidOf(kTable, cfname)) {
    c_.exec("UPDATE printset SET efname = ?, idstring = ? WHERE rowid = ?", {efname, cfname, *id});
    return;
  }
  // Without a width NULL is stored, not 0.
  c_.exec("INSERT INTO printset (pname, setname, ord, cfname, efname, idstring, ifp, width) VALUES (?, ?, ?, ?, ?, ?, 'true', ?)",
          {name_, kTable, ord, cfname, efname, cfname, width ? QVariant(*width) : QVariant()});
}

// A caption the table part lacks is ignored, and switchOn false leaves the switch as it is rather
// than turning it off.
void LayoutUpdater::placeColumn(const QString& cfname, std::optional<qint64> ord, bool switchOn) {
  if (const auto id = rowidOf(kTable, cfname)) {
    if (ord) c_.exec("UPDATE printset SET ord = ? WHERE rowid = ?", {*ord, *id});
    if (switchOn) c_.exec("UPDATE printset SET ifp = 'true' WHERE rowid = ?", {*id});
  }
}

void LayoutUpdater::retireOthers(const QString& setname, const QStringList& kept, bool remove, const QString& onlyKind) {
  // The rows are collected before the loop, so updates and deletes do not disturb a running query.
  const std::vector<db::Row> rows = c_.query(
      "SELECT rowid, cfname, ptype FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE", {name_, setname});
  for (const db::Row& r : rows) {
    // An empty kept list spares nothing: each row of the part, or of onlyKind, is switched off or
    // deleted.
    if (kept.contains(r.text("cfname"), Qt::CaseInsensitive)) continue;
    if (!onlyKind.isEmpty() && r.text("ptype") != onlyKind) continue;
    if (remove) c_.exec("DELETE FROM printset WHERE rowid = ?", {r.integer("rowid")});
    else c_.exec("UPDATE printset SET ifp = 'false' WHERE rowid = ?", {r.integer("rowid")});
  }
}

void LayoutUpdater::emptyContents(const QString& setname) {
  c_.exec("UPDATE printset SET content = '' WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE", {name_, setname});
}

}  // namespace printing
