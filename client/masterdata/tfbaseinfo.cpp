/*
 * Shows the records of one kind of master data in a grid and lets the user add, change, delete,
 * search and sort them. The kind is the text in WriteName: it selects the layout that names the
 * table and columns, and the helpers at the top turn it into a class condition, a sort order and a
 * search dialog. FormShow builds the statement and the grid from these, and runList and fillRows
 * load the records. Grid column 0 keeps the record id, which the edit and delete handlers read
 * back; after an edit ReloadRow refreshes just that row. BaseSql carries the conditions that a
 * later search or sort must keep. WriteName, ContextArg, PayYear and PayMonth must be set before
 * the window is first shown.
 */
#include "tfbaseinfo.h"

#include "client/dialogs/customerscope.h"
#include "client/session/connection.h"
#include "client/dialogs/sqltext.h"
#include "client/dialogs/tfdialog.h"
#include "client/dialogs/tfset.h"
#include "client/forms/entrylayout.h"
#include "client/masterdata/gridrows.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/gridtext.h"
#include "client/widgets/speedbutton.h"
#include "client/widgets/stringgrid.h"
#include "common/subjects.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Set by the constructor and put back by the destructor, so a list opened on top of another one
// hands the pointer back when it is destroyed.
TFbaseinfo* Fbaseinfo = nullptr;
std::optional<QSize> TFbaseinfo::ScreenSize;

namespace {

using dialogs::quoted;
using dialogs::whereJoined;

// These texts are keys as well as labels: WriteName is compared with them, and it also names the
// layout and the wname rows in the writeset database. Their last two characters are cut off to
// build captions and customer classes, so a new kind has to end in 录入 as well.
const QString kRetail = QStringLiteral("零售客户录入");
const QString kWholesale = QStringLiteral("批发客户录入");
const QString kSupplier = QStringLiteral("供货商录入");
const QString kStaff = QStringLiteral("员工录入");
const QString kAllGoods = QStringLiteral("商品录入");
const QString kServices = QStringLiteral("服务项目录入");
const QString kOtherGoods = QStringLiteral("其它商品录入");
const QString kStores = QStringLiteral("分店仓库录入");
const QString kSubjects = QStringLiteral("科目录入");
const QString kPrepaid = QStringLiteral("待摊费用录入");
const QString kCases = QStringLiteral("客户病历录入");
const QString kNotes = QStringLiteral("客户备注录入");
const QString kMessages = QStringLiteral("短信录入");
const QString kPay = QStringLiteral("工资录入");

// Used both as the DoType of an entry window and as the mode of ReloadRow, which tests for kAdd
// and treats any other mode as a refresh of the current row.
const QString kAdd = QStringLiteral("添加");
const QString kModify = QStringLiteral("修改");


// Names sort by their pinyin, as shop staff look for them.
const QString kByNumberName = QStringLiteral(" order by number,name collate PINYIN");
const QString kByGoodsNumberName = QStringLiteral(" order by goods.number,goods.name collate PINYIN");

// The leading blanks set the hint apart from the caption it is appended to.
const QString kGoodsHint = QStringLiteral("       【提示：可以按住SHIFT键用鼠标选择多行商品进行批量修改或删除。】");
const QString kAskDelete = QStringLiteral("数据删除后，将不可恢复，是否真的删除？");

bool isCustomerKind(const QString& kind) { return kind == kRetail || kind == kWholesale || kind == kSupplier; }

// The goods kinds of one group, with the root of their class.
const QList<std::pair<QString, QString>>& goodsGroups() {
  // Built on the first call, not at program start, because the list copies kServices, which has to
  // be constructed before it. The returned reference stays valid as long as the program runs.
  static const QList<std::pair<QString, QString>> groups{
      {QStringLiteral("镜片录入"), QStringLiteral("/镜片")},     {QStringLiteral("镜架录入"), QStringLiteral("/镜架")},
      {QStringLiteral("设备录入"), QStringLiteral("/设备")},     {QStringLiteral("隐形眼镜录入"), QStringLiteral("/隐形眼镜")},
      {kServices, QStringLiteral("/服务项目")}};
  return groups;
}

// The subject sub-lists with the total their class lies under.
const QList<std::pair<QString, QString>>& subjectLists() {
  // Built on the first call for the same reason as the goods groups: it copies kPrepaid.
  static const QList<std::pair<QString, QString>> lists{
      {QStringLiteral("银行帐户录入"), QStringLiteral("银行存款合计")}, {QStringLiteral("费用类型录入"), QStringLiteral("费用合计")},
      {QStringLiteral("其它收入录入"), QStringLiteral("其它收入合计")}, {QStringLiteral("固定资产录入"), QStringLiteral("固定资产合计")},
      {kPrepaid, QStringLiteral("待摊费用合计")}};
  return lists;
}

// True for the full subject list and for its sub-lists; both kinds of list show rows of the same
// subject table, so the locks on system subjects apply to both.
bool isSubjectKind(const QString& kind) {
  if (kind == kSubjects) return true;
  for (const auto& [k, total] : subjectLists())
    if (k == kind) return true;
  return false;
}

// The class condition of the kinds listed from a shared table; empty for the others.
QString classTerm(const QString& kind) {
  // The class root is the kind without its last two characters: 零售客户录入 gives class like '/零售客户%'.
  if (isCustomerKind(kind)) return QStringLiteral("class like '/") + kind.chopped(2) + QStringLiteral("%'");
  for (const auto& [k, root] : goodsGroups())
    if (k == kind) return QStringLiteral("class like '") + root + QStringLiteral("%'");
  // The remaining goods are those outside each group, so the terms are negated and joined with
  // and: class not like '/镜片%' and class not like '/镜架%' and so on. A group added to goodsGroups
  // drops out of this list without a change here.
  if (kind == kOtherGoods) {
    QStringList terms;
    for (const auto& [k, root] : goodsGroups()) terms << QStringLiteral("class not like '") + root + QStringLiteral("%'");
    return terms.join(QStringLiteral(" and "));
  }
  // The pattern also starts with a wildcard, unlike the goods and customer patterns, so the total
  // may stand at any level of the class path.
  for (const auto& [k, total] : subjectLists())
    if (k == kind) return QStringLiteral("class like '%") + total + QStringLiteral("%'");
  // Reached by the full goods and subject lists, which show their classes unfiltered, and by
  // staff, cases, notes, messages and pay, which are not divided by class here.
  return {};
}

// The order of the list; search: the order of a search, which names the goods columns bare.
QString orderOf(const QString& kind, bool search) {
  // The subject sub-lists sort like customers and staff; the full subject list is excluded here
  // because it sorts by class within number further down.
  if (isCustomerKind(kind) || kind == kStaff || (isSubjectKind(kind) && kind != kSubjects))
    return kByNumberName;
  if (TFbaseinfo::IsGoodsKind(kind)) return search ? kByNumberName : kByGoodsNumberName;
  if (kind == kSubjects) return QStringLiteral(" order by number,class");
  if (kind == kCases) return QStringLiteral(" order by jcrq");
  if (kind == kNotes) return QStringLiteral(" order by rq desc");
  if (kind == kMessages) return QStringLiteral(" order by number");
  // The pay sheet ends here, so its rows come in whatever order the database returns them.
  return {};
}

// Text that does not parse becomes 0, so a caller that must tell a blank row from a record tests
// the text before converting it. Where the result is written into SQL text, nothing but a number
// can get there.
qint64 idOf(const QString& text) { return db::parseInteger(text).value_or(0); }


}  // namespace

// Services count as goods here because they are one of the goods groups. Code that treats them
// differently, such as the choice of label printing, has to test kServices itself.
bool TFbaseinfo::IsGoodsKind(const QString& kind) {
  if (kind == kAllGoods || kind == kOtherGoods) return true;
  for (const auto& [k, root] : goodsGroups())
    if (k == kind) return true;
  return false;
}

// An empty result means that the kind has no search dialog, and SpeedButton8Click then does
// nothing. This holds for cases, notes and the pay sheet.
QString TFbaseinfo::SearchDialogKind(const QString& kind) {
  if (isCustomerKind(kind)) return QStringLiteral("客商查询");
  if (kind == kStaff) return QStringLiteral("员工查询");
  if (kind == kMessages) return QStringLiteral("短信查询");
  if (isSubjectKind(kind)) return QStringLiteral("科目查询");
  if (IsGoodsKind(kind)) return QStringLiteral("商品查询");
  return {};
}

// The initialiser list saves the global pointer and the reload callback before the body overwrites
// both. The destructor restores them, so nested list windows have to be destroyed in the reverse
// order of their creation.
TFbaseinfo::TFbaseinfo(QWidget* parent)
    : QDialog(parent), previous_(Fbaseinfo), previousReload_(TFwbaseinfo::ReloadRowInList) {
  Fbaseinfo = this;
  // Records saved with 存盘继续 in an entry window opened from here show up at once.
  TFwbaseinfo::ReloadRowInList = [this](qint64 id) { ReloadRow(id, kAdd); };
  setObjectName(QStringLiteral("Fbaseinfo"));
  setWindowTitle(QStringLiteral("基本信息"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(5, 5, 5, 5);
  ListPage = new QWidget(this);
  ListPage->setObjectName(QStringLiteral("list"));
  auto* bar = new QHBoxLayout(ListPage);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(2);
  QWidget* page = ListPage;
  // The lambda captures bar and page by reference. Pointing these two variables at the pay page
  // further down makes the same lambda fill that page, so they must be reassigned before the first
  // pay button is created.
  const auto button = [&](const char* name, const QString& caption, QStyle::StandardPixmap glyph) {
    QToolButton* b = widgets::speedButton(QString::fromLatin1(name), caption, glyph, page);
    bar->addWidget(b);
    return b;
  };
  SpeedButton1 = button("SpeedButton1", QStringLiteral("添加(&I)"), QStyle::SP_FileIcon);
  SpeedButton2 = button("SpeedButton2", QStringLiteral("修改(&E)"), QStyle::SP_FileDialogDetailedView);
  SpeedButton3 = button("SpeedButton3", QStringLiteral("删除(&D)"), QStyle::SP_TrashIcon);
  SpeedButton8 = button("SpeedButton8", QStringLiteral("查询(&Q)"), QStyle::SP_FileDialogContentsView);
  SpeedButton4 = button("SpeedButton4", QStringLiteral("设置(&S)"), QStyle::SP_FileDialogListView);
  SpeedButton5 = button("SpeedButton5", QStringLiteral("打印(&P)"), QStyle::SP_DialogSaveButton);
  SpeedButton7 = button("SpeedButton7", QStringLiteral("打印信封(&X)"), QStyle::SP_FileDialogNewFolder);
  SpeedButton17 = button("SpeedButton17", QStringLiteral("批量修改(&Z)"), QStyle::SP_BrowserReload);
  // The stretch takes up the spare width and so keeps the exit button at the right edge.
  bar->addStretch(1);
  SpeedButton6 = button("SpeedButton6", QStringLiteral("退出(&C)"), QStyle::SP_DialogCloseButton);
  outer->addWidget(ListPage);

  PayPage = new QWidget(this);
  PayPage->setObjectName(QStringLiteral("pay"));
  bar = new QHBoxLayout(PayPage);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(2);
  page = PayPage;
  SpeedButton9 = button("SpeedButton9", QStringLiteral("添加(&I)"), QStyle::SP_FileIcon);
  SpeedButton10 = button("SpeedButton10", QStringLiteral("修改(&E)"), QStyle::SP_FileDialogDetailedView);
  SpeedButton11 = button("SpeedButton11", QStringLiteral("删除(&D)"), QStyle::SP_TrashIcon);
  SpeedButton12 = button("SpeedButton12", QStringLiteral("设置(&S)"), QStyle::SP_FileDialogListView);
  SpeedButton14 = button("SpeedButton14", QStringLiteral("打印工资表(&B)"), QStyle::SP_DialogSaveButton);
  SpeedButton15 = button("SpeedButton15", QStringLiteral("打印工资条(&T)"), QStyle::SP_FileDialogNewFolder);
  bar->addStretch(1);
  SpeedButton13 = button("SpeedButton13", QStringLiteral("退出(&C)"), QStyle::SP_DialogCloseButton);
  outer->addWidget(PayPage);
  // Hidden until FormShow knows the kind and decides which of the two button pages to show.
  PayPage->hide();

  StringGrid1 = new widgets::StringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Lets eventFilter catch the Enter keys before the grid handles them.
  StringGrid1->installEventFilter(this);
  outer->addWidget(StringGrid1, 1);

  SpeedButton17->hide();

  connect(SpeedButton1, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton1Click(); }); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton2Click(); }); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton3Click(); }); });
  connect(SpeedButton8, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton8Click(); }); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton4Click(); }); });
  connect(SpeedButton5, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton5Click(); }); });
  connect(SpeedButton7, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton7Click(); }); });
  connect(SpeedButton17, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton17Click(); }); });
  connect(SpeedButton6, &QToolButton::clicked, this, &QDialog::reject);
  // The pay buttons share one connecting loop. The lambda copies the member pointer, since this
  // array is gone by the time a button is clicked.
  const std::pair<QToolButton*, void (TFbaseinfo::*)()> payButtons[] = {
      {SpeedButton9, &TFbaseinfo::SpeedButton9Click},   {SpeedButton10, &TFbaseinfo::SpeedButton10Click},
      {SpeedButton11, &TFbaseinfo::SpeedButton11Click}, {SpeedButton12, &TFbaseinfo::SpeedButton12Click},
      {SpeedButton14, &TFbaseinfo::SpeedButton14Click}, {SpeedButton15, &TFbaseinfo::SpeedButton15Click}};
  for (const auto& [b, handler] : payButtons)
    connect(b, &QToolButton::clicked, this, [this, handler] { client::guarded([this, handler] { (this->*handler)(); }); });
  connect(SpeedButton13, &QToolButton::clicked, this, &QDialog::reject);
  // A double click does the same as the modify button, including its check for a blank row.
  connect(StringGrid1, &QAbstractItemView::doubleClicked, this,
          [this] { client::guarded([this] { SpeedButton2Click(); }); });
}

// The callback holds a pointer to this window, so it must be replaced before the window is gone.
TFbaseinfo::~TFbaseinfo() {
  TFwbaseinfo::ReloadRowInList = previousReload_;
  Fbaseinfo = previous_;
}

QSize TFbaseinfo::screenSize() const { return masterdata::screenSizeOf(*this, ScreenSize); }

// The setup waits for the first show because it reads WriteName and the other fields that are
// filled in after construction. The flag is set before FormShow runs, so a further show event,
// even one arriving during the setup, does not start it again.
void TFbaseinfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  client::guarded([this] { FormShow(); });
}

void TFbaseinfo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Enter on the grid opens the current record. Returning true stops the key there, so neither the
// grid nor the dialog acts on it as well.
bool TFbaseinfo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      client::guarded([this] { SpeedButton2Click(); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Builds the plain select from the head items in their layout order and sets TableName on the way.
// An item with a lookup contributes the first lookup entry in place of its field name. The items
// id and name of a table t give select id,name from t. The first item has to be the id, because
// fillRows and writeRow store the first column as the key of the row.
QString TFbaseinfo::selectFromLayout() {
  const forms::EntryLayout layout(client::writesetPath(), WriteName);
  TableName = layout.headTable;
  QStringList columns;
  for (const forms::LayoutItem& item : layout.headItems) {
    const QStringList lookup = item.lookup();
    columns << (lookup.isEmpty() ? item.efname : lookup.at(0));
  }
  return QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ") + TableName;
}

// Runs on the first show and again after SpeedButton4Click has saved new settings. Each button
// state therefore has to be set outright and not assumed to be as the constructor left it.
void TFbaseinfo::FormShow() {
  // Large print as the account set says.
  GoodsQuerySql.clear();
  // A missing setting, or a value other than true, leaves the normal font.
  const transport::OpenResult large = client::connection().open(
      1, QStringLiteral("select f_value from systemset where mkey=? and name=?"),
      {QStringLiteral("其它配置"), QStringLiteral("操作界面使用大字体")});
  const bool largeFont = !large.rows.isEmpty() && db::valueText(large.rows.at(0).value(0)) == QLatin1String("true");
  masterdata::setGridFont(*StringGrid1, largeFont);

  // Size, centred.
  masterdata::placeListWindow(*this, screenSize());

  // Caption.
  const bool goods = IsGoodsKind(WriteName);
  // Replaces the last two characters with 信息, so 商品录入 becomes 商品信息. The min keeps chopped within
  // the length of a shorter name, which it requires. The lines below overwrite or extend this for
  // kinds that need another title.
  QString caption = WriteName.chopped(std::min<qsizetype>(2, WriteName.size())) + QStringLiteral("信息");
  if (WriteName == kStaff) caption = QStringLiteral("职员信息");
  if (WriteName == kPay) caption = QStringLiteral("录入【") + PayYear + QStringLiteral("年") + PayMonth + QStringLiteral("月份的工资】");
  // ContextArg has the form id:name. With 15:ABC the caption shows ABC, and the filter on
  // customerid further down takes 15.
  if (WriteName == kNotes) caption += QStringLiteral("   【") + ContextArg.section(QLatin1Char(':'), 1, 1) + QStringLiteral("】");
  if (WriteName == kMessages) caption = QStringLiteral("短信模板");
  if (goods) caption += kGoodsHint;
  setWindowTitle(caption);

  // The kind's own buttons; the pay sheet has a page of its own.
  ListPage->setVisible(WriteName != kPay);
  PayPage->setVisible(WriteName == kPay);
  // Undoes a hide from an earlier run before the branches below choose the button's role.
  // Customers keep the envelope caption and are enabled by the next line; services match none of
  // the branches and so keep a visible but disabled button.
  SpeedButton7->setVisible(true);
  SpeedButton7->setEnabled(isCustomerKind(WriteName));
  SpeedButton7->setText(QStringLiteral("打印信封(&X)"));
  if (WriteName == kStaff) {
    SpeedButton7->setText(QStringLiteral("短信群发(&D)"));
    SpeedButton7->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    SpeedButton7->setEnabled(true);
  } else if (goods && WriteName != kServices) {
    SpeedButton7->setText(QStringLiteral("打印标签(&B)"));
    SpeedButton7->setEnabled(true);
  } else if (WriteName == kNotes) {
    SpeedButton7->setText(QStringLiteral("排序(&X)"));
    SpeedButton7->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    SpeedButton7->setEnabled(true);
  } else if (!isCustomerKind(WriteName) && WriteName != kServices) {
    SpeedButton7->hide();
  }
  SpeedButton17->setVisible(goods);
  SpeedButton17->setEnabled(goods);
  SpeedButton8->setVisible(WriteName != kNotes);

  // The statement from the layout.
  QString sql = selectFromLayout();
  // A customer's notes.
  if (WriteName == kNotes) sql += QStringLiteral(" where customerid=") + QString::number(idOf(ContextArg.section(QLatin1Char(':'), 0, 0)));
  // The user's customer scope.
  if (isCustomerKind(WriteName))
    if (const QString scope = dialogs::customerScope(client::sessionUserName()); !scope.isEmpty()) sql = whereJoined(sql, scope);
  // The base statement, then the kind's filter and order.
  BaseSql = sql;
  // BaseSql was stored just before this, so it holds the customer of a notes list and the user's
  // customer scope but not the class condition. SpeedButton8Click has to add the class condition
  // again.
  if (const QString term = classTerm(WriteName); !term.isEmpty()) sql = whereJoined(sql, term);
  if (WriteName == kCases)
    sql = whereJoined(sql, QStringLiteral("customerid=") + QString::number(idOf(ContextArg.section(QLatin1Char(':'), 0, 0))));
  if (WriteName == kPay)
    sql = whereJoined(sql, QStringLiteral("nf=") + quoted(PayYear) + QStringLiteral(" and yf=") + quoted(PayMonth));
  // The order clause must come last, as a condition joined after it would not be valid SQL.
  sql += orderOf(WriteName, false);

  // The grid: hidden id, row numbers, one column per shown field.
  const forms::EntryLayout layout(client::writesetPath(), WriteName);
  // Items with an ord of 0 or less get no grid column but are still selected. The grid pairs
  // column c with select column c - 1, so the shown items have to follow the id without a hidden
  // one in between.
  QList<std::pair<QString, int>> shown;
  for (const forms::LayoutItem& item : layout.headItems)
    if (item.ord > 0) shown.append({item.cfname, item.width});
  masterdata::buildListColumns(*StringGrid1, shown);

  // Goods: a Shift click selects a range of rows.
  StringGrid1->setSelectionMode(goods ? QAbstractItemView::ContiguousSelection : QAbstractItemView::SingleSelection);

  // Retail customers and goods are many: they are listed by a search only.
  listSql_ = sql;
  // For the kinds that are not loaded here the grid waits for SpeedButton8Click. This also applies
  // when FormShow runs again after a change of settings.
  if (WriteName != kRetail && !goods) runList(sql, false);
  // Row 0 is the heading and columns 0 and 1 hold the id and the row number, so this is the first
  // data cell.
  StringGrid1->setCurrent(2, 1);
  StringGrid1->setFocus();
}

// The statement is opened before listSql_ and the grid are touched, so an exception from open
// leaves the old list in place. Searches and sorts pass clearFirst because the grid may still hold
// the rows of an earlier statement.
void TFbaseinfo::runList(const QString& sql, bool clearFirst) {
  transport::ClientDataset list;
  list.open(client::connection(), 1, sql);
  listSql_ = sql;
  if (clearFirst) StringGrid1->clearRows();
  fillRows(list);
}

// Collects the rows in memory and hands them to the model in one call, starting at grid row 1
// below the heading.
void TFbaseinfo::fillRows(const transport::ClientDataset& list) {
  widgets::StringGridModel* model = StringGrid1->gridModel();
  const int cols = StringGrid1->colCount();
  std::vector<widgets::GridRow> rows;
  rows.reserve(size_t(list.rowCount()));
  for (int record = 0; record < list.rowCount(); ++record) {
    widgets::GridRow row(static_cast<size_t>(cols));
    // The id is stored as the plain text of its value, because idOf and the server call read it
    // back later.
    if (list.columnCount() > 0) row[0] = model->textCell(db::valueText(list.value(record, 0)));
    row[1] = widgets::GridCell::ofInteger(record + 1);
    // Grid column 1 is the row number and has no field, hence the shift by one: grid columns 2 and
    // 3 take fields 1 and 2. If the result has fewer fields than the grid has columns, the rest
    // stay blank.
    for (int c = 2; c < cols && c - 1 < list.columnCount(); ++c)
      row[size_t(c)] = model->textCell(widgets::gridText(list, record, c - 1));
    rows.push_back(std::move(row));
  }
  model->putRows(1, std::move(rows));
}

// Uses the same column mapping as fillRows, and the two have to change together. The row number in
// column 1 is left alone; ReloadRow sets it for a new row.
void TFbaseinfo::writeRow(int row, const transport::ClientDataset& list, int record) {
  StringGrid1->setCell(0, row, db::valueText(list.value(record, 0)));
  for (int c = 2; c < StringGrid1->colCount() && c - 1 < list.columnCount(); ++c)
    StringGrid1->setCell(c, row, widgets::gridText(list, record, c - 1));
}

// The heading counts as a row, so the last index is also the number of data rows.
int TFbaseinfo::lastRow() const { return StringGrid1->rowCount() - 1; }

// With kAdd it finds or makes a free row and moves there; otherwise it rewrites the current row,
// which must still be the one that was edited. The record is fetched by id alone, without the
// filter of the list, so a saved record appears even if the present search would not find it.
void TFbaseinfo::ReloadRow(qint64 id, const QString& mode) {
  int row = StringGrid1->row();
  if (mode == kAdd) {
    // A filled last row means that there is no room, so the grid grows by one. Otherwise the first
    // blank row is taken: with ids in rows 1 and 2 and rows 3 to 5 blank, the loop stops at 3.
    if (!StringGrid1->cell(0, lastRow()).isEmpty()) {
      StringGrid1->setRowCount(StringGrid1->rowCount() + 1);
      row = lastRow();
    } else {
      row = 1;
      while (row < lastRow() && !StringGrid1->cell(0, row).isEmpty()) ++row;
    }
    StringGrid1->setCurrent(2, row);
    StringGrid1->setCell(1, row, QString::number(row));
  }
  // Row 0 is the heading and a negative row means no current cell; neither has a record to
  // refresh.
  if (row < 1) return;
  transport::ClientDataset record;
  record.open(client::connection(), 1, selectFromLayout() + QStringLiteral(" where id=?"), {id});
  // If the id is no longer found, the row keeps its present content.
  if (record.rowCount() > 0) writeRow(row, record, 0);
}

// Switches the readonly flag of the name and class fields in the stored layout of this kind. The
// flag stays in the writeset database after the window closes, so it is cleared first each time
// and set again only for a system subject. It has to run before the entry window is created. An
// empty id stands for a new record, which stays unlocked.
void TFbaseinfo::resetSubjectLocks(const QString& id) {
  if (!isSubjectKind(WriteName)) return;
  db::Connection local(client::writesetPath());
  const QString update = QStringLiteral(
      "update writeset set readonly=? where wname=? and setname='主表字段' and (efname='name' or efname='class')");
  local.exec(update, {QStringLiteral("false"), WriteName});
  if (id.isEmpty()) return;
  const transport::OpenResult subject = client::connection().open(1, QStringLiteral("select name from subject where id=?"), {idOf(id)});
  if (!subject.rows.isEmpty() && common::IsSystemSubject(db::valueText(subject.rows.at(0).value(0))))
    local.exec(update, {QStringLiteral("true"), WriteName});
}

// Cases and notes belong to a customer, so the entry window gets ContextArg for them. When the
// window closes after a save, the record it last reported is added to the list.
void TFbaseinfo::SpeedButton1Click() {
  resetSubjectLocks(QString());
  TFwbaseinfo entry(this);
  entry.WriteName = WriteName;
  entry.DoType = kAdd;
  if (WriteName == kCases || WriteName == kNotes) entry.ContextArg = ContextArg;
  entry.exec();
  if (entry.Saved) ReloadRow(entry.RecordId, kAdd);
}

void TFbaseinfo::SpeedButton2Click() {
  const int row = StringGrid1->row();
  const QString id = row > 0 ? StringGrid1->cell(0, row) : QString();
  // Stops on the heading and on blank rows, where idOf would give 0 and the entry window would be
  // opened for a record that does not exist.
  if (id.isEmpty()) return;
  resetSubjectLocks(id);
  TFwbaseinfo entry(this);
  entry.WriteName = WriteName;
  entry.DoType = kModify;
  entry.RecordId = idOf(id);
  if (WriteName == kNotes) entry.ContextArg = ContextArg;
  entry.exec();
  if (entry.Saved) ReloadRow(idOf(id), kModify);
}

// Model rows count from 0 below the heading while grid rows count from 1, hence the + 1. With
// current row 3 and model rows 2 to 4 selected, the result is 3 and 5. Without a selection both
// ends are the current row.
std::pair<int, int> TFbaseinfo::selectedRange() const {
  int top = StringGrid1->row(), bottom = top;
  for (const QModelIndex& i : StringGrid1->selectionModel()->selectedRows()) {
    top = std::min(top, i.row() + 1);
    bottom = std::max(bottom, i.row() + 1);
  }
  return {top, bottom};
}

// The server answers true on success, and any other reply is shown to the user as the reason. A
// call that yields no value counts as a refusal too, so the row stays in the list.
bool TFbaseinfo::deleteRecord(const QString& id) {
  const QString reply =
      client::connection().call(QStringLiteral("writeBaseinfo"), {WriteName, QStringLiteral("删除"), id, QString(), QString()}).value_or(QString());
  if (reply == QLatin1String("true")) return true;
  ui::information(reply, this);
  return false;
}

void TFbaseinfo::removeRow(int row) { masterdata::removeKeyedRow(*StringGrid1, row); }

void TFbaseinfo::SpeedButton3Click() {
  if (WriteName == kRetail && client::sessionRefuses(QStringLiteral("零售客户删除权限"), true)) return;
  if (WriteName == kNotes && client::sessionRefuses(QStringLiteral("客户备注删除权限"), true)) return;
  const int current = StringGrid1->row();
  if (current < 1 || StringGrid1->cell(0, current).isEmpty()) return;
  // The range is read before the loop starts, because setCurrent inside the loop changes the
  // selection. Kinds other than goods delete just the current row.
  auto [top, bottom] = IsGoodsKind(WriteName) ? selectedRange() : std::pair{current, current};
  if (!ui::confirm(kAskDelete, this)) return;
  if (!IsGoodsKind(WriteName)) {
    if (deleteRecord(StringGrid1->cell(0, current))) removeRow(current);
    return;
  }
  // Goods: each selected row in turn; a deleted row's place takes the next record.
  int row = top;
  // After a deletion row stays and bottom shrinks, since the next record has moved up; after a
  // refusal row moves on. Deleting rows 2 to 4 keeps row at 2 while bottom goes from 4 to 1, which
  // ends the loop. A blank row or the end of the grid ends it early.
  while (row <= bottom && row <= lastRow() && !StringGrid1->cell(0, row).isEmpty()) {
    StringGrid1->setCurrent(2, row);
    if (deleteRecord(StringGrid1->cell(0, row))) {
      removeRow(row);
      StringGrid1->viewport()->update();
      --bottom;
    } else {
      ++row;
    }
  }
}

// Starts from BaseSql and not from the last search, so conditions do not pile up from one search
// to the next. Confirming the dialog without a condition lists the whole kind; cancelling leaves
// the list as it is.
void TFbaseinfo::SpeedButton8Click() {
  const QString kind = SearchDialogKind(WriteName);
  if (kind.isEmpty()) return;
  TFdialog dialog(this);
  dialog.DialogKind = kind;
  dialog.exec();
  if (!dialog.Confirmed) return;
  const bool goods = IsGoodsKind(WriteName);
  const QString term = classTerm(WriteName);
  QString sql = BaseSql;
  if (!goods && !term.isEmpty()) sql = whereJoined(sql, term);
  for (const QString& condition : std::as_const(dialog.Results)) sql = whereJoined(sql, condition);
  if (goods && !term.isEmpty()) sql = whereJoined(sql, term);
  sql += orderOf(WriteName, true);
  runList(sql, true);
  // Stored after runList has returned, so it names a goods search that was really loaded; FormShow
  // clears it.
  if (goods) GoodsQuerySql = sql;
}

void TFbaseinfo::SpeedButton4Click() {
  if (client::sessionRefuses(QStringLiteral("基本信息录入设置权限"), true)) return;
  TFset set(this);
  set.SetKind = QStringLiteral("录入");
  set.LayoutName = WriteName;
  set.WritesetPart = QStringLiteral("主表");
  set.exec();
  // The settings may change which columns are selected and shown, so the statement and the grid
  // are both rebuilt.
  if (set.Saved) FormShow();
}

// The choice here has to match the captions that FormShow gives this button. Services fall through
// without action, in line with the disabled button.
void TFbaseinfo::SpeedButton7Click() {
  if (WriteName == kNotes) SortNotes();
  else if (WriteName == kStaff) SendMassSms();
  else if (isCustomerKind(WriteName)) PrintEnvelopes();
  else if (IsGoodsKind(WriteName) && WriteName != kServices) PrintGoodsLabels();
}

// The first result is the sort expression and the second the direction; value(1) gives an empty
// text if there is no second, which means ascending. The results rq and 从大到小排行 give order by rq
// desc. BaseSql already limits the notes to the customer and has no order of its own, so the
// clause can simply be appended.
void TFbaseinfo::SortNotes() {
  TFdialog dialog(this);
  dialog.DialogKind = QStringLiteral("客户备注排序");
  dialog.exec();
  if (dialog.Results.isEmpty()) return;
  QString sql = BaseSql + QStringLiteral(" order by ") + dialog.Results.at(0);
  if (dialog.Results.value(1) == QStringLiteral("从大到小排行")) sql += QStringLiteral(" desc");
  runList(sql, true);
}
