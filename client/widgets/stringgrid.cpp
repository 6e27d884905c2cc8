/*
 * Keeps a table of text cells in a model and shows it in a QTableView, with grid row 0 as the
 * header, so grid row n is model row n - 1. Cells hold a number or the index of a text stored
 * once, and their text is made when asked for. Clearing the rows empties that text store, which
 * voids cells made before. Column sums are cached, so code that changes cells must reset them. The
 * delegate shortens texts with a part separator in the middle and leaves the others to the style.
 */
#include "stringgrid.h"

#include "client/widgets/textcut.h"
#include "common/displaycut.h"
#include "platform/db/numbers.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace widgets {

namespace {

// The cut text of a number into buf (at least 32 bytes); answers its length. The general form of the
// cut value is printf's "%.15g", as QString::number(v, 'g', 15) writes it, made without a QString.
int cutNumberChars(double v, char* buf) {
  v = common::CutToCents(v);
  // Also takes the sign off a negative zero, which would otherwise come out as -0.
  if (std::fabs(v) < 0.00001) {
    buf[0] = '0';
    return 1;
  }
  // Where 15 digits need rounding, ties may round otherwise than Qt does: those take Qt's text.
  const auto shortest = std::to_chars(buf, buf + 32, v);
  // Counts the significant digits of the shortest form. Sign, point and leading zeros do not count
  // and an exponent ends the count: 0.05 has one digit, 120.5 has four.
  int digits = 0;
  bool leading = true;
  for (const char* p = buf; p < shortest.ptr && *p != 'e'; ++p) {
    if (*p < '0' || *p > '9' || (leading && *p == '0')) continue;
    leading = false;
    ++digits;
  }
  int n = 0;
  if (digits > 15) {
    const QByteArray qt = QByteArray::number(v, 'g', 15);
    n = int(qt.size());
    std::memcpy(buf, qt.constData(), size_t(n));
  } else {
    n = int(std::to_chars(buf, buf + 32, v, std::chars_format::general, 15).ptr - buf);
  }
  const char* dot = static_cast<const char*>(std::memchr(buf, '.', size_t(n)));
  if (!dot) return n;
  // Keeps the point and at most two characters after it. In 12.345 the point is at 2, so five
  // characters, 12.34, would stay; 12.5 has only four and stays whole.
  return int(std::min(dot - buf + 3, std::ptrdiff_t(n)));
}

}  // namespace

QString cutNumberText(double v) {
  char buf[32];
  return QString::fromLatin1(buf, cutNumberChars(v, buf));
}

// Counts the data rows without the header. A valid parent means a cell, and cells of a table have
// no children.
int StringGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int StringGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return cell(index.column(), index.row() + 1);
  // Fixed columns look like the header, as the classic grid draws them.
  if (role == Qt::BackgroundRole && index.column() < fixedCols) return QApplication::palette().button();
  if (role == Qt::ForegroundRole) {
    // Colours are keyed by grid row, hence the + 1. A row without one falls through to the empty
    // value, and the view uses its palette.
    const auto it = rowColors_.constFind(index.row() + 1);
    if (it != rowColors_.constEnd()) return *it;
  }
  return {};
}

// An editor's commit arrives here. setCell tells the views of a change by itself, so nothing is
// emitted here, and text that did not change is answered with true as well.
bool StringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  setCell(index.column(), index.row() + 1, value.toString());
  return true;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return cell(section, 0);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Stands before the test for editable columns, so a fixed column stays read-only even when it
  // was marked editable.
  if (index.column() < fixedCols) return Qt::ItemIsEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Needs both the switch for the whole grid and the column's own mark.
  if (editing && editableCols.contains(index.column())) f |= Qt::ItemIsEditable;
  return f;
}

void StringGridModel::setGridRows(int rows) {
  // rows includes the header, and one data row is the least: 0, 1 and 2 all give 1, while 5 gives
  // 4.
  const int want = std::max(rows, 2) - 1;
  const int have = int(rows_.size());
  if (want > have) {
    beginInsertRows({}, have, want - 1);
    // New rows hold no cells yet and read as empty, so the cached sums stay right without a reset.
    rows_.resize(size_t(want));
    endInsertRows();
  } else if (want < have) {
    beginRemoveRows({}, want, have - 1);
    rows_.resize(size_t(want));
    // Keys are grid rows from 1, so want itself is still a valid key and only larger ones go.
    // erase() answers the next entry, which is why the loop head has no step.
    for (auto it = rowColors_.begin(); it != rowColors_.end();) it = it.key() > want ? rowColors_.erase(it) : std::next(it);
    for (auto& s : sums_) s.reset();
    endRemoveRows();
  }
}

void StringGridModel::setGridCols(int cols) {
  cols = std::max(cols, 1);
  if (cols > cols_) {
    beginInsertColumns({}, cols_, cols - 1);
    cols_ = cols;
    endInsertColumns();
  } else if (cols < cols_) {
    beginRemoveColumns({}, cols, cols_ - 1);
    cols_ = cols;
    if (header_.size() > cols) header_.resize(cols);
    // Only rows that are too long are touched. Shorter ones stay short, since a missing cell reads
    // as empty.
    for (GridRow& r : rows_)
      if (int(r.size()) > cols) r.resize(size_t(cols));
    endRemoveColumns();
  }
  // Gives the cache one place for each column again, all of them to be counted anew.
  sums_.assign(size_t(cols_), std::nullopt);
}

// Makes a cell that names the one stored copy of a text. A small table of character addresses is
// asked first, which spares hashing a string that was just seen; then the hash decides between an
// old number and a new one. The cell is valid until clearRows() empties the store.
GridCell StringGridModel::textCell(const QString& text) {
  GridCell c;
  if (text.isEmpty()) return c;
  c.kind = GridCell::Text;
  auto recent = [this](const QString& t) -> Recent& { return recent_[(quintptr(t.constData()) >> 4) % recent_.size()]; };
  const Recent& seen = recent(text);
  // Equal address and length are enough: the entry points into a stored text, which keeps its
  // characters alive and unchanged.
  if (seen.chars == text.constData() && seen.size == text.size()) {
    c.text = seen.number;
    return c;
  }
  const auto found = textNumbers_.constFind(text);
  if (found != textNumbers_.cend()) {
    c.text = found.value();
  } else {
    c.text = quint32(texts_.size());
    texts_.append(text);
    textNumbers_.insert(text, c.text);
  }
  const QString& kept = texts_.at(c.text);
  // Remembers the stored copy and not the caller's string. The caller's characters may be freed
  // and their address given to another text, which would then be taken for this one.
  recent(kept) = {kept.constData(), kept.size(), c.text};
  return c;
}

// The kind says which field of the cell counts. Cut and Plain both hold a double, but Cut shows at
// most two decimals and Plain the full number.
QString StringGridModel::text(const GridCell& c) const {
  switch (c.kind) {
    case GridCell::Empty: return {};
    case GridCell::Text: return texts_.at(c.text);
    case GridCell::Integer: return QString::number(c.integer);
    case GridCell::Cut: return cutNumberText(c.number);
    case GridCell::Plain: return db::formatNumber(c.number);
  }
  return {};
}

// The pointer holds until rows are added or removed. The header is not kept among the rows, so row
// 0 answers null.
const GridRow* StringGridModel::gridRow(int row) const {
  if (row < 1 || row > int(rows_.size())) return nullptr;
  return &rows_[size_t(row - 1)];
}

QString StringGridModel::cell(int col, int row) const {
  if (col < 0 || col >= cols_ || row < 0) return {};
  // value() answers an empty text for a column whose heading was not set.
  if (row == 0) return header_.value(col);
  if (row > int(rows_.size())) return {};
  const GridRow& r = rows_[size_t(row - 1)];
  // A row reaches only as far as cells were put into it, so the column is checked against the
  // row's own length too.
  return col < int(r.size()) ? text(r[size_t(col)]) : QString();
}

void StringGridModel::setCell(int col, int row, const QString& text) {
  // A row equal to the size is still valid: with three data rows, grid row 3 is the last one.
  if (col < 0 || col >= cols_ || row < 0 || row > int(rows_.size())) return;
  if (row == 0) {
    while (header_.size() <= col) header_.append(QString());
    if (header_[col] == text) return;
    header_[col] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    return;
  }
  GridRow& r = rows_[size_t(row - 1)];
  if (int(r.size()) <= col) {
    // A cell past the end of a short row reads as empty already, so the row is not lengthened for
    // it.
    if (text.isEmpty()) return;
    r.resize(size_t(col + 1));
  }
  GridCell& old = r[size_t(col)];
  // Compares the shown text, so an integer cell showing 5 that is given the text 5 keeps its kind,
  // its sum and its picture on the screen.
  if (this->text(old) == text) return;
  old = textCell(text);
  // Comes before the signal, so a slot that asks for the column's sum gets a new one.
  invalidateSums(col);
  const QModelIndex i = index(row - 1, col);
  Q_EMIT dataChanged(i, i);
}

// Empties contents, colours and sums, but leaves the number of rows and the headings as they are.
void StringGridModel::clearRows() {
  // The texts go with the rows: cells made before are void.
  for (GridRow& r : rows_) GridRow().swap(r);
  texts_.clear();
  textNumbers_.clear();
  // These entries hold addresses of texts just released. A new string could get the same address
  // and would then be given a number that no longer exists.
  recent_.fill(Recent{});
  rowColors_.clear();
  for (auto& s : sums_) s.reset();
  if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, std::max(0, cols_ - 1)));
}

// Takes over finished rows, replacing those from grid row firstRow on and adding what is lacking.
// Their text cells must have been made by this model's textCell() after the last clearRows(),
// because the numbers are not checked here.
void StringGridModel::putRows(int firstRow, std::vector<GridRow> rows) {
  if (firstRow < 1 || rows.empty()) return;
  // Two rows put at grid row 3 fill positions 2 and 3, so end is 4.
  const size_t first = size_t(firstRow - 1), end = first + rows.size();
  if (rows_.size() < end) {
    beginInsertRows({}, int(rows_.size()), int(end) - 1);
    rows_.resize(end);
    endInsertRows();
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    // Cells beyond the last column are dropped, so that no row is longer than the grid is wide.
    if (int(rows[i].size()) > cols_) rows[i].resize(size_t(cols_));
    rows_[first + i] = std::move(rows[i]);
  }
  for (auto& s : sums_) s.reset();
  Q_EMIT dataChanged(index(int(first), 0), index(int(end) - 1, std::max(0, cols_ - 1)));
}

void StringGridModel::setRowTextColor(int row, const QColor& color) {
  if (row < 1 || row > int(rows_.size())) return;
  // An invalid colour means no colour of its own: the entry is removed, and if there was none,
  // nothing is repainted.
  if (color.isValid()) rowColors_.insert(row, color);
  else if (!rowColors_.remove(row)) return;
  Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, std::max(0, cols_ - 1)), {Qt::ForegroundRole});
}

void StringGridModel::invalidateSums(int col) {
  if (col >= 0 && col < int(sums_.size())) sums_[size_t(col)].reset();
}

// Adds up what the cells show, not what they hold, so the total agrees with the column on the
// screen. Integers and finite numbers are added without looking at skip; only cells that are read
// as text are compared with it. A text that is neither empty, skip nor a number throws.
double StringGridModel::columnSum(int col, const QString& skip) const {
  if (col < 0 || col >= cols_) return 0;
  if (sums_.size() != size_t(cols_)) sums_.assign(size_t(cols_), std::nullopt);
  std::optional<Sum>& cached = sums_[size_t(col)];
  // The cache keeps one sum for each column together with its skip text; asking with another skip
  // counts again.
  if (cached && cached->skip == skip) return cached->value;
  double s = 0;
  for (const GridRow& r : rows_) {
    if (int(r.size()) <= col) continue;
    const GridCell& c = r[size_t(col)];
    if (c.kind == GridCell::Empty) continue;
    if (c.kind == GridCell::Integer) {
      s += double(c.integer);
      continue;
    }
    // The full text of a finite number reads back as that number, and so does the cut text of a
    // whole number of up to 15 digits.
    if ((c.kind == GridCell::Plain && std::isfinite(c.number)) ||
        (c.kind == GridCell::Cut && std::fabs(c.number) < 1e15 && c.number == std::trunc(c.number))) {
      s += c.number;
      continue;
    }
    if (c.kind == GridCell::Cut && std::isfinite(c.number)) {
      // The number its text reads back as, without making the text.
      char buf[32];
      const int n = cutNumberChars(c.number, buf);
      double shown = 0;
      const auto r = std::from_chars(buf, buf + n, shown, std::chars_format::general);
      // from_chars stops quietly at the first character it cannot use, so the end is checked as
      // well as the error code.
      if (r.ec != std::errc() || r.ptr != buf + n)
        throw std::runtime_error("'" + std::string(buf, size_t(n)) + "' is not a valid floating point value");
      s += shown;
      continue;
    }
    // What comes this far is a text or a number that is not finite.
    const QString t = text(c);
    if (t.isEmpty() || t == skip) continue;
    const auto n = db::parseNumber(t);
    if (!n) throw std::runtime_error(QString(QLatin1Char('\'') + t + QStringLiteral("' is not a valid floating point value")).toStdString());
    s += *n;
  }
  // Stored only after the whole column was read. After an exception the next call with this skip
  // counts again and does not find half a sum.
  cached = Sum{skip, s};
  return s;
}

namespace {

// Draws a goods name too wide for its cell cut as prints cut it, so that a lens keeps its index and
// powers ("明视…：1.67：加硬加膜：-2.00/-0.50"); any other text is elided at its end as the style does.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Hands the prepared option straight to the style. The base class's paint would fill the option
  // from the model again and bring the uncut text back.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = shown(option, index);
    const QWidget* w = o.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
  }
  // The cell's option with the text it shows in its rect.
  QStyleOptionViewItem shown(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QWidget* w = o.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    if (o.text.contains(kPartSeparator)) {
      const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
      // Takes off the margin the style leaves on both sides: with a focus margin of 2, a rectangle
      // 100 wide leaves 100 - 2 * 3 = 94 for the text.
      const int room = textRect.width() - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1);
      // Measured as the style lays the text out (in fractions of a pixel), so that the style finds no
      // need to elide it again.
      const QFontMetricsF metrics(o.font);
      const QString cut = cutInMiddle(o.text, [&](const QString& t) { return metrics.horizontalAdvance(t) <= room; });
      if (cut != o.text) {
        o.text = cut;
        o.textElideMode = Qt::ElideNone;
      }
    }
    return o;
  }
};

}  // namespace

// Works out, without painting, the text a user sees in a cell; row is a grid row from 1. It takes
// the delegate's option first and then elides as the style would, so it must follow the same
// margins as CellDelegate::shown().
QString StringGrid::shownText(int col, int row) const {
  const QModelIndex index = model_->index(row - 1, col);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  QStyleOptionViewItem o = option;
  if (const auto* own = dynamic_cast<const CellDelegate*>(itemDelegate())) o = own->shown(option, index);
  else o.text = model_->data(index).toString();  // a window's own delegate draws the text as it is
  // What the style leaves of it at the end when it is still too wide (any text but a goods name).
  QStyle* s = style();
  const QRect textRect = s->subElementRect(QStyle::SE_ItemViewItemText, &o, this);
  const int room = textRect.width() - 2 * (s->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  // A name the delegate has cut brings ElideNone along and passes unchanged; other texts are
  // shortened here if they are too wide.
  return QFontMetrics(o.font).elidedText(o.text, o.textElideMode, room);
}

bool StringGrid::showsGoodsCodes(const QString& caption) {
  return caption == QStringLiteral("商品编号") || caption.endsWith(QStringLiteral("条码"));
}

int StringGrid::openingWidth(const QString& caption, int width) const {
  // A width of zero or less passes unchanged, so a hidden column (-1) stays hidden.
  if (width <= 0 || !showsGoodsCodes(caption)) return width;
  // The digits, the cell's text margins and the grid line.
  const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
  // Only widens: a larger width wins over the room for the digits. The grid's present font is
  // measured, so the font must be set before this is asked.
  return std::max(width, fontMetrics().horizontalAdvance(QStringLiteral("0000000000000")) + margin);
}

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this)) {
  // Must come before the calls on columns and rows at the end, which size header sections that
  // exist only once the view has its model.
  setModel(model_);
  setItemDelegate(new CellDelegate(this));
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(false);
  // A small minimum lets narrow columns keep the width they are given; the style's own minimum
  // could widen them.
  horizontalHeader()->setMinimumSectionSize(4);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setMinimumSectionSize(8);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setShowGrid(true);
  setWordWrap(false);
  setAlternatingRowColors(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  updateEditTriggers();
  setColCount(5);
  // The header is counted, so the grid starts with four data rows.
  setRowCount(5);
  setDefaultRowHeight(17);
}

void StringGrid::setColCount(int cols) {
  const int before = colCount();
  model_->setGridCols(cols);
  // Only added columns get the starting width; the others keep theirs, and when the grid shrinks
  // the loop does not run.
  for (int c = before; c < colCount(); ++c) setColWidth(c, 64);
}

void StringGrid::setRowCount(int rows) { model_->setGridRows(rows); }

void StringGrid::setFixedCols(int cols) {
  model_->fixedCols = cols;
  // Background and flags depend on fixedCols, so the whole grid is reported as changed.
  if (colCount() > 0) Q_EMIT model_->dataChanged(model_->index(0, 0), model_->index(std::max(0, model_->rowCount() - 1), colCount() - 1));
}

// Empties the texts only. A text colour stays, which is why shiftRowsUp resets it separately.
void StringGrid::clearRow(int row) {
  for (int c = 0; c < colCount(); ++c) setCell(c, row, QString());
}

int StringGrid::colWidth(int col) const {
  if (col < 0 || col >= colCount()) return 0;
  // The -1 of a hidden column goes into colWidthSum() too: columns of -1, 37 and 120 add up to
  // 156.
  return isColumnHidden(col) ? -1 : QTableView::columnWidth(col);
}

void StringGrid::setColWidth(int col, int width) {
  if (col < 0 || col >= colCount()) return;
  // A negative width hides the column, and a later width of zero or more shows it again.
  if (width < 0) {
    setColumnHidden(col, true);
    return;
  }
  setColumnHidden(col, false);
  QTableView::setColumnWidth(col, width);
}

int StringGrid::colWidthSum() const {
  int sum = 0;
  for (int c = 0; c < colCount(); ++c) sum += colWidth(c);
  return sum;
}

void StringGrid::setColumnsMovable(bool on) { horizontalHeader()->setSectionsMovable(on); }

// Lists the column numbers from left to right as they stand on the screen, hidden ones included.
// Once the user has dragged a column, place and number differ.
QList<int> StringGrid::visualColumns() const {
  QList<int> out;
  for (int v = 0; v < colCount(); ++v) out << horizontalHeader()->logicalIndex(v);
  return out;
}

// Searches in screen order, so of two columns with the same heading the left one wins, and
// dragging them can change the answer.
int StringGrid::columnHeaded(const QString& heading) const {
  for (int c : visualColumns())
    if (cell(c, 0) == heading) return c;
  return -1;
}

void StringGrid::setDefaultRowHeight(int height) { verticalHeader()->setDefaultSectionSize(height); }

// Sets behaviour and mode together, as setBlockSelect() does, so the later of the two calls
// decides.
void StringGrid::setRowSelect(bool on) {
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void StringGrid::setBlockSelect() {
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
}

// Answers the smallest rectangle around the selected cells, with rows counted as grid rows. With
// block selection this is the selection itself; in other modes it can take in cells that are not
// selected.
std::optional<StringGrid::Block> StringGrid::selectedBlock() const {
  const QModelIndexList cells = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
  if (cells.isEmpty()) return std::nullopt;
  // The indexes come in no promised order, so the first one is just a start for the minimum and
  // maximum below.
  Block b{cells.first().row() + 1, cells.first().row() + 1, cells.first().column(), cells.first().column()};
  for (const QModelIndex& i : cells) {
    b.top = std::min(b.top, i.row() + 1);
    b.bottom = std::max(b.bottom, i.row() + 1);
    b.left = std::min(b.left, i.column());
    b.right = std::max(b.right, i.column());
  }
  return b;
}

// A click on another cell while a cell is edited first takes the focus off the editor, for which
// the delegate posts its commit and close, then closes the editor at once as the current cell moves;
// the posted pair then names an editor the grid has already let go (hidden, awaiting deletion).
void StringGrid::commitData(QWidget* editor) {
  // Passed on, such an editor would make Qt warn that it does not belong to this view.
  if (editor && editor->isHidden()) return;
  QTableView::commitData(editor);
}

void StringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (editor && editor->isHidden()) return;
  QTableView::closeEditor(editor, hint);
}

void StringGrid::setEditing(bool on) {
  model_->editing = on;
  // The flags alone would not start an edit: the view also needs its triggers, so both change
  // together.
  updateEditTriggers();
}

void StringGrid::setColumnEditable(int col, bool on) {
  if (on)
    model_->editableCols.insert(col);
  else
    model_->editableCols.remove(col);
}

void StringGrid::updateEditTriggers() {
  setEditTriggers(model_->editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed
                                  : QAbstractItemView::NoEditTriggers);
}

int StringGrid::row() const {
  const QModelIndex i = currentIndex();
  // Grid row 0 is the header and cannot be current, so 0 clearly means no current cell.
  return i.isValid() ? i.row() + 1 : 0;
}

int StringGrid::col() const {
  const QModelIndex i = currentIndex();
  // Here 0 can also be the first column; row() tells whether there is a current cell at all.
  return i.isValid() ? i.column() : 0;
}

void StringGrid::setCurrent(int col, int row) {
  // rowCount() includes the header, so the last valid row is rowCount() - 1. A position outside
  // leaves the current cell where it is.
  if (row < 1 || row >= rowCount() || col < 0 || col >= colCount()) return;
  // The current cell of a row-select grid is its first column that is not fixed.
  if (col < fixedCols()) col = std::min(fixedCols(), colCount() - 1);
  // With two fixed columns, setCurrent(0, 2) ends at model row 1, column 2.
  setCurrentIndex(model_->index(row - 1, col));
}

}  // namespace widgets
