/*
 * Lets the user enter lens quantities, with or without prices, in a grid whose rows are sphere
 * powers and columns cylinder powers in steps of 0.25. The opener sets BatchMode, HeaderValues and
 * StoreName before the first showing, because FormShow reads them then to word the labels, fill
 * the head boxes or hide the panels. The attribute boxes and the sign buttons become one SQL
 * condition in productWhere, which the stock display, the restocking proposal and the final goods
 * lookup share. Stock figures stand in the same cells as entries and are told apart by isStock, so
 * they stay out of confirming, totals and print. Confirming writes CellValues, looks up the goods
 * into ResultSet and sets Confirmed just before the dialog accepts.
 */
#include "tfjpchoose.h"

#include "client/dialogs/datebutton.h"
#include "client/session/connection.h"
#include "client/dialogs/sqltext.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/printing/layoutrows.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// BatchMode is compared with these exact texts, so the opener's value has to match them character
// by character. A mode that matches none of them gets no extra cell checks and the general print
// layout.
const QString kPurchase = QStringLiteral("进货");
const QString kWholesale = QStringLiteral("批发");
const QString kStocktaking = QStringLiteral("镜片盘点");
const QString kOpening = QStringLiteral("镜片期初");
const QString kTotal = QStringLiteral("合计：");
const QString kNumber = QStringLiteral("请输入数字。");
const QString kHint = QStringLiteral("       【提示：带【：】的表示库存数，您可以进行修改，修改时请把【：】删除。】");
const QString kOpeningHint = QStringLiteral("       【提示：请输入期初库存数量和成本单价，格式为：数量*成本单价。】");
// Highest quarter index that placeByPower puts in the grid: 120 × 0.25 = 30.00, in row 121. Higher
// magnitudes land in that same row.
constexpr int kMaxSphere = 120;
// The same limit for cylinders: 24 × 0.25 = 6.00, in column 25.
constexpr int kMaxCylinder = 24;

// A magnitude header: "-" and index × 0.25 with two decimals.
QString headerOf(int index) { return QLatin1Char('-') + QString::number(index * 0.25, 'f', 2); }

// A condition that a column contains a typed text, as a quoted literal (the picker takes SQL text).
QString containsText(const QString& column, const QString& text) { return column + QStringLiteral(" like ") + dialogs::containing(text); }

// The attribute boxes: picker kind, fixed condition, the boxes that restrict it, the goods column.
struct AttributePicker {
  // Serves both as the kind given to the picker window and as its title.
  QString kind;
  QString fixed;
  // May contain the box being picked for, so that text already typed there narrows the list
  // offered.
  QList<QLineEdit*> filters;
  QString column;
  QWidget* next;
};

// Creates the edit through the reference, so the member is set on return. A width of 0 leaves the
// edit free to stretch. The filter brings the edit's key and focus events to the dialog's
// eventFilter, on which the Enter chains depend.
void lensPickerEdit(QWidget* owner, QLineEdit*& e, const char* name, int width) {
  e = new QLineEdit(owner);
  e->setObjectName(QString::fromLatin1(name));
  if (width) e->setFixedWidth(width);
  e->installEventFilter(owner);
}

void lensPickerButton(QWidget* owner, QToolButton*& b, const char* name) {
  b = new QToolButton(owner);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(QStringLiteral("…"));
  // Clicking the button must not take the keyboard focus from the box it belongs to.
  b->setFocusPolicy(Qt::NoFocus);
}

void lensPickerPanel(QWidget* owner, QFrame*& p, const char* name) {
  p = new QFrame(owner);
  p->setObjectName(QString::fromLatin1(name));
  p->setFrameShape(QFrame::StyledPanel);
}

// One row of label, edit and optional button in a panel's row layout.
void placeLensRow(QHBoxLayout* row, const QString& caption, QWidget* e, QWidget* button = nullptr, QLabel** label = nullptr) {
  auto* l = new QLabel(caption);
  // Adding to the panel's layout also makes the panel the parent of the label, edit and button.
  // That is why hiding a panel in FormShow hides everything placed in it.
  row->addWidget(l);
  row->addWidget(e);
  if (button) row->addWidget(button);
  row->addSpacing(6);
  if (label) *label = l;
}

}  // namespace

// The panels are built first because connectPickers connects buttons that they create. FormShow
// does the work that depends on the opener's values, since those are not set yet here.
TFjpchoose::TFjpchoose(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fjpchoose"));
  setWindowTitle(QStringLiteral("镜片/隐形眼镜批量选择"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);

  buildHeadPanel(outer);
  buildAttributePanel(outer);
  StringGrid1 = new widgets::StringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->installEventFilter(this);
  outer->addWidget(StringGrid1, 1);
  buildFooterPanel(outer);
  buildButtonPanel(outer);
  connectPickers();
}

// The head: date, number, partner, telephone, handler, store and memo.
void TFjpchoose::buildHeadPanel(QVBoxLayout* outer) {
  auto edit = [this](QLineEdit*& e, const char* name, int width) { lensPickerEdit(this, e, name, width); };
  auto pickButton = [this](QToolButton*& b, const char* name) { lensPickerButton(this, b, name); };
  lensPickerPanel(this, Panel1, "Panel1");
  edit(Edit6, "Edit6", 90);
  edit(Edit7, "Edit7", 110);
  edit(Edit8, "Edit8", 150);
  edit(Edit9, "Edit9", 95);
  edit(Edit10, "Edit10", 70);
  edit(Edit11, "Edit11", 90);
  edit(Edit12, "Edit12", 0);
  DateTimePicker1 = new client::DateButton(this);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  pickButton(SpeedButton13, "SpeedButton13");
  pickButton(SpeedButton14, "SpeedButton14");
  pickButton(SpeedButton15, "SpeedButton15");
  {
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 3, 4, 3);
    placeLensRow(row, QStringLiteral("日期"), Edit6, DateTimePicker1);
    placeLensRow(row, QStringLiteral("单据编号"), Edit7);
    placeLensRow(row, QStringLiteral("客商全名"), Edit8, SpeedButton13);
    placeLensRow(row, QStringLiteral("联系电话"), Edit9);
    placeLensRow(row, QStringLiteral("经手人"), Edit10, SpeedButton14);
    placeLensRow(row, QStringLiteral("分店仓库"), Edit11, SpeedButton15);
    placeLensRow(row, QStringLiteral("说明"), Edit12);
  }
  outer->addWidget(Panel1);
}

// The lens attributes that narrow the goods, with the sign buttons.
void TFjpchoose::buildAttributePanel(QVBoxLayout* outer) {
  auto edit = [this](QLineEdit*& e, const char* name, int width) { lensPickerEdit(this, e, name, width); };
  auto pickButton = [this](QToolButton*& b, const char* name) { lensPickerButton(this, b, name); };
  lensPickerPanel(this, Panel3, "Panel3");
  edit(Edit1, "Edit1", 120);
  edit(Edit3, "Edit3", 50);
  edit(Edit2, "Edit2", 80);
  edit(Edit17, "Edit17", 50);
  edit(Edit5, "Edit5", 50);
  edit(Edit4, "Edit4", 50);
  edit(Edit16, "Edit16", 100);
  pickButton(SpeedButton1, "SpeedButton1");
  pickButton(SpeedButton3, "SpeedButton3");
  pickButton(SpeedButton2, "SpeedButton2");
  pickButton(SpeedButton18, "SpeedButton18");
  pickButton(SpeedButton10, "SpeedButton10");
  pickButton(SpeedButton9, "SpeedButton9");
  pickButton(SpeedButton20, "SpeedButton20");
  RadioButton1 = new QRadioButton(QStringLiteral("+/+"), this);
  RadioButton2 = new QRadioButton(QStringLiteral("-/-"), this);
  RadioButton3 = new QRadioButton(QStringLiteral("+/-"), this);
  RadioButton4 = new QRadioButton(QStringLiteral("-/+"), this);
  // The start value "-/-" agrees with the minus sign that headerOf writes on both axes. setChecked
  // emits no clicked signal, so RadioButton1Click does not run here, before the grid exists.
  RadioButton2->setChecked(true);
  {
    auto* row = new QHBoxLayout(Panel3);
    row->setContentsMargins(4, 3, 4, 3);
    placeLensRow(row, QStringLiteral("品名"), Edit1, SpeedButton1);
    placeLensRow(row, QStringLiteral("折射率"), Edit3, SpeedButton3);
    placeLensRow(row, QStringLiteral("膜层情况"), Edit2, SpeedButton2);
    placeLensRow(row, QStringLiteral("下加光"), Edit17, SpeedButton18);
    placeLensRow(row, QStringLiteral("弧度"), Edit5, SpeedButton10);
    placeLensRow(row, QStringLiteral("含水量"), Edit4, SpeedButton9);
    placeLensRow(row, QStringLiteral("类别"), Edit16, SpeedButton20);
    int i = 1;
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
      b->setObjectName(QStringLiteral("RadioButton%1").arg(i++));
      row->addWidget(b);
      connect(b, &QRadioButton::clicked, this, &TFjpchoose::RadioButton1Click);
    }
    row->addStretch();
  }
  outer->addWidget(Panel3);
}

// The footer: the account paid into and the amounts.
void TFjpchoose::buildFooterPanel(QVBoxLayout* outer) {
  auto edit = [this](QLineEdit*& e, const char* name, int width) { lensPickerEdit(this, e, name, width); };
  lensPickerPanel(this, Panel4, "Panel4");
  edit(Edit13, "Edit13", 160);
  edit(Edit14, "Edit14", 100);
  edit(Edit15, "Edit15", 100);
  lensPickerButton(this, SpeedButton16, "SpeedButton16");
  {
    auto* row = new QHBoxLayout(Panel4);
    row->setContentsMargins(4, 3, 4, 3);
    // This label and that of Edit15 are kept in members because FormShow rewords them for purchase
    // and wholesale.
    placeLensRow(row, QStringLiteral("收款帐户"), Edit13, SpeedButton16, &Label13);
    placeLensRow(row, QStringLiteral("成交金额"), Edit14);
    placeLensRow(row, QStringLiteral("实收金额"), Edit15, nullptr, &Label15);
    row->addStretch();
  }
  outer->addWidget(Panel4);
}

// The row of buttons at the foot.
void TFjpchoose::buildButtonPanel(QVBoxLayout* outer) {
  lensPickerPanel(this, Panel2, "Panel2");
  {
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(4, 3, 4, 3);
    auto button = [this, row](QPushButton*& b, const char* name, const QString& caption, void (TFjpchoose::*slot)()) {
      b = new QPushButton(caption, this);
      b->setObjectName(QString::fromLatin1(name));
      // Push buttons in a QDialog are auto-default and could be triggered by Enter, which this
      // dialog needs for moving between boxes and cells.
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, slot);
      row->addWidget(b);
    };
    button(SpeedButton4, "SpeedButton4", QStringLiteral("确定(&O)"), &TFjpchoose::SpeedButton4Click);
    button(SpeedButton6, "SpeedButton6", QStringLiteral("数量\\价格(&S)"), &TFjpchoose::SpeedButton6Click);
    button(SpeedButton7, "SpeedButton7", QStringLiteral("清除选择(&E)"), &TFjpchoose::SpeedButton7Click);
    button(SpeedButton11, "SpeedButton11", QStringLiteral("单个录入(&D)"), &TFjpchoose::SpeedButton11Click);
    button(SpeedButton12, "SpeedButton12", QStringLiteral("批量录入(&L)"), &TFjpchoose::SpeedButton12Click);
    button(SpeedButton17, "SpeedButton17", QStringLiteral("显示库存(&K)"), &TFjpchoose::SpeedButton17Click);
    button(SpeedButton19, "SpeedButton19", QStringLiteral("显示合计(&H)"), &TFjpchoose::SpeedButton19Click);
    button(SpeedButton21, "SpeedButton21", QStringLiteral("补货(&B)"), &TFjpchoose::SpeedButton21Click);
    button(SpeedButton8, "SpeedButton8", QStringLiteral("打印(&P)"), &TFjpchoose::SpeedButton8Click);
    button(SpeedButton5, "SpeedButton5", QStringLiteral("取消(&C)"), &TFjpchoose::SpeedButton5Click);
    row->addStretch();
  }
  outer->addWidget(Panel2);
}

// The attribute, category and head pickers, the date button and the grid's double click.
void TFjpchoose::connectPickers() {
  for (QToolButton* b : {SpeedButton1, SpeedButton3, SpeedButton2, SpeedButton18, SpeedButton10, SpeedButton9}) {
    // The numbers of button and box differ (SpeedButton18 serves Edit17, SpeedButton10 serves
    // Edit5), so the pairs are listed. The box is then searched by object name, also inside the
    // panels; renaming a widget means changing this table too.
    static const QHash<QString, QString> boxOf{{"SpeedButton1", "Edit1"},  {"SpeedButton3", "Edit3"},  {"SpeedButton2", "Edit2"},
                                               {"SpeedButton18", "Edit17"}, {"SpeedButton10", "Edit5"}, {"SpeedButton9", "Edit4"}};
    QLineEdit* box = findChild<QLineEdit*>(boxOf.value(b->objectName()));
    connect(b, &QToolButton::clicked, this, [this, box] { pickAttribute(box); });
  }
  connect(SpeedButton20, &QToolButton::clicked, this, [this] { pickCategory(); });
  connect(SpeedButton13, &QToolButton::clicked, this, [this] { pickHeader(Edit8); });
  connect(SpeedButton14, &QToolButton::clicked, this, [this] { pickHeader(Edit10); });
  connect(SpeedButton15, &QToolButton::clicked, this, [this] { pickHeader(Edit11); });
  connect(SpeedButton16, &QToolButton::clicked, this, [this] { pickHeader(Edit13); });
  connect(DateTimePicker1, &client::DateButton::dateChanged, this, [this](const QDate& d) {
    Edit6->setText(d.toString(QStringLiteral("yyyy-MM-dd")));
    Edit6->setFocus();
  });
  connect(StringGrid1, &QAbstractItemView::doubleClicked, this, &TFjpchoose::StringGrid1DblClick);
}

TFjpchoose::~TFjpchoose() = default;

// FormShow runs on the first showing only and before the base class shows the window, so size,
// texts and grid are ready when it appears. Showing the dialog again keeps what was entered.
void TFjpchoose::setVisible(bool visible) {
  if (visible && !shown_) {
    shown_ = true;
    FormShow();
  }
  QDialog::setVisible(visible);
}

void TFjpchoose::FormShow() {
  shown_ = true;
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
  resize(screen.width() - 6, screen.height() - 50);
  move(screen.x(), screen.y());

  // Without header values the head and footer panels are hidden and their boxes stay empty. An
  // empty Edit11 in turn makes the stock and restocking queries work across all stores, unless
  // stocktaking names a store.
  if (!HeaderValues.isEmpty()) {
    if (BatchMode == kPurchase) {
      Label13->setText(QStringLiteral("付款帐户"));
      Label15->setText(QStringLiteral("实付金额"));
    } else if (BatchMode == kWholesale) {
      Label13->setText(QStringLiteral("收款帐户"));
      Label15->setText(QStringLiteral("实收金额"));
    }
    const QString workDate = client::sessionWorkDate();
    // An unreadable work date leaves the button's own date. The call comes before the boxes are
    // filled, so the "rq" value has the last word in Edit6 even if setting the date emits
    // dateChanged.
    if (const QDate d = QDate::fromString(workDate, QStringLiteral("yyyy-MM-dd")); d.isValid()) DateTimePicker1->setDate(d);
    const QList<std::pair<QString, QLineEdit*>> keys{{"rq", Edit6},   {"djbh", Edit7}, {"ksqm", Edit8},  {"lxdh", Edit9},
                                                     {"jsr", Edit10}, {"fdck", Edit11}, {"sm", Edit12},  {"sfzh", Edit13},
                                                     {"cjje", Edit14}, {"sfje", Edit15}};
    for (const auto& [key, e] : keys) e->setText(header(key));
  } else {
    Panel1->hide();
    Panel4->hide();
  }
  QString caption = windowTitle();
  if (BatchMode == kStocktaking) {
    caption = kStocktaking;
    if (!StoreName.isEmpty()) caption += QLatin1Char('(') + StoreName + QLatin1Char(')');
    SpeedButton21->setEnabled(false);
  }
  caption += kHint;
  // Opening stock replaces the whole caption, including the general hint just added, because its
  // cells need the form quantity*cost price.
  if (BatchMode == kOpening) {
    caption = kOpening + kOpeningHint;
    SpeedButton17->hide();
  }
  setWindowTitle(caption);
  buildGrid();
  for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit16, Edit17}) e->clear();
  // Has to follow buildGrid, because it makes cell (1, 1) current and that cell must exist. It
  // also makes single entry the starting mode.
  SpeedButton11Click();
}

// Gives a goods record's power in the key form that SpeedButton4Click writes into CellValues:
// whole quarters of sphere and cylinder. "1.25" and "0.50" become 5 and 2, so "5*2". Fractions of
// a quarter are cut off towards zero, a sign is kept, and text that is no number counts as 0.
QString TFjpchoose::PowerKey(const QString& qgd, const QString& sgd) {
  auto quarters = [](const QString& power) { return QString::number(qint64(std::trunc(db::parseNumber(power.trimmed()).value_or(0) / 0.25))); };
  return quarters(qgd) + QLatin1Char('*') + quarters(sgd);
}

// HeaderValues holds "key=value" entries. The first entry with the key wins, and everything after
// its first "=" is the value, which may itself contain "=". A missing key gives an empty text.
QString TFjpchoose::header(const QString& key) const {
  const QString prefix = key + QLatin1Char('=');
  for (const QString& v : HeaderValues)
    if (v.startsWith(prefix)) return v.mid(prefix.size());
  return {};
}

void TFjpchoose::buildGrid() {
  widgets::StringGrid* g = StringGrid1;
  g->setColCount(kCols);
  g->setRowCount(kRows);
  g->setFixedCols(1);
  for (int c = 0; c < kCols; ++c) {
    g->setColWidth(c, 47);
    // Column 0 stays read-only because its texts are data: the lookup and the sign change both
    // read the powers back from the headers.
    g->setColumnEditable(c, c > 0);
  }
  g->setDefaultRowHeight(17);
  g->setCell(0, 0, QStringLiteral("屈/散"));
  g->setCell(kTotalCol, 0, kTotal);
  g->setCell(0, kTotalRow, kTotal);
  // Grid row r stands for quarter index r - 1, and columns follow the same rule. Row 1 is "-0.00"
  // and row 6 is (6 - 1) × 0.25, "-1.25". CellValues and placeByPower rely on this shift of one.
  for (int r = 1; r <= kLastSphereRow; ++r) g->setCell(0, r, headerOf(r - 1));
  for (int c = 1; c <= kLastCylinderCol; ++c) g->setCell(c, 0, headerOf(c - 1));
}

// The caption of the checked button is itself the value: productWhere compares it with goods.jplx,
// and RadioButton1Click takes its first character as the sphere sign and its third as the cylinder
// sign. Rewording a caption therefore changes the query.
QString TFjpchoose::SignPair() const {
  for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
    if (b->isChecked()) return b->text();
  return RadioButton2->text();
}

// Swaps the first character of each power header and leaves the cells alone. With "+/-" the row
// header "-1.25" becomes "+1.25" while the column headers keep "-". Each header must keep exactly
// one sign character in front, since it is cut off by position.
void TFjpchoose::RadioButton1Click() {
  const QString pair = SignPair();
  for (int r = 1; r <= kLastSphereRow; ++r) StringGrid1->setCell(0, r, pair.at(0) + StringGrid1->cell(0, r).mid(1));
  for (int c = 1; c <= kLastCylinderCol; ++c) StringGrid1->setCell(c, 0, pair.at(2) + StringGrid1->cell(c, 0).mid(1));
}

// Empties the total row and column as well, but no header. The stock and restocking displays call
// it before their query, so typed quantities are gone even when that query fails.
void TFjpchoose::clearCells() {
  for (int r = 1; r <= kTotalRow; ++r)
    for (int c = 1; c <= kTotalCol; ++c) StringGrid1->setCell(c, r, QString());
}

void TFjpchoose::SpeedButton7Click() { clearCells(); }

void TFjpchoose::SpeedButton5Click() { reject(); }

void TFjpchoose::selectCell(int col, int row) {
  StringGrid1->clearSelection();
  StringGrid1->setCurrent(col, row);
  StringGrid1->setFocus();
}

// Answers the bounding rectangle of the selected cells in grid coordinates, or the current cell
// when nothing is selected. Model rows do not count the header row, hence the + 1; model columns
// do count column 0. Model rows 2 to 4 in columns 3 to 5 give left 3, top 3, right 5, bottom 5.
// Both corners belong to a QRect built from two points, so its width is 3 and that of a single
// cell is 1.
QRect TFjpchoose::Selection() const {
  const QModelIndexList picked = StringGrid1->selectionModel() ? StringGrid1->selectionModel()->selectedIndexes() : QModelIndexList();
  if (picked.isEmpty()) return QRect(QPoint(StringGrid1->col(), StringGrid1->row()), QPoint(StringGrid1->col(), StringGrid1->row()));
  int left = kCols, right = 0, top = kRows, bottom = 0;
  for (const QModelIndex& i : picked) {
    left = std::min(left, i.column());
    right = std::max(right, i.column());
    top = std::min(top, i.row() + 1);
    bottom = std::max(bottom, i.row() + 1);
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Single entry: typing edits the current cell, Enter goes down a row.
void TFjpchoose::SpeedButton11Click() {
  // Read by eventFilter: in this mode Enter in the grid moves down a row instead of asking for
  // quantity and price.
  batch_ = false;
  StringGrid1->setEditing(true);
  // Typing (or F2) edits; a double click is kept for 数量\价格.
  StringGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setCurrent(1, 1);
  StringGrid1->setFocus();
}

// Batch entry: ranges are selected and Enter fills them.
void TFjpchoose::SpeedButton12Click() {
  batch_ = true;
  // Moving the focus away closes an open editor (committing what was typed).
  SpeedButton12->setFocus();
  StringGrid1->setEditing(false);
  // Contiguous selection keeps the marked cells one rectangle, so the rectangle from Selection
  // covers no cell the user left out.
  StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid1->setFocus();
}

void TFjpchoose::StringGrid1DblClick() { SpeedButton6Click(); }

// Asks for a quantity and a price and applies them to each cell of the selection. It serves the
// button, a double click and Enter in batch mode alike.
void TFjpchoose::SpeedButton6Click() {
  QStringList results;
  {
    TFdialog d(this);
    d.DialogKind = QStringLiteral("镜片数量价格录入");
    d.exec();
    // Copied out because the dialog is destroyed at the end of this block, before the grid is
    // changed.
    results = d.Results;
  }
  // A cancelled dialog leaves Results empty; the code below needs the quantity at 0 and the price
  // at 1.
  if (results.size() < 2) return;
  const QString quantity = results.at(0), price = results.at(1);
  // A selection may begin in column 0, so the loops start at 1 at the earliest and the sphere
  // headers cannot be overwritten.
  const QRect s = Selection();
  for (int r = std::max(1, s.top()); r <= std::min(kTotalRow, s.bottom()); ++r)
    for (int c = std::max(1, s.left()); c <= std::min(kTotalCol, s.right()); ++c) {
      // Quantity 3 and price 120 give "3*120" whatever the cell held. A price alone keeps the part
      // before "*", so "3*100" becomes "3*120", and an empty cell stays empty. A quantity alone
      // replaces the whole cell, including a price in it.
      const QString cell = StringGrid1->cell(c, r);
      if (!price.isEmpty() && !quantity.isEmpty())
        StringGrid1->setCell(c, r, quantity + QLatin1Char('*') + price);
      else if (!price.isEmpty())
        StringGrid1->setCell(c, r, cell.isEmpty() ? QString() : cell.section(QLatin1Char('*'), 0, 0) + QLatin1Char('*') + price);
      else
        StringGrid1->setCell(c, r, quantity);
    }
}

// Recomputes the deal amount when Edit14 gets the focus, replacing what stood there. Cells "3*120"
// and "2*95" give 360 + 190 = 550. If either part of a pair is no number, that cell is selected
// and Edit14 keeps its old text.
void TFjpchoose::Edit14Enter() {
  double sum = 0;
  for (int r = 1; r <= kTotalRow; ++r)
    for (int c = 1; c <= kTotalCol; ++c) {
      const QStringList parts = StringGrid1->cell(c, r).split(QLatin1Char('*'));
      // Only cells with exactly one "*" carry a price. This also passes over the plain quantities
      // that SpeedButton19Click writes into the total row and column, so these are not added a
      // second time.
      if (parts.size() != 2) continue;
      const auto a = db::parseNumber(parts.at(0)), b = db::parseNumber(parts.at(1));
      if (!a || !b) {
        selectCell(c, r);
        ui::information(QStringLiteral("数量和价格请输入数字。"), this);
        return;
      }
      sum += *a * *b;
    }
  Edit14->setText(db::formatReadable(sum));
}

// Checks the entries, collects them, then looks up the goods. Each failed check returns with the
// dialog open and the grid as it was; the results are handed over only after the query has found
// goods.
void TFjpchoose::SpeedButton4Click() {
  if ((BatchMode == kStocktaking || BatchMode == kOpening) && Edit1->text().isEmpty()) {
    ui::information(QStringLiteral("请选择品名。"), this);
    return;
  }
  // Looks at the power cells alone: filled totals or displayed stock do not count as an entry.
  bool any = false;
  for (int r = 1; r <= kLastSphereRow && !any; ++r)
    for (int c = 1; c <= kLastCylinderCol && !any; ++c) {
      const QString t = StringGrid1->cell(c, r);
      any = !t.isEmpty() && !isStock(t);
    }
  if (!any) {
    ui::information(QStringLiteral("请录入镜片的数量和单价。"), this);
    return;
  }
  // An earlier attempt may have stopped after adding some cells, so the list starts empty each
  // time.
  CellValues.clear();
  QJsonArray powers;
  for (int r = 1; r <= kLastSphereRow; ++r)
    for (int c = 1; c <= kLastCylinderCol; ++c) {
      const QString t = StringGrid1->cell(c, r);
      if (t.isEmpty() || isStock(t)) continue;
      // A stocktaking cell must be a plain number, so "5*80" is refused here. Outside stocktaking
      // and opening stock the text is passed on as typed.
      if (BatchMode == kStocktaking && !db::parseNumber(t)) {
        selectCell(c, r);
        ui::information(kNumber, this);
        return;
      }
      if (BatchMode == kOpening) {
        // Opening stock needs exactly one "*" with a number on each side, such as "10*85".
        const QStringList parts = t.split(QLatin1Char('*'));
        if (parts.size() != 2) {
          ui::information(QStringLiteral("请输入镜片的期初库存和期初成本单价，格式为：数量*成本单价。"), this);
          return;
        }
        if (!db::parseNumber(parts.at(0)) || !db::parseNumber(parts.at(1))) {
          selectCell(c, r);
          ui::information(kNumber, this);
          return;
        }
      }
      // Row 6, column 3 with "2*120" becomes "5*2=2*120": quarter indexes before "=", the typed
      // text after it. The typed text is inserted last, so a "%1" inside it would not be taken for
      // a placeholder.
      CellValues << QStringLiteral("%1*%2=%3").arg(r - 1).arg(c - 1).arg(t);
      // The same cell adds "1.25*0.50", the header texts without their signs. The signs are not
      // lost, because productWhere asks for them through jplx. The comparison with qgd and sgd is
      // one of text, so the two decimals matter.
      powers.append(QString(StringGrid1->cell(0, r).mid(1) + QLatin1Char('*') + StringGrid1->cell(c, 0).mid(1)));
    }
  // The filled powers go in as one bound list, so a full grid is one statement of fixed size.
  QVariantList params;
  QString sql = QStringLiteral("select * from goods where ") + productWhere(params) +
                QStringLiteral(" and qgd || '*' || sgd in (select value from json_each(?)) order by number");
  // Bound after the values that productWhere appended, because its placeholder is the last one in
  // the statement.
  params << QString::fromUtf8(QJsonDocument(powers).toJson(QJsonDocument::Compact));
  transport::ClientDataset found;
  if (!client::guarded([&] { found.open(client::connection(), 1, sql, params); })) return;
  // One matching record is enough to go on. Filled powers without a goods record are then present
  // in CellValues but have no row in ResultSet.
  if (found.rowCount() == 0) {
    ui::information(QStringLiteral("对不起，您所选择的镜片尚未录入，请重新选择。"), this);
    return;
  }
  ResultSet = found;
  Confirmed = true;
  accept();
}

// Returns the condition text and appends its values to params in the order of the placeholders.
// With only Edit1 and Edit3 filled, it asks for jplx, pm and zsl and appends three values. Empty
// boxes set no condition, and filled ones must match exactly, unlike the pickers, which search for
// contained text. The caller's statement has to name the table goods, and its own parameters must
// be added before or after this call just as their placeholders stand.
QString TFjpchoose::productWhere(QVariantList& params) const {
  QString sql = QStringLiteral("goods.jplx = ?");
  params << SignPair();
  const QList<std::pair<QLineEdit*, const char*>> boxes{{Edit1, "pm"},  {Edit2, "mcqk"}, {Edit3, "zsl"},  {Edit4, "hsl"},
                                                        {Edit5, "hd"},  {Edit16, "class"}, {Edit17, "xjg"}};
  for (const auto& [box, column] : boxes) {
    if (box->text().isEmpty()) continue;
    sql += QStringLiteral(" and goods.%1 = ?").arg(QLatin1String(column));
    params << box->text();
  }
  return sql;
}

// Writes a value into the cell of a power, ignoring the power's sign. -1.25 / 0.25 = -5 gives
// index 5 and so row 6; 1.30 gives 5.2, no whole quarter, and so index 0 in row 1; 35.00 gives
// 140, limited to 120. Several records can thus meet in one cell: with keepFilled the first text
// stays, otherwise the last one wins.
void TFjpchoose::placeByPower(const QString& qgd, const QString& sgd, const QString& value, bool keepFilled) {
  // The index of a magnitude: whole quarters, 0 when it is not a whole number of them.
  auto indexOf = [](double v, int top) {
    const double q = v / 0.25;
    const int i = q == std::floor(q) ? int(std::abs(q)) : 0;
    return std::min(i, top);
  };
  int sphere = 0, cylinder = 0;
  const auto s = db::parseNumber(qgd);
  if (s) sphere = indexOf(*s, kMaxSphere);
  const auto c = s ? db::parseNumber(sgd) : std::nullopt;
  if (c) cylinder = indexOf(*c, kMaxCylinder);
  const int col = cylinder + 1, row = sphere + 1;
  // The cylinder is read only when the sphere was a number. Without a readable power the value is
  // not shown, and the cell reached so far is emptied.
  if (!s || !c) {
    StringGrid1->setCell(col, row, QString());
    return;
  }
  if (keepFilled && !StringGrid1->cell(col, row).isEmpty()) return;
  StringGrid1->setCell(col, row, value);
}

// Shows the stock summed by power, so different goods that share a power and match the boxes
// appear as one figure.
void TFjpchoose::SpeedButton17Click() {
  clearCells();
  QVariantList params;
  QString sql = QStringLiteral(
                    "select goods.qgd, goods.sgd, sum(storegoods.kcnumber) from storegoods join goods on goods.id = "
                    "storegoods.goodsid join store on store.id = storegoods.storeid where ") +
                productWhere(params);
  // In stocktaking the opener's store comes before the box. With neither, no store condition is
  // added, and stocks of 3 and 4 in two stores show as 7.
  const QString store = BatchMode == kStocktaking && !StoreName.isEmpty() ? StoreName : Edit11->text();
  if (!store.isEmpty()) {
    sql += QStringLiteral(" and store.name = ?");
    params << store;
  }
  sql += QStringLiteral(" group by goods.qgd, goods.sgd");
  transport::ClientDataset stock;
  if (!client::guarded([&] { stock.open(client::connection(), 1, sql, params); })) return;
  for (int i = 0; i < stock.rowCount(); ++i) {
    // A sum of zero leaves the cell blank. Other sums carry kStockMark in front, and the user
    // turns such a figure into an entry by deleting the mark, as the caption hint says.
    const double n = db::parseNumber(db::valueText(stock.value(i, 2))).value_or(0);
    placeByPower(db::valueText(stock.value(i, 0)), db::valueText(stock.value(i, 1)), n == 0 ? QString() : kStockMark + db::formatReadable(n),
                 false);
  }
}

// Fills the totals once per click; later changes to cells do not update them. Only the part before
// "*" counts, so "3*120" adds 3, while stock figures and unreadable text add 0.
void TFjpchoose::SpeedButton19Click() {
  auto quantity = [this](int c, int r) {
    const QString t = StringGrid1->cell(c, r);
    if (t.isEmpty() || isStock(t)) return 0.0;
    return db::parseNumber(t.section(QLatin1Char('*'), 0, 0)).value_or(0);
  };
  for (int r = 1; r <= kLastSphereRow; ++r) {
    double sum = 0;
    for (int c = 1; c <= kLastCylinderCol; ++c) sum += quantity(c, r);
    StringGrid1->setCell(kTotalCol, r, db::formatReadable(sum));
  }
  double all = 0;
  for (int c = 1; c <= kLastCylinderCol; ++c) {
    double sum = 0;
    for (int r = 1; r <= kLastSphereRow; ++r) sum += quantity(c, r);
    StringGrid1->setCell(c, kTotalRow, db::formatReadable(sum));
    // The grand total is built from the column sums alone; adding the row sums as well would count
    // each quantity twice.
    all += sum;
  }
  StringGrid1->setCell(kTotalCol, kTotalRow, db::formatReadable(all));
}

// Proposes quantities that bring goods below their lower limit up to the upper limit. The figures
// carry no stock mark, so they count as entries and can be confirmed directly.
void TFjpchoose::SpeedButton21Click() {
  clearCells();
  QVariantList params;
  QString sql;
  if (!Edit11->text().isEmpty()) {
    sql = QStringLiteral(
              "select goods.qgd, goods.sgd, storegoods.uplimit - storegoods.kcnumber from storegoods join goods on goods.id = "
              "storegoods.goodsid join store on store.id = storegoods.storeid where store.name = ? and ");
    // Added before productWhere runs, because the store's placeholder stands ahead of its
    // conditions in this statement.
    params << Edit11->text();
    // With a store, that store's own limits apply to each stock record: lower limit 5, upper limit
    // 20 and stock 3 propose 20 - 3 = 17.
    sql += productWhere(params) +
           QStringLiteral(" and storegoods.downlimit is not null and storegoods.downlimit > storegoods.kcnumber");
  } else {
    // Without a store, the limits of the goods apply to the stock of all stores together. Each
    // joined row repeats the goods' lower limit, so its sum is divided by the row count: 5 + 5
    // over two stores gives 5 again. Stocks of 2 and 1 are then below 5, and an upper limit of 20
    // proposes 17.
    sql = QStringLiteral(
              "select goods.qgd, goods.sgd, goods.uplimit - sum(storegoods.kcnumber) from goods join storegoods on "
              "storegoods.goodsid = goods.id where ") +
          productWhere(params) +
          QStringLiteral(
              " and goods.downlimit is not null group by goods.qgd, goods.sgd, goods.downlimit, goods.uplimit"
              " having sum(storegoods.kcnumber) < sum(goods.downlimit) / count(*)");
  }
  transport::ClientDataset restock;
  if (!client::guarded([&] { restock.open(client::connection(), 1, sql, params); })) return;
  for (int i = 0; i < restock.rowCount(); ++i) {
    const double n = db::parseNumber(db::valueText(restock.value(i, 2))).value_or(0);
    // Several goods can share a power here, since the rows are not summed by power alone; the
    // first figure placed in a cell is kept.
    placeByPower(db::valueText(restock.value(i, 0)), db::valueText(restock.value(i, 1)), n == 0 ? QString() : db::formatReadable(n),
                 true);
  }
}

void TFjpchoose::pickAttribute(QLineEdit* box) {
  const QString lens = QStringLiteral("class like '/镜片%'");
  const QString contact = QStringLiteral("class like '/隐形眼镜%'");
  // One row per attribute box. Lens attributes are searched among lenses and hd and hsl among
  // contact lenses, so the latter two ignore the lens-only boxes. The "or" in the first row needs
  // its brackets, as the conditions appended with "and" would otherwise bind to its second half
  // alone.
  const QList<AttributePicker> pickers{
      {QStringLiteral("品名选择"), QStringLiteral("(") + lens + QStringLiteral(" or ") + contact + QStringLiteral(") and coalesce(pm, '') <> ''"),
       {Edit1}, QStringLiteral("pm"), Edit3},
      {QStringLiteral("折射率选择"), lens + QStringLiteral(" and coalesce(zsl, '') <> ''"), {Edit1, Edit3, Edit16}, QStringLiteral("zsl"), Edit2},
      {QStringLiteral("膜层情况选择"), lens + QStringLiteral(" and coalesce(mcqk, '') <> ''"), {Edit1, Edit3, Edit2, Edit16},
       QStringLiteral("mcqk"), Edit17},
      {QStringLiteral("下加光选择"), lens + QStringLiteral(" and coalesce(xjg, '') <> ''"), {Edit1, Edit3, Edit2, Edit17, Edit16},
       QStringLiteral("xjg"), Edit5},
      {QStringLiteral("弧度选择"), contact + QStringLiteral(" and coalesce(hd, '') <> ''"), {Edit1, Edit5, Edit16}, QStringLiteral("hd"), Edit4},
      {QStringLiteral("含水量选择"), contact + QStringLiteral(" and coalesce(hsl, '') <> ''"), {Edit1, Edit4, Edit16}, QStringLiteral("hsl"),
       Edit16}};
  // Must list the boxes in the same order as the rows above, since the position found here selects
  // the row. A box that is not in the list has no row, so callers may pass only these six.
  const QList<QLineEdit*> order{Edit1, Edit3, Edit2, Edit17, Edit5, Edit4};
  const AttributePicker& p = pickers.at(order.indexOf(box));
  auto columnOf = [this](QLineEdit* e) {
    if (e == Edit1) return QStringLiteral("pm");
    if (e == Edit3) return QStringLiteral("zsl");
    if (e == Edit2) return QStringLiteral("mcqk");
    if (e == Edit17) return QStringLiteral("xjg");
    if (e == Edit5) return QStringLiteral("hd");
    if (e == Edit4) return QStringLiteral("hsl");
    return QStringLiteral("class");
  };
  QString condition = p.fixed;
  for (QLineEdit* e : p.filters)
    if (!e->text().isEmpty()) condition += QStringLiteral(" and ") + containsText(columnOf(e), e->text());
  // The shared reference is put back once the window on the stack is gone, also when guarded
  // reports a failure, so it cannot be left pointing at that window.
  TFchoose* const kept = Fchoose;
  client::guarded([&] {
    TFchoose window(this);
    window.ChooseKind = p.kind;
    window.ChooseParam = condition;
    window.setWindowTitle(p.kind);
    window.exec();
    // Closing the picker without a choice keeps the text typed in the box.
    if (window.Chosen) box->setText(window.ResultSet.text(0, p.column));
  });
  Fchoose = kept;
}

void TFjpchoose::pickCategory() {
  TFcchoose window(this);
  window.CategoryKind = QStringLiteral("商品类别");
  // The window is created outside the guarded call because its choice is read afterwards.
  client::guarded([&] { window.exec(); });
  Edit16->setFocus();
  if (window.Chosen) Edit16->setText(window.CategoryPath);
}

void TFjpchoose::pickHeader(QLineEdit* box) {
  QString kind, condition;
  if (box == Edit8) {
    kind = QStringLiteral("批发客户选择");
    if (!box->text().isEmpty()) condition = containsText(QStringLiteral("name"), box->text());
  } else if (box == Edit10) {
    kind = QStringLiteral("员工选择");
    if (!box->text().isEmpty()) condition = containsText(QStringLiteral("name"), box->text());
  } else if (box == Edit11) {
    // The store list is always complete; text in Edit11 does not narrow it as it does for partner
    // and handler.
    kind = QStringLiteral("分店仓库选择");
  } else {
    // Takes every remaining box, at present Edit13: bank deposit accounts and the cash account. A
    // further head box needs its own branch before this one.
    kind = QStringLiteral("科目选择");
    condition = QStringLiteral("class like '%/资产类/银行存款%' or name='现金'");
  }
  client::guarded([&] {
    TFchoose window(this);
    window.ChooseKind = kind;
    window.ChooseParam = condition;
    window.setWindowTitle(kind);
    window.exec();
    if (!window.Chosen) return;
    box->setText(window.ResultSet.text(0, QStringLiteral("name")));
    if (box == Edit8) {
      // The phone, or else the mobile, as the envelopes take them.
      const QString phone = window.ResultSet.text(0, QStringLiteral("lxphone")).trimmed();
      // A phone of blanks alone counts as missing. Edit9 is overwritten with each chosen partner,
      // so a number typed for another one does not stay.
      Edit9->setText(phone.isEmpty() ? window.ResultSet.text(0, QStringLiteral("bp")).trimmed() : phone);
    }
  });
}

// Handles Enter for the grid and the edits. Returning true consumes the key, so neither the widget
// nor the dialog acts on it as well; other keys take the normal path.
bool TFjpchoose::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on afterwards, because the edit still needs it to take the focus.
  if (event->type() == QEvent::FocusIn && watched == Edit14) Edit14Enter();
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return QDialog::eventFilter(watched, event);
  if (watched == StringGrid1) {
    if (batch_) {
      SpeedButton6Click();
    } else {
      // Stops at the total row instead of leaving the grid, and a current cell in column 0 moves
      // to column 1.
      const int row = std::min(StringGrid1->row() + 1, kTotalRow);
      StringGrid1->setCurrent(std::max(1, StringGrid1->col()), row);
    }
    return true;
  }
  // The Enter chains of the boxes.
  const QList<QLineEdit*> attributes{Edit1, Edit3, Edit2, Edit17, Edit5, Edit4};
  if (auto* box = qobject_cast<QLineEdit*>(watched); box && attributes.contains(box)) {
    pickAttribute(box);
    // Runs parallel to the list of attribute boxes: Enter in Edit1 leads to Edit3, and Enter in
    // Edit4 to Edit16. The focus moves on even when the picker was cancelled.
    const QList<QWidget*> next{Edit3, Edit2, Edit17, Edit5, Edit4, Edit16};
    next.at(attributes.indexOf(box))->setFocus();
    return true;
  }
  if (watched == Edit16) {
    pickCategory();
    RadioButton1->setFocus();
    return true;
  }
  const QList<std::pair<QLineEdit*, QWidget*>> plain{{Edit6, Edit7}, {Edit7, Edit8}, {Edit12, Edit1}, {Edit14, Edit15}};
  for (const auto& [from, to] : plain)
    if (watched == from) {
      to->setFocus();
      return true;
    }
  // These boxes open their picker first, and the focus moves only after it has closed.
  const QList<std::pair<QLineEdit*, QWidget*>> picked{{Edit8, Edit9}, {Edit10, Edit11}, {Edit11, Edit12}, {Edit13, Edit14}};
  for (const auto& [from, to] : picked)
    if (watched == from) {
      pickHeader(from);
      to->setFocus();
      return true;
    }
  if (watched == Edit9) {
    focusNextChild();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFjpchoose::SpeedButton8Click() {
  client::guarded([&] { print(); });
}

// Brings the stored layout up to date with the dialog's texts, copies the grid into a data table
// and opens the print window on both.
void TFjpchoose::print() {
  // Purchase and wholesale each have a layout of their own, so settings made for one do not change
  // the other.
  const QString name = BatchMode == kPurchase    ? QStringLiteral("镜片进货订货打印")
                       : BatchMode == kWholesale ? QStringLiteral("镜片批发订货打印")
                                                 : QStringLiteral("镜片批量选择打印");
  db::Connection& printset = printing::sessionStore().layouts();
  printing::LayoutRows L(printset, name);
  const QString cfname = QStringLiteral("cfname"), content = QStringLiteral("content"), ptype = QStringLiteral("ptype"),
                setname = QStringLiteral("setname"), ord = QStringLiteral("ord"), ifp = QStringLiteral("ifp"),
                idstring = QStringLiteral("idstring"), width = QStringLiteral("width");
  // The item rule: an existing item of the part gets the content; a missing one is added.
  auto item = [&](const QString& part, const QString& caption, const QString& key, const QString& value) {
    // Items are found by caption within their part. For an existing item only content and type are
    // written, so its order, width and print flag survive; changing a caption in the code would
    // add a new item beside the old one.
    if (const auto id = L.find(cfname, caption, part))
      L.update(*id, {{content, value}, {ptype, printing::kind::NameValue}});
    else
      L.create({{ord, 1}, {setname, part}, {cfname, caption}, {content, value}, {idstring, key},
                {ptype, printing::kind::NameValue}, {ifp, printing::kTrue}, {width, 50}});
  };

  // Top and bottom items.
  if (!HeaderValues.isEmpty()) {
    const QList<std::tuple<const char*, const char*, QLineEdit*>> top{{"日期", "rq", Edit6},     {"单据编号", "djbh", Edit7},
                                                                      {"客商全名", "ksqm", Edit8}, {"电话", "lxdh", Edit9},
                                                                      {"经手人", "jsr", Edit10},  {"分店仓库", "fdck", Edit11},
                                                                      {"说明", "sm", Edit12}};
    for (const auto& [caption, key, e] : top) item(printing::kTop, QString::fromUtf8(caption), QString::fromUtf8(key), e->text());
  }
  const QList<std::tuple<const char*, const char*, QLineEdit*>> attributes{
      {"品名", "pm", Edit1}, {"膜层情况", "mcqk", Edit2}, {"折射率", "zsl", Edit3}, {"下加光", "xjg", Edit17},
      {"含水量", "hsl", Edit4}, {"弧度", "hd", Edit5},     {"类别", "class", Edit16}};
  for (const auto& [caption, key, e] : attributes) item(printing::kTop, QString::fromUtf8(caption), QString::fromUtf8(key), e->text());
  if (BatchMode == kPurchase) {
    item(printing::kBottom, QStringLiteral("付款帐户"), QStringLiteral("fkzh"), Edit13->text());
    item(printing::kBottom, QStringLiteral("实付金额"), QStringLiteral("sfje"), Edit15->text());
  } else if (BatchMode == kWholesale) {
    item(printing::kBottom, QStringLiteral("收款帐户"), QStringLiteral("skzh"), Edit13->text());
    item(printing::kBottom, QStringLiteral("实收金额"), QStringLiteral("ssje"), Edit15->text());
  }
  if (!HeaderValues.isEmpty()) item(printing::kBottom, QStringLiteral("成交金额"), QStringLiteral("cjje"), Edit14->text());

  const QRect s = Selection();
  // A single cell does not count as a range, so the mere position of the cursor prints all entered
  // rows.
  const bool range = s.width() > 1 || s.height() > 1;
  provideGridColumns(L, s, range);
  db::Connection& tables = printing::sessionStore().tables();
  fillPrintTable(tables, s, range);

  // Footer: the operator, the company's own data, print date and page number.
  item(printing::kTail, QStringLiteral("操作员"), QStringLiteral("操作员"), client::sessionUserName());
  transport::ClientDataset shop;
  shop.open(client::connection(), 1, QStringLiteral("select name, f_value from systemset where mkey=?"), {QStringLiteral("本单位信息")});
  printing::provideShopItems(L, shop, printing::kTail);
  // Created only when absent and never updated here, so stored changes to these two items are
  // kept.
  for (const auto& [kind, o, w] : {std::tuple{printing::kind::PrintDate, 2, 70}, std::tuple{printing::kind::PageNumber, 3, 30}})
    if (!L.find(cfname, kind, printing::kTail))
      L.create({{setname, printing::kTail}, {ord, o}, {cfname, kind}, {idstring, kind}, {ptype, kind}, {ifp, printing::kTrue},
                {width, w}});

  {
    TFprintset window(this);
    window.LayoutName = name;
    window.DataTable = printing::kDataTable;
    window.exec();
  }
  // The window is modal, so the table it prints from is no longer needed once exec has returned.
  printing::dropTable(tables, printing::kDataTable);
}

// The table columns: the grid's headers as captions; a selected range prints its own columns only.
void TFjpchoose::provideGridColumns(printing::LayoutRows& L, const QRect& s, bool range) {
  const QString cfname = QStringLiteral("cfname"), setname = QStringLiteral("setname"), ord = QStringLiteral("ord"),
                ifp = QStringLiteral("ifp"), idstring = QStringLiteral("idstring"), efname = QStringLiteral("efname");
  // Field ABn holds grid column n - 1: AB1 is the sphere header column and AB2 the first cylinder.
  auto field = [](int n) { return QStringLiteral("AB%1").arg(n); };
  for (int n = 1; n <= kTotalCol; ++n) {
    const QString caption = StringGrid1->cell(n - 1, 0);
    // Columns are found by field rather than caption, because the captions change with the chosen
    // signs.
    if (const auto id = L.find(efname, field(n), printing::kTable))
      L.update(*id, {{cfname, caption}, {ord, n}});
    else
      L.create({{ord, n}, {setname, printing::kTable}, {cfname, caption}, {efname, field(n)}, {idstring, field(n)},
                {ifp, printing::kTrue}});
  }
  if (range) {
    // A selection of columns 3 to 5 switches on AB4 to AB6 and the others off. AB1 is then
    // switched on again with order 0, so that the sphere powers lead each printed row.
    for (int n = 1; n <= kCols; ++n)
      if (const auto id = L.find(efname, field(n), printing::kTable))
        L.update(*id, {{ifp, n - 1 >= s.left() && n - 1 <= s.right() ? printing::kTrue : printing::kFalse}});
    if (const auto id = L.find(efname, field(1), printing::kTable)) L.update(*id, {{ord, 0}, {ifp, printing::kTrue}});
  }
}

// The print table: the selected rows, or every row with a quantity entered; stock values left out.
void TFjpchoose::fillPrintTable(db::Connection& tables, const QRect& s, bool range) {
  // Created with kCols columns, the number of cells printRow supplies for each row.
  printing::createDataTable(tables, printing::kDataTable, kCols);
  auto printRow = [&](int r) {
    QStringList cells;
    for (int c = 0; c < kCols; ++c) {
      const QString t = StringGrid1->cell(c, r);
      cells << (isStock(t) ? QString() : t);
    }
    printing::appendDataRow(tables, printing::kDataTable, cells);
  };
  if (range) {
    // A range prints all its rows, including blank ones and the total row if it was selected.
    for (int r = std::max(1, s.top()); r <= s.bottom(); ++r) printRow(r);
  } else {
    // Without a range, the total row is not printed, and rows that are blank or show only stock
    // are passed over.
    for (int r = 1; r <= kLastSphereRow; ++r) {
      bool entered = false;
      for (int c = 1; c <= kTotalCol && !entered; ++c) {
        const QString t = StringGrid1->cell(c, r);
        entered = !t.isEmpty() && !isStock(t);
      }
      if (entered) printRow(r);
    }
  }
}
