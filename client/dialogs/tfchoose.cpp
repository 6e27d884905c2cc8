/*
 * Runs the picker window: it lists the records of one kind, narrowed by a category tree where
 * there is one, and hands the chosen ones back. On the first show ChooseKind decides the columns,
 * the tree, the buttons and the SQL. Category lists are built on baseSql_ and go through runList
 * to FillGrid, while currentSql_ remembers the statement last listed. Kinds with multiple choice
 * collect ids in SelectedIds across lists; the others use the current row. 选中 fetches full records
 * into ResultSet, except for prices, which return the text of a grid cell.
 */
#include "tfchoose.h"
#include "pickercolumns.h"
#include "pickerrecords.h"
#include "sqltext.h"
#include "customerscope.h"

#include "client/session/failures.h"
#include "client/session/connection.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/categorytree.h"
#include "client/widgets/gridtext.h"
#include "client/widgets/speedbutton.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/rights.h"
#include "common/strings.h"
#include "platform/db/database.h"
#include "platform/transport/errors.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <stdexcept>

TFchoose* Fchoose = nullptr;

namespace {

const QString kPriceKind = QStringLiteral("价格选择");
// Read by openRequestedNode and written by SpeedButton4Click: itemindex=4 means the node with
// index 4 in the category tree.
const QString kItemIndex = QStringLiteral("itemindex=");
// StringGrid1DblClick takes any text in the cell for a tick, so an unticked row must hold an empty
// string.
const QString kTick = QStringLiteral("  √");
// FillGrid finds the tick column by this caption, so it must equal the header text in the grid.
const QString kTickHeader = QStringLiteral("选否");
constexpr int kRowNumberWidth = 37;

using dialogs::quoted;

// Appends a WHERE term: " and " when the text already has "where", else " where ".
QString joined(const QString& sql, const QString& term) { return dialogs::whereJoined(sql, term); }

using widgets::speedButton;  // picker buttons leave the focus where it is

}  // namespace

// As pickers can be nested, a new one remembers the current Fchoose, and the destructor puts it
// back.
TFchoose::TFchoose(QWidget* parent) : QDialog(parent), previous_(Fchoose) {
  Fchoose = this;
  setObjectName(QStringLiteral("Fchoose"));
  setWindowTitle(QStringLiteral("选择"));
  // CustomizeWindowHint drops the default title bar hints, so the wanted ones are listed. Changing
  // flags hides a visible window, so this belongs before the first show.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(777, 421);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("Notebook1"));
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(2, 2, 2, 2);
  barLayout->setSpacing(0);
  SpeedButton4 = speedButton(QStringLiteral("SpeedButton4"), QStringLiteral("选中(&O)"), QStyle::SP_DialogApplyButton, this);
  SpeedButton2 = speedButton(QStringLiteral("SpeedButton2"), QStringLiteral("添加(&I)"), QStyle::SP_FileDialogNewFolder, this);
  SpeedButton1 = speedButton(QStringLiteral("SpeedButton1"), QStringLiteral("选(&X)"), QStyle::SP_DialogYesButton, this);
  SpeedButton5 = speedButton(QStringLiteral("SpeedButton5"), QStringLiteral("不选(&U)"), QStyle::SP_DialogNoButton, this);
  SpeedButton8 = speedButton(QStringLiteral("SpeedButton8"), QStringLiteral("查询(&Q)"), QStyle::SP_FileDialogContentsView, this);
  SpeedButton6 = speedButton(QStringLiteral("SpeedButton6"), QStringLiteral("详细资料(&S)"), QStyle::SP_FileDialogInfoView, this);
  SpeedButton7 = speedButton(QStringLiteral("SpeedButton7"), QStringLiteral("库存分布(&F)"), QStyle::SP_FileDialogDetailedView, this);
  SpeedButton9 = speedButton(QStringLiteral("SpeedButton9"), QStringLiteral("全选(&A)"), QStyle::SP_DialogYesToAllButton, this);
  SpeedButton10 = speedButton(QStringLiteral("SpeedButton10"), QStringLiteral("全清(&E)"), QStyle::SP_DialogNoToAllButton, this);
  SpeedButton3 = speedButton(QStringLiteral("SpeedButton3"), QStringLiteral("退出(&C)"), QStyle::SP_DialogCloseButton, this);
  for (QToolButton* b : {SpeedButton4, SpeedButton2, SpeedButton1, SpeedButton5, SpeedButton8, SpeedButton6, SpeedButton7,
                         SpeedButton9, SpeedButton10})
    barLayout->addWidget(b);
  barLayout->addStretch(1);
  barLayout->addWidget(SpeedButton3);
  SpeedButton9->hide();
  SpeedButton10->hide();
  // The record actions are enabled per kind when the window is shown.
  for (QToolButton* b : {SpeedButton2, SpeedButton8, SpeedButton6, SpeedButton7}) b->setEnabled(false);

  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);  // node captions are not edited here
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1 = new widgets::StringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setRowSelect(true);
  StringGrid1->setStyleSheet(QStringLiteral("QTableView { background: white; color: black; }"));
  StringGrid1->setColCount(5);
  StringGrid1->setRowCount(17);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->addWidget(TreeView1);
  Splitter1->addWidget(StringGrid1);
  Splitter1->setChildrenCollapsible(true);
  // Only the grid has a stretch factor, so extra window width goes to the list and not to the
  // tree.
  Splitter1->setStretchFactor(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(Splitter1, 1);

  // These handlers can throw when a query fails, and Qt doesn't support exceptions passing through
  // its event loop, so they run inside guarded.
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton4Click(); }); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton1Click(); }); });
  connect(SpeedButton5, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton5Click(); }); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton2Click(); }); });
  connect(SpeedButton8, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton8Click(); }); });
  connect(SpeedButton6, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton6Click(); }); });
  connect(SpeedButton7, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton7Click(); }); });
  connect(SpeedButton9, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton9Click(); }); });
  connect(SpeedButton10, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton10Click(); }); });
  connect(SpeedButton3, &QToolButton::clicked, this, &TFchoose::SpeedButton3Click);
  // Selecting a node from code fires this signal too, which is how openRequestedNode gets its list
  // loaded.
  connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, [this] { client::guarded([this] { TreeView1Change(); }); });
  connect(StringGrid1, &QAbstractItemView::doubleClicked, this, [this] { client::guarded([this] { StringGrid1DblClick(); }); });
  TreeView1->installEventFilter(this);
  StringGrid1->installEventFilter(this);
}

TFchoose::~TFchoose() {
  // Steps back only if this window is still the current one.
  if (Fchoose == this) Fchoose = previous_;
}

void TFchoose::setVisible(bool visible) {
  if (visible && !shown_) {
    shown_ = true;
    // Kept before FormShow, which can replace the title and adds the hint to it.
    openerCaption_ = windowTitle();
    client::guarded([this] { FormShow(); });
  }
  QDialog::setVisible(visible);
}

void TFchoose::FormShow() {
  applyAccountSettings();
  // The size must be settled first, because the tree's share below is worked out from width().
  placeOnScreen();
  // The record buttons stay off until the kind's definition says which apply.
  SpeedButton5->setEnabled(false);
  SpeedButton1->setEnabled(false);
  SpeedButton7->setEnabled(false);
  // Prices use neither a tree nor a column definition, so this path ends before either is read.
  if (ChooseKind == kPriceKind) {
    showPrices();
    return;
  }

  const QString treeError = loadCategoryTree();
  if (kind().isCustomer()) setWindowTitle(QStringLiteral("往来客商选择"));
  // Emptying StoreId here, ahead of the definition, also keeps the stock column below from being
  // added for a user without the right.
  if (kind().isGoods() && !client::sessionHolds(QStringLiteral("库存查询权限"))) StoreId.clear();
  bool treeHidden = ChooseKind == QStringLiteral("分店仓库选择") || ChooseKind == QStringLiteral("相同客户选择");

  dialogs::PickerColumns::Definition definition = dialogs::PickerColumns::read(ChooseKind);
  tableName_ = definition.table;
  if (kind().isMultiSelect() && !StoreId.isEmpty() && StoreId != QLatin1String("0"))
    dialogs::PickerColumns::addStockColumn(definition, StoreId);
  // The tree takes what the columns leave.
  const int treeWidth = std::max(0, width() - kRowNumberWidth - columns_.layOut(StringGrid1, definition) - 47);
  // 添加, 查询 and 详细资料 follow from the definition's table, so they come after it.
  setKindButtons();
  dialogs::PickerRecords(*this).enableActions();

  // An itemindex request is not SQL, so it must stay out of the WHERE text. It also holds back the
  // first list, since selecting the node runs its own.
  const bool openingNode = ChooseParam.contains(kItemIndex);
  const QString sql = narrowedToScope(definition.sql, openingNode);
  if (!openingNode) runFirstList(sql);
  StringGrid1->setFocus();
  markCategoryNodes();
  if (openingNode) openRequestedNode();

  // No tree where there is nothing to narrow.
  const bool condition = !ChooseParam.isEmpty() && !openingNode;
  if (TreeView1->topLevelItemCount() == 0 || (ChooseKind == QStringLiteral("科目选择") && condition) ||
      ChooseKind == QStringLiteral("应收单据选择") || ChooseKind == QStringLiteral("应付单据选择"))
    treeHidden = true;
  TreeView1->setVisible(!treeHidden);
  Splitter1->setHandleWidth(treeHidden ? 0 : 3);
  // Without the tree the grid takes the full width; the lower bound keeps the grid's share at 1 or
  // more.
  Splitter1->setSizes({treeHidden ? 0 : treeWidth, std::max(1, width() - (treeHidden ? 0 : treeWidth))});

  // The widths are noted once the columns are laid out; FormClose later has the same object keep
  // the resized ones.
  columns_.noteWidths(StringGrid1);
  addKeyboardHint();
  // Raised only now, so that a tree error doesn't cost the user the list, the layout or the
  // caption.
  if (!treeError.isEmpty()) throw std::runtime_error(treeError.toStdString());
}

// Large print and the goods order of the account set.
void TFchoose::applyAccountSettings() {
  const bool large = dialogs::otherSettingHolds(QStringLiteral("操作界面使用大字体"));
  QFont f = font();
  f.setPixelSize(large ? 16 : 12);
  TreeView1->setFont(f);
  StringGrid1->setFont(f);
  StringGrid1->horizontalHeader()->setFont(f);
  StringGrid1->setDefaultRowHeight(large ? 22 : 17);
  // Read once per window; the first list and the category lists both pass it to the kind's order.
  sortBySelections_ = dialogs::otherSettingHolds(QStringLiteral("录单选商品时将商品按被选次数排序"));
}

// Nearly the whole of a small screen, 780 x 560 on a larger one; centred.
void TFchoose::placeOnScreen() {
  // Width and height are judged separately: a 640 x 480 screen gives 636 x 440, placed 2 from the
  // left and 20 from the top. Adding the screen's origin keeps the window on its own monitor when
  // there are several.
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
  const int w = screen.width() >= 800 ? 780 : screen.width() - 4;
  const int h = screen.height() >= 600 ? 560 : screen.height() - 40;
  resize(w, h);
  move(screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2);
}

// Fills the kind's category tree; answers the tree's read error, raised once the window is set up.
QString TFchoose::loadCategoryTree() {
  // Clearing or filling the tree can change the selection, and its signal would run
  // TreeView1Change before baseSql_ is set. The signals must be back on before openRequestedNode,
  // which relies on them.
  TreeView1->blockSignals(true);
  TreeView1->clear();
  TreeView1->blockSignals(false);
  const QString tree = kind().categoryTree();
  if (tree.isEmpty()) return {};
  const transport::OpenResult r =
      client::connection().open(1, QStringLiteral("select f_value from t_blob where f_name=?"), {tree});
  if (r.rows.isEmpty()) return {};
  const widgets::CategoryTreeRead read = widgets::ReadCategoryTree(db::valueText(r.rows.at(0).value(0)));
  TreeView1->blockSignals(true);
  widgets::FillCategoryTree(TreeView1, read.roots);
  TreeView1->blockSignals(false);
  return read.error;
}

// Ticking for goods; editing, deleting and moving for a dictionary; editing and deleting for customers.
void TFchoose::setKindButtons() {
  if (kind().isMultiSelect()) {
    SpeedButton1->setEnabled(true);
    SpeedButton5->setEnabled(true);
    SpeedButton9->show();
    SpeedButton10->show();
  }
  // The same buttons get other actions here. SpeedButton1Click and SpeedButton5Click branch on the
  // same kinds, so a change to these captions has to go with those branches.
  if (kind().isDictionary()) {
    SpeedButton1->setText(QStringLiteral("修改(&E)"));
    SpeedButton5->setText(QStringLiteral("删除(&D)"));
    SpeedButton8->setText(QStringLiteral("上移(&U)"));
    SpeedButton6->setText(QStringLiteral("下移(&N)"));
    for (QToolButton* b : {SpeedButton1, SpeedButton5}) b->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpeedButton8->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    SpeedButton6->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  } else if (kind().isCustomer()) {
    SpeedButton1->setText(QStringLiteral("修改(&E)"));
    SpeedButton5->setText(QStringLiteral("删除(&D)"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpeedButton5->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  }
}

// The user's customer scope (classes that contain one of the user's fragments) makes the base the
// category filter and the searches start from; the opener's condition narrows the first list only.
QString TFchoose::narrowedToScope(QString sql, bool openingNode) {
  const client::Session* session = client::session();
  if (kind().isCustomer() && session)
    if (const QString scope = dialogs::customerScope(session->UserName); !scope.isEmpty()) sql = joined(sql, scope);
  // The place between the two joins matters: set after the second one, baseSql_ would carry the
  // opener's condition into the category lists.
  baseSql_ = sql;
  if (!ChooseParam.isEmpty() && !openingNode) sql = joined(sql, ChooseParam);
  return sql;
}

// The kind's own condition and order; customers, goods and messages wait for a category unless
// the opener gave a condition.
void TFchoose::runFirstList(QString sql) {
  const dialogs::PickerKind picker = kind();
  const QString& k = ChooseKind;
  // The terms for these three document kinds bring their own order by, so picker.order is added
  // only in the last branch. ChooseArg goes into the text itself and not into a parameter, hence
  // the quoting.
  if (k == QStringLiteral("应收单据选择"))
    sql = joined(sql, QStringLiteral("customerid=") + quoted(ChooseArg) +
                          QStringLiteral(" and djtype in ('批发单','零售单','借转销售单') and ifcheck='true' and "
                                         "ifrollback='false' and cjmoney>skje order by rq,id"));
  else if (k == QStringLiteral("应付单据选择"))
    sql = joined(sql, QStringLiteral("customerid=") + quoted(ChooseArg) +
                          QStringLiteral(" and djtype in ('进货单','借进转进货单') and ifcheck='true' and "
                                         "ifrollback='false' and cjmoney>skje order by rq,id"));
  else if (k == QStringLiteral("配镜单据选择"))
    sql = joined(sql, QStringLiteral("djtype='零售单' and ifcheck='false' order by rq,id"));
  else
    sql += picker.order(false, sortBySelections_);
  const bool waitsForCategory = picker.isCustomer() || picker.isGoods() || k == QStringLiteral("短信选择");
  // A goods picker without a condition runs no query until a node is selected, and currentSql_
  // stays as it was; with a condition it lists at once.
  if (!waitsForCategory || !ChooseParam.isEmpty()) runList(sql);
}

// A closed folder on every node, an open one on the selected.
void TFchoose::markCategoryNodes() {
  QIcon nodeIcon;
  nodeIcon.addPixmap(style()->standardPixmap(QStyle::SP_DirClosedIcon), QIcon::Normal);
  nodeIcon.addPixmap(style()->standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Selected);
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) (*it)->setIcon(0, nodeIcon);
}

// The category node the opener asked for by "itemindex=N"; selecting it loads its list.
void TFchoose::openRequestedNode() {
  // For customers and goods the request only holds back the first list; the user then picks the
  // category.
  if (kind().isCustomer() || kind().isGoods() || TreeView1->topLevelItemCount() == 0) return;
  bool ok = false;
  // itemindex=7 gives 7. Text that is no number, or an index beyond the last node, leaves the tree
  // without a selection.
  const int index = ChooseParam.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
  if (!ok || index < 0 || index >= widgets::CategoryNodeCount(TreeView1)) return;
  QTreeWidgetItem* node = widgets::CategoryNodeAt(TreeView1, index);
  // The ancestors are opened first, so that the selected node is in view.
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  TreeView1->setCurrentItem(node);
}

// The caption with the keyboard hint, once.
void TFchoose::addKeyboardHint() {
  QString caption = windowTitle().isEmpty() ? QStringLiteral("选择") : windowTitle();
  if (!caption.endsWith(kHint)) caption += kHint;
  setWindowTitle(caption);
}

void TFchoose::showPrices() {
  TreeView1->hide();
  Splitter1->setHandleWidth(0);
  columns_.layOutPrices(StringGrid1);
  const transport::OpenResult r = client::connection().open(
      1, QStringLiteral("select lsprice,price2,price3,price4 from goods where id=?"), {GoodsId});
  // Empty prices are skipped and the rows close up: 10, empty, 8, empty gives row 1 with 10 and
  // row 2 with 8.
  QStringList prices;
  if (!r.rows.isEmpty())
    for (const QVariant& v : r.rows.at(0))
      if (const QString t = db::valueText(v); !t.isEmpty()) prices << t;
  StringGrid1->setRowCount(prices.size() + 1);
  StringGrid1->clearRow(1);
  for (int i = 0; i < prices.size(); ++i) {
    StringGrid1->setCell(0, i + 1, QString::number(i + 1));
    StringGrid1->setCell(1, i + 1, prices[i]);
  }
  StringGrid1->setCurrent(1, 1);
  StringGrid1->setFocus();
}

void TFchoose::runList(const QString& sql) {
  transport::ClientDataset list;
  list.open(client::connection(), 1, sql);
  // Set only after the query succeeded, so after a failure currentSql_ still matches the list in
  // the grid.
  currentSql_ = sql;
  FillGrid(list);
}

void TFchoose::FillGrid(const transport::ClientDataset& list) {
  // Columns below h hold the hidden fields, column h the row number, and later columns sit one to
  // the right of their field. With h = 1, column 0 is field 0, column 1 the number and column 3
  // field 2.
  const int h = columns_.hidden();
  const int rows = list.rowCount();
  // Row 0 is the header, and one data row is kept even for an empty list; it is cleared below, as
  // it may still hold text from the list before.
  StringGrid1->setRowCount(std::max(rows, 1) + 1);
  for (int r = 1; r <= rows; ++r) {
    const int record = r - 1;
    for (int c = 0; c < h; ++c) StringGrid1->setCell(c, r, db::valueText(list.value(record, c)));
    StringGrid1->setCell(h, r, QString::number(r));
    for (int c = h + 1; c < StringGrid1->colCount(); ++c) {
      const int field = c - 1;
      QString text;
      if (StringGrid1->cell(c, 0) == kTickHeader) {
        // Ticks are redrawn from SelectedIds and not kept in the grid, so they survive a change of
        // category. The id in column 0 is already this record's, because the loop over the hidden
        // columns ran first.
        text = SelectedIds.contains(StringGrid1->cell(0, r)) ? kTick : QString();
      } else if (field < list.columnCount()) {
        text = widgets::gridText(list, record, field);
      }
      StringGrid1->setCell(c, r, text);
    }
  }
  if (rows == 0) StringGrid1->clearRow(1);
  StringGrid1->setCurrent(h + 1, 1);
}

void TFchoose::TreeView1Change() {
  const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
  if (selected.isEmpty()) return;
  const QString path = widgets::CategoryPath(selected.first());
  // Starting from baseSql_ and not currentSql_ makes a new node replace the previous class
  // condition; otherwise the conditions would pile up.
  runList(joined(baseSql_, QStringLiteral("class=") + quoted(path)) + kind().order(true, sortBySelections_));
}

void TFchoose::countChoice(const QString& id, int step) {
  // Best effort: the tick stands whether or not the counter could be written.
  try {
    // coalesce lets a null counter count as 0, where null plus a step would stay null. Only a
    // ServerError is swallowed; other exceptions go on to the caller.
    client::connection().execute(2, QStringLiteral("update goods set xzcs=coalesce(xzcs,0)+? where id=?"), {step, id});
  } catch (const transport::ServerError&) {
  }
}

void TFchoose::tick(int row) {
  const QString id = StringGrid1->cell(0, row);
  // A row already ticked is left alone, or its counter would be stepped twice for an id that is
  // held once.
  if (id.isEmpty() || StringGrid1->cell(0, 1).isEmpty() || SelectedIds.contains(id)) return;
  // The id and the mark are set before the counter call, so an exception there can't lose the
  // tick.
  SelectedIds.append(id);
  StringGrid1->setCell(2, row, kTick);
  countChoice(id, -1);
}

void TFchoose::untick(int row) {
  const QString id = StringGrid1->cell(0, row);
  if (id.isEmpty() || StringGrid1->cell(0, 1).isEmpty()) return;
  // The counter is stepped back only if the id was really held, so 全清 sends no update for rows
  // that had no tick.
  if (SelectedIds.removeAll(id) > 0) countChoice(id, +1);
  StringGrid1->setCell(2, row, QString());
}

void TFchoose::SpeedButton1Click() {
  if (kind().isCustomer() || kind().isDictionary()) return dialogs::PickerRecords(*this).editRecord();
  tick(StringGrid1->row());
}

void TFchoose::SpeedButton5Click() {
  if (kind().isCustomer() || kind().isDictionary()) return dialogs::PickerRecords(*this).deleteRecord();
  untick(StringGrid1->row());
}

void TFchoose::SpeedButton9Click() {
  // Covers the rows of the current list only. Each newly ticked row sends its own update, so a
  // long list means as many statements.
  for (int r = 1; r < StringGrid1->rowCount(); ++r)
    if (!StringGrid1->cell(0, r).isEmpty()) tick(r);
}

void TFchoose::SpeedButton10Click() {
  // Ids ticked under another category are not in this list and stay in SelectedIds.
  for (int r = 1; r < StringGrid1->rowCount(); ++r)
    if (!StringGrid1->cell(0, r).isEmpty()) untick(r);
}

void TFchoose::SpeedButton3Click() { reject(); }

void TFchoose::SpeedButton4Click() {
  const int row = StringGrid1->row();
  // Neither the header nor the blank row of an empty list can be chosen.
  if (row < 1 || StringGrid1->cell(0, row).isEmpty()) return;
  if (ChooseKind == kPriceKind) {
    ChosenPrice = StringGrid1->cell(1, row);
    ChooseParam.clear();
    Chosen = true;
    accept();
    return;
  }
  QString sql;
  QVariantList params;
  const QString attribute = kind().attributeColumn();
  if (kind().isMultiSelect()) {
    // The current row alone is no choice for these kinds: with nothing ticked the window stays
    // open.
    if (SelectedIds.isEmpty()) return;
    QStringList marks;
    // One placeholder goes in per id, with the values in the same order: three ticked ids give id
    // in (?,?,?).
    for (const QString& id : SelectedIds) {
      marks << QStringLiteral("?");
      params << id;
    }
    sql = QStringLiteral("select * from ") + tableName_ + QStringLiteral(" where id in (") + marks.join(QLatin1Char(',')) +
          QStringLiteral(") order by goods.name collate PINYIN");
  } else if (!attribute.isEmpty()) {
    // For a kind with an attribute column the choice is a value, not one id: the result is
    // narrowed to the records of the current list that share the text in column 1 of the row.
    sql = joined(currentSql_, attribute + QLatin1Char('=') + quoted(StringGrid1->cell(1, row)));
  } else {
    sql = QStringLiteral("select * from ") + tableName_ + QStringLiteral(" where id=?");
    params << StringGrid1->cell(0, row);
  }
  transport::ClientDataset result;
  result.open(client::connection(), 1, sql, params);
  if (result.rowCount() == 0) return;  // nothing found: the window stays open
  // Replaced only once rows were found, so a choice that finds nothing leaves the earlier result
  // untouched.
  ResultSet = std::move(result);
  const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
  // The selected node goes out in the form FormShow reads, so an opener that hands the text back
  // can have the same node selected again, for kinds that accept the request.
  ChooseParam = selected.isEmpty() ? QString() : kItemIndex + QString::number(widgets::CategoryNodeIndex(TreeView1, selected.first()));
  Chosen = true;
  accept();
}

void TFchoose::StringGrid1DblClick() {
  // With multiple choice a double click switches the tick and keeps the window open; for other
  // kinds it chooses the row and closes.
  if (kind().isMultiSelect()) {
    if (StringGrid1->cell(2, StringGrid1->row()).isEmpty())
      SpeedButton1Click();
    else
      SpeedButton5Click();
    return;
  }
  SpeedButton4Click();
}

bool TFchoose::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // The window sees every key first.
  switch (key->key()) {
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_Left:
      // The arrows act on the whole tree even while the grid has the focus, and they are not
      // consumed, so the focused widget gets them as well.
      TreeView1->collapseAll();
      break;
    case Qt::Key_Right:
      TreeView1->expandAll();
      break;
    default:
      break;
  }
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (watched == TreeView1 && enter) {
    // Enter in the tree chooses nothing; it only moves on to the list.
    StringGrid1->setFocus();
    return true;
  }
  if (watched == StringGrid1) {
    if (enter) {
      client::guarded([this] {
        // SpeedButton4Click works from the ticked ids, so the current goods row is ticked first:
        // Enter on an unticked row takes it together with the earlier ticks. A row already ticked
        // is not changed.
        if (kind().isGoods()) SpeedButton1Click();
        SpeedButton4Click();
      });
      return true;
    }
    if (key->key() == Qt::Key_Space) {
      // Space does what a double click does: it switches the tick or chooses the row, depending on
      // the kind.
      client::guarded([this] { StringGrid1DblClick(); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFchoose::done(int result) {
  // Guarded, so that a failure while keeping the widths doesn't prevent the window from closing.
  client::guarded([this] { FormClose(); });
  QDialog::done(result);
}

void TFchoose::FormClose() {
  // A picker that was not shown has laid out no columns, so it has no widths to keep.
  if (shown_) columns_.keepResizedWidths(StringGrid1, ChooseKind);
}
