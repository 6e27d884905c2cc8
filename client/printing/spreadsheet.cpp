#include "spreadsheet.h"

#include "layout.h"
#include "printwidgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <memory>
#include <vector>

namespace printing {

namespace {

const QString kPairColon = QStringLiteral("：");

// One sheet written in row order; cells count from 1 as the layout rules do.
class Sheet {
 public:
  explicit Sheet(lxw_worksheet* ws) : ws_(ws) {}
  void put(int row, int col, const QString& text) {
    if (text.isEmpty() || error_ != LXW_NO_ERROR) return;
    const QByteArray utf8 = text.toUtf8();
    error_ = worksheet_write_string(ws_, lxw_row_t(row - 1), lxw_col_t(col - 1), utf8.constData(), nullptr);
  }
  lxw_error error() const { return error_; }

 private:
  lxw_worksheet* ws_;
  lxw_error error_ = LXW_NO_ERROR;
};

struct WorkbookCloser {
  void operator()(lxw_workbook* wb) const {
    if (wb) workbook_close(wb);
  }
};

}  // namespace

QString writeWorkbook(db::Connection& printset, db::Connection& tables, const WorkbookInput& in, const QString& path) {
  std::vector<LayoutRow> rows;
  for (const db::Row& r : printset.query(
           "SELECT * FROM printset WHERE pname = ? COLLATE NOCASE AND ifp = 'true' ORDER BY setname, ord, rowid", {in.layoutName}))
    rows.push_back(LayoutRow::read(r));
  auto of = [&](const QString& setname) {
    std::vector<const LayoutRow*> out;
    for (const LayoutRow& r : rows)
      if (r.setname.compare(setname, Qt::CaseInsensitive) == 0) out.push_back(&r);
    return out;
  };

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  const QByteArray file = QFile::encodeName(path);
  std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(file.constData(), &options));
  if (!wb) return QStringLiteral("无法创建工作簿。");
  lxw_worksheet* ws = workbook_add_worksheet(wb.get(), nullptr);
  if (!ws) return QStringLiteral("无法创建工作表。");
  Sheet sheet(ws);

  int row = 1, col = 1;
  for (const LayoutRow* t : of(QStringLiteral("大标题"))) sheet.put(row++, 1, t->cfname);
  for (const LayoutRow* t : of(QStringLiteral("小标题"))) sheet.put(row++, 1, t->cfname);

  // Items in pairs, name and value, five pairs to a row.
  auto items = [&](const QString& part) {
    col = 1;
    for (const LayoutRow* item : of(part)) {
      QString value = item->content;
      if (part == kTop && item->ptype == kind::NameMemo && in.memoLines) {
        value.clear();
        for (const QString& line : *in.memoLines) value += line + QLatin1Char('\n');
      }
      if (part == kTail && item->cfname == kind::PrintDate) value = in.workDate;
      sheet.put(row, col++, item->cfname + kPairColon);
      sheet.put(row, col++, value);
      if (col > 9) {
        ++row;
        col = 1;
      }
    }
  };
  items(kTop);

  const std::vector<const LayoutRow*> columns = of(kTable);
  if (!columns.empty()) {
    row += 2;
    for (size_t j = 0; j < columns.size(); ++j) sheet.put(row, int(j) + 1, columns[j]->cfname);
    ++row;
    if (!in.dataTable.isEmpty() && tables.hasTable(in.dataTable)) {
      db::Cursor cursor(tables, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(in.dataTable));
      std::vector<int> fields;
      for (const LayoutRow* c : columns) fields.push_back(cursor.columns()->indexOf(c->efname));
      while (cursor.next()) {
        const db::Row r = cursor.row();
        for (size_t j = 0; j < fields.size(); ++j)
          if (fields[j] >= 0) sheet.put(row, int(j) + 1, db::valueText(r.at(fields[j])));
        ++row;
        if (sheet.error() != LXW_NO_ERROR) break;
      }
    }
  } else if (col > 1) {
    ++row;  // without a table the bottom items start below the top ones
  }
  items(kBottom);
  ++row;
  items(kTail);

  if (sheet.error() != LXW_NO_ERROR) return QString::fromUtf8(lxw_strerror(sheet.error()));
  const lxw_error closed = workbook_close(wb.release());
  if (closed != LXW_NO_ERROR) return QString::fromUtf8(lxw_strerror(closed));
  return {};
}

QString workbookPath(const QString& layoutName, const QDateTime& at) {
  // A layout name may hold a path separator (拆装/生产打印): the file stays in the folder.
  QString name = layoutName;
  for (QChar& ch : name)
    if (QStringLiteral("/\\:*?\"<>|").contains(ch)) ch = QLatin1Char('-');
  const QDir folder(documentsFolder());
  folder.mkpath(QStringLiteral("."));
  const QString stem = name + QLatin1Char('_') + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString path = folder.filePath(stem + QStringLiteral(".xlsx"));
  for (int n = 2; QFileInfo::exists(path); ++n) path = folder.filePath(stem + QStringLiteral("-%1.xlsx").arg(n));
  return path;
}

}  // namespace printing
