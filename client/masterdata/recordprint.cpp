/*
 * Names a record's print layout and brings its stored items in line with the entry fields.
 * BringRecordLayout updates or inserts one item per field with a control, then deletes the
 * leftover name-and-value items, all in one transaction committed at the end.
 */
#include "recordprint.h"

#include "client/printing/layout.h"

namespace masterdata {

QString RecordLayoutName(const QString& kind) {
  QString type = kind;
  type.remove(QStringLiteral("录入"));
  return type + QStringLiteral("资料打印");
}

std::optional<QStringList> BringRecordLayout(db::Connection& printset, const QString& layoutName,
                                             const QList<RecordField>& fields) {
  db::Transaction t(printset);
  std::optional<QStringList> memoLines;
  QStringList captions;
  for (const RecordField& f : fields) {
    // Noted before the control test, so a field without a control still protects its item from the
    // deletion below.
    captions << f.caption.toLower();
    if (!f.hasControl) continue;
    const QString ptype = f.memo ? printing::kind::NameMemo : printing::kind::NameValue;
    // A later memo replaces an earlier one. An empty memo still answers a list, holding one empty
    // line; nullopt means no memo was met.
    if (f.memo) memoLines = f.content.value_or(QString()).split(QLatin1Char('\n'));
    const QVariant row = printset.scalar(
        "SELECT rowid FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? AND cfname = ? COLLATE NOCASE "
        "ORDER BY rowid LIMIT 1",
        {layoutName, printing::kTop, f.caption});
    if (row.isValid()) {
      // A field without text, such as a picture, keeps the content already stored.
      if (f.content) printset.exec("UPDATE printset SET content = ? WHERE rowid = ?", {*f.content, row});
      printset.exec("UPDATE printset SET ptype = ? WHERE rowid = ?", {ptype, row});
    } else {
      printset.exec(
          "INSERT INTO printset (pname, setname, ord, cfname, content, idstring, ptype, ifp, width) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, 'true', 60)",
          {layoutName, printing::kTop, f.ord, f.caption, f.content ? QVariant(*f.content) : QVariant(), f.caption, ptype});
    }
  }
  for (const db::Row& r : printset.query(
           "SELECT rowid AS r, cfname FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? AND ptype = ?",
           {layoutName, printing::kTop, printing::kind::NameValue}))
    if (!captions.contains(r.text("cfname").toLower())) printset.exec("DELETE FROM printset WHERE rowid = ?", {r.integer("r")});
  t.commit();
  return memoLines;
}

}  // namespace masterdata
