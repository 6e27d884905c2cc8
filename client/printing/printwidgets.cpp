/*
 * Keeps the items chosen for printing in working tables, shows them in an editable grid, and
 * settles the paper, font and destination of a print. createChosenTable must run before rows are
 * appended or toggled. Those functions write straight to the database, while ChosenModel shows a
 * copy taken by refresh(), so a caller that changes the table has to refresh the model; edits made
 * in the grid do so themselves. The workstation's PDF setting steers both the output and the
 * default paper size.
 */
#include "printwidgets.h"

#include "printtables.h"

#include "builder.h"

#include "common/settings.h"

#include <QDir>
#include <QFontDialog>
#include <QPageSize>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <QSpinBox>
#include <QStringList>

namespace printing {

namespace {
db::Connection& work() { return store().tables(); }
constexpr int kNameColumn = 1;
}  // namespace

void createChosenTable(db::Connection& c, const QString& table) {
  dropTable(c, table);
  c.exec(QStringLiteral("CREATE TABLE %1 (ord INTEGER, lft INTEGER, tp INTEGER, width INTEGER, height INTEGER, "
                        "cfname TEXT, idstring TEXT)")
             .arg(table));
}

void appendChosen(db::Connection& c, const QString& table, qint64 ord, const LayoutRow& r) {
  // The working table holds whole numbers, so a layout width of 12.5 is stored as 13.
  c.exec(QStringLiteral("INSERT INTO %1 (ord, cfname, idstring, lft, tp, width, height) VALUES (?, ?, ?, ?, ?, ?, ?)")
             .arg(table),
         {ord, r.cfname, r.idstring, qRound(r.lft), qRound(r.tp), qRound(r.width), qRound(r.height)});
}

void toggleChosen(db::Connection& c, const QString& table, const LayoutRow& row, bool on) {
  if (on) {
    // The row appended last carries the highest order, so the new one gets that plus one, or 1 in
    // an empty table. Nothing here checks whether the item is already chosen.
    const QVariant last = c.scalar(QStringLiteral("SELECT ord FROM %1 ORDER BY rowid DESC LIMIT 1").arg(table));
    appendChosen(c, table, (last.isValid() ? last.toLongLong() : 0) + 1, row);
    return;
  }
  const auto found = c.queryOne(
      QStringLiteral("SELECT rowid AS rid, ord FROM %1 WHERE idstring = ? COLLATE NOCASE ORDER BY rowid LIMIT 1").arg(table),
      {row.idstring});
  if (!found) return;
  c.exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table), {found->integer("rid")});
  // Keeps the print order 1, 2, ... without gaps.
  c.exec(QStringLiteral("UPDATE %1 SET ord = ord - 1 WHERE ord > ?").arg(table), {found->integer("ord")});
}

void paperChosen(const QString& name, QSpinBox* length, QSpinBox* width) {
  if (const auto size = standardPaper(name)) {
    // standardPaper gives the length first, then the width; a fraction of a millimetre is cut off.
    length->setValue(int(size->first));
    width->setValue(int(size->second));
    length->setEnabled(false);
    width->setEnabled(false);
    return;
  }
  if (name == kCustomPaper) {
    length->setValue(297);
    width->setValue(210);
  }
  length->setEnabled(true);
  width->setEnabled(true);
  // Focus comes last because a disabled box would not accept it.
  length->setFocus();
}

// The settings are opened anew on each call, so a changed target counts from the next print. A
// store must be set: the std::logic_error from store() is not caught here.
QString workstationPdf() {
  try {
    db::Connection settings(store().settingsPath());
    return common::SettingOr(settings, QStringLiteral("打印设置"), QStringLiteral("打印到PDF文件"), QString());
  } catch (const db::Error&) {
    return {};  // no settings table: the printer
  }
}

QString documentsFolder() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return docs.isEmpty() ? QDir::homePath() : docs;
}

std::unique_ptr<StandardOutput> standardOutput(const QString& fileName, const QString& title) {
  // The path in the documents folder is only the fallback, used when no PDF target is set and no
  // printer is installed.
  return std::make_unique<StandardOutput>(workstationPdf(), QDir(documentsFolder()).filePath(fileName + QStringLiteral(".pdf")), title);
}

std::pair<double, double> printerPaper() {
  // The same test as in StandardOutput::print, so the size offered belongs to the place the pages
  // will go.
  if (workstationPdf().isEmpty() && !QPrinterInfo::availablePrinters().isEmpty()) {
    QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull()) printer = QPrinterInfo::availablePrinters().first();
    const QSizeF size = printer.defaultPageSize().size(QPageSize::Millimeter);
    // Swapped on purpose: callers get length before width, 297 before 210 for upright A4.
    if (size.width() > 0 && size.height() > 0) return {size.height(), size.width()};
  }
  return {297, 210};  // A4, as the PDF writer's sheet
}

bool pickFont(QWidget* parent, FontSpec& font) {
  bool ok = false;
  const QFont picked = QFontDialog::getFont(&ok, font.qfont(), parent);
  if (!ok) return false;
  // The dialog sees the substituted family, not the stored name. Comparing with that family keeps
  // the stored name when only the size or style was changed.
  if (picked.family() != font.qfont().family()) font.name = picked.family();
  font.size = picked.pointSizeF();
  font.bold = picked.bold();
  font.italic = picked.italic();
  font.underline = picked.underline();
  font.strikeout = picked.strikeOut();
  return true;
}

QSpinBox* spin(QWidget* parent, const QString& name, int step) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  // Without this a QSpinBox stops at 0 to 99 and would cut a length of 297 down to 99.
  s->setRange(-100000, 100000);  // no bounds of their own
  s->setSingleStep(step);
  return s;
}

ChosenModel::ChosenModel(QString table, bool nameEditable, QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)), nameEditable_(nameEditable) {}

void ChosenModel::refresh() {
  beginResetModel();
  rows_.clear();
  // hasStore() goes first because work() throws without a store; a missing table just leaves the
  // grid empty.
  if (hasStore() && work().hasTable(table_))
    rows_ = work().query(QStringLiteral("SELECT rowid AS rid, * FROM %1 ORDER BY rowid").arg(table_));
  endResetModel();
}

QVariant ChosenModel::data(const QModelIndex& i, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return rows_[size_t(i.row())].value(column(i.column()));
}

QVariant ChosenModel::headerData(int section, Qt::Orientation o, int role) const {
  // In the same order as the names in column(); a change to one list needs the other changed too.
  static const QStringList titles{QStringLiteral("打印顺序"), QStringLiteral("打印项目"), QStringLiteral("宽度(毫米)"),
                                  QStringLiteral("左间距(毫米)"), QStringLiteral("上间距(毫米)"),
                                  QStringLiteral("高度(毫米)")};
  if (o == Qt::Horizontal && role == Qt::DisplayRole) return titles.value(section);
  if (o == Qt::Horizontal && role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags ChosenModel::flags(const QModelIndex& i) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The order in column 0 stays read only, since toggleChosen relies on it running without gaps.
  if (i.column() > kNameColumn || (i.column() == kNameColumn && nameEditable_)) f |= Qt::ItemIsEditable;
  return f;
}

bool ChosenModel::setData(const QModelIndex& i, const QVariant& v, int role) {
  if (role != Qt::EditRole || !(flags(i) & Qt::ItemIsEditable)) return false;
  QVariant value;
  if (i.column() == kNameColumn) {
    value = v.toString().left(50);  // the working tables hold 50 characters
  } else {
    bool ok = false;
    value = v.toInt(&ok);
    // Text that is no whole number, such as "12a", is refused and the stored value stays.
    if (!ok) return false;
  }
  work().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table_, column(i.column())),
              {value, rows_[size_t(i.row())].integer("rid")});
  // Reloads by a model reset, so indexes held from before the edit are no longer valid.
  refresh();
  return true;
}

QString ChosenModel::column(int c) {
  static const QStringList names{"ord", "cfname", "width", "lft", "tp", "height"};
  return names.value(c);
}

}  // namespace printing
