#include "spreadsheet.h"

#include "layout.h"
#include "printwidgets.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace printing {

namespace {

const QString kPairColon = QStringLiteral("：");

// What a printed text is once a spreadsheet can compute with it. Codes keep their leading zeros and
// long digit strings (barcodes) their every digit, so both stay text.
struct CellValue {
  enum Kind { Empty, Number, Percent, Date, Text } kind = Empty;
  double number = 0;  // Percent: the fraction (16.24% is 0.1624)
  int decimals = 0;
  QDate date;
};

CellValue readCell(const QString& shown) {
  static const QRegularExpression numeric(QStringLiteral("^[-+]?(\\d+)(?:\\.(\\d+))?(%?)$"));
  static const QRegularExpression day(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
  const QString t = shown.trimmed();
  CellValue v;
  if (t.isEmpty()) return v;
  v.kind = CellValue::Text;
  if (const QRegularExpressionMatch m = numeric.match(t); m.hasMatch()) {
    const QString whole = m.captured(1), fraction = m.captured(2);
    if ((whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) || whole.size() + fraction.size() > 15) return v;
    const double value = QStringView(t).left(t.size() - m.captured(3).size()).toDouble();
    v.decimals = int(fraction.size());
    if (m.captured(3).isEmpty()) {
      v.kind = CellValue::Number;
      v.number = value;
    } else {
      v.kind = CellValue::Percent;
      v.number = value / 100;
    }
    return v;
  }
  if (const QRegularExpressionMatch m = day.match(t); m.hasMatch()) {
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (d.isValid()) {
      v.kind = CellValue::Date;
      v.date = d;
    }
  }
  return v;
}

// Columns whose digits are a code rather than an amount, whatever their cells hold.
bool codeCaption(const QString& caption) {
  static const QStringList words{QStringLiteral("编号"), QStringLiteral("号码"), QStringLiteral("卡号"),  QStringLiteral("条码"),
                                 QStringLiteral("电话"), QStringLiteral("手机"), QStringLiteral("邮编"),  QStringLiteral("单号"),
                                 QStringLiteral("代码"), QStringLiteral("帐号"), QStringLiteral("账号"),  QStringLiteral("身份证")};
  for (const QString& w : words)
    if (caption.contains(w)) return true;
  return false;
}

// A column is a number, percentage or date column when every filled cell is one; any other cell
// makes it text. The decimals are the most any cell shows.
struct ColumnKind {
  CellValue::Kind kind = CellValue::Empty;
  int decimals = 0;
  void see(const CellValue& v) {
    if (v.kind == CellValue::Empty || kind == CellValue::Text) return;
    if (kind != CellValue::Empty && kind != v.kind) {
      kind = CellValue::Text;
      return;
    }
    kind = v.kind;
    decimals = std::max(decimals, v.decimals);
  }
};

// One sheet written in row order; cells count from 1 as the layout rules do. Number formats are
// made once each.
class Sheet {
 public:
  Sheet(lxw_workbook* wb, lxw_worksheet* ws) : wb_(wb), ws_(ws) {}
  void put(int row, int col, const QString& text) {
    if (text.isEmpty() || error_ != LXW_NO_ERROR) return;
    const QByteArray utf8 = text.toUtf8();
    error_ = worksheet_write_string(ws_, lxw_row_t(row - 1), lxw_col_t(col - 1), utf8.constData(), nullptr);
  }
  // A value of the kind given, formatted with the decimals given; a text that is not of that kind
  // is written as text.
  void putAs(int row, int col, const QString& text, CellValue::Kind kind, int decimals) {
    const CellValue v = readCell(text);
    if (v.kind == CellValue::Empty || error_ != LXW_NO_ERROR) return;
    if (v.kind != kind || kind == CellValue::Text) {
      put(row, col, text);
      return;
    }
    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(col - 1);
    const QString places = decimals > 0 ? QStringLiteral(".") + QString(decimals, QLatin1Char('0')) : QString();
    switch (kind) {
      case CellValue::Number:
        error_ = worksheet_write_number(ws_, r, c, v.number, format(QStringLiteral("0") + places));
        break;
      case CellValue::Percent:
        error_ = worksheet_write_number(ws_, r, c, v.number, format(QStringLiteral("0") + places + QStringLiteral("%")));
        break;
      case CellValue::Date: {
        lxw_datetime d{v.date.year(), v.date.month(), v.date.day(), 0, 0, 0};
        error_ = worksheet_write_datetime(ws_, r, c, &d, format(QStringLiteral("yyyy-mm-dd")));
        break;
      }
      default:
        break;
    }
  }
  // An item's value: numbers and percentages as values, everything else as text.
  void putValue(int row, int col, const QString& text) {
    const CellValue v = readCell(text);
    if (v.kind == CellValue::Number || v.kind == CellValue::Percent) putAs(row, col, text, v.kind, v.decimals);
    else put(row, col, text);
  }
  lxw_error error() const { return error_; }

 private:
  lxw_format* format(const QString& numFormat) {
    auto it = formats_.find(numFormat);
    if (it != formats_.end()) return it->second;
    lxw_format* f = workbook_add_format(wb_);
    format_set_num_format(f, numFormat.toLatin1().constData());
    formats_[numFormat] = f;
    return f;
  }
  lxw_workbook* wb_;
  lxw_worksheet* ws_;
  lxw_error error_ = LXW_NO_ERROR;
  std::map<QString, lxw_format*> formats_;
};

struct WorkbookCloser {
  void operator()(lxw_workbook* wb) const {
    if (wb) workbook_close(wb);
  }
};

// One workbook's layout and the sheet being filled: the titles, the item pairs of each part and the
// table's rows, each written below the last.
class WorkbookWriter {
 public:
  WorkbookWriter(db::Connection& printset, const WorkbookInput& in, Sheet& sheet) : in_(in), sheet_(sheet) {
    for (const db::Row& r : printset.query(
             "SELECT * FROM printset WHERE pname = ? COLLATE NOCASE AND ifp = 'true' ORDER BY setname, ord, rowid", {in.layoutName}))
      rows_.push_back(LayoutRow::read(r));
  }

  void writeTitles() {
    for (const LayoutRow* t : of(QStringLiteral("大标题"))) sheet_.put(row_++, 1, t->cfname);
    for (const LayoutRow* t : of(QStringLiteral("小标题"))) sheet_.put(row_++, 1, t->cfname);
  }

  // Items in pairs, name and value, five pairs to a row.
  void writeItems(const QString& part) {
    col_ = 1;
    for (const LayoutRow* item : of(part)) {
      QString value = item->content;
      if (part == kTop && item->ptype == kind::NameMemo && in_.memoLines) {
        value.clear();
        for (const QString& line : *in_.memoLines) value += line + QLatin1Char('\n');
      }
      if (part == kTail && item->cfname == kind::PrintDate) value = in_.workDate;
      sheet_.put(row_, col_++, item->cfname + kPairColon);
      // The totals below the table are figures a spreadsheet adds up; the other items are texts.
      if (part == kBottom) sheet_.putValue(row_, col_++, value);
      else sheet_.put(row_, col_++, value);
      if (col_ > 9) {
        ++row_;
        col_ = 1;
      }
    }
  }

  // The table's captions and rows; without a table the bottom items start below the top ones.
  void writeTable(db::Connection& tables) {
    const std::vector<const LayoutRow*> columns = of(kTable);
    if (columns.empty()) {
      if (col_ > 1) ++row_;
      return;
    }
    row_ += 2;
    for (size_t j = 0; j < columns.size(); ++j) sheet_.put(row_, int(j) + 1, columns[j]->cfname);
    ++row_;
    if (in_.dataTable.isEmpty() || !tables.hasTable(in_.dataTable)) return;
    const QString select = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(in_.dataTable);
    std::vector<int> fields;
    const std::vector<ColumnKind> kinds = columnKinds(tables, select, columns, fields);
    db::Cursor cursor(tables, select);
    while (cursor.next()) {
      const db::Row r = cursor.row();
      for (size_t j = 0; j < fields.size(); ++j)
        if (fields[j] >= 0) sheet_.putAs(row_, int(j) + 1, db::valueText(r.at(fields[j])), kinds[j].kind, kinds[j].decimals);
      ++row_;
      if (sheet_.error() != LXW_NO_ERROR) break;
    }
  }

  void skipRow() { ++row_; }

 private:
  std::vector<const LayoutRow*> of(const QString& setname) const {
    std::vector<const LayoutRow*> out;
    for (const LayoutRow& r : rows_)
      if (r.setname.compare(setname, Qt::CaseInsensitive) == 0) out.push_back(&r);
    return out;
  }

  // A first pass types each column from all its cells, so that memory stays flat. Fills the
  // columns' field indexes (-1 for a column the table lacks).
  static std::vector<ColumnKind> columnKinds(db::Connection& tables, const QString& select,
                                             const std::vector<const LayoutRow*>& columns, std::vector<int>& fields) {
    std::vector<ColumnKind> kinds(columns.size());
    db::Cursor cursor(tables, select);
    for (const LayoutRow* c : columns) fields.push_back(cursor.columns()->indexOf(c->efname));
    while (cursor.next()) {
      const db::Row r = cursor.row();
      for (size_t j = 0; j < fields.size(); ++j)
        if (fields[j] >= 0) kinds[j].see(readCell(db::valueText(r.at(fields[j]))));
    }
    for (size_t j = 0; j < columns.size(); ++j)
      if (codeCaption(columns[j]->cfname)) kinds[j].kind = CellValue::Text;
    return kinds;
  }

  const WorkbookInput& in_;
  Sheet& sheet_;
  std::vector<LayoutRow> rows_;
  int row_ = 1, col_ = 1;
};

}  // namespace

QString writeWorkbook(db::Connection& printset, db::Connection& tables, const WorkbookInput& in, const QString& path) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  const QByteArray file = QFile::encodeName(path);
  std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(file.constData(), &options));
  if (!wb) return QStringLiteral("无法创建工作簿。");
  lxw_worksheet* ws = workbook_add_worksheet(wb.get(), nullptr);
  if (!ws) return QStringLiteral("无法创建工作表。");
  Sheet sheet(wb.get(), ws);

  WorkbookWriter writer(printset, in, sheet);
  writer.writeTitles();
  writer.writeItems(kTop);
  writer.writeTable(tables);
  writer.writeItems(kBottom);
  writer.skipRow();
  writer.writeItems(kTail);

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
