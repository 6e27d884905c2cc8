/*
 * Shows the opening values of one kind in a grid whose columns and select list come from the
 * kind's rows in the local layout table writeset. FormShow resets the store and query state and
 * calls LoadGrid, which builds columns, rows, totals and buttons; the stock and customer queries
 * later rebuild the columns and refill the grid. buildColumns has to run before fill, because fill
 * places values by column position and finds the computed cost by its header. StoreId, QueryDone
 * and QueryCondition carry a query over to a later change of store. Closing the window goes
 * through done, which saves changed widths.
 */
#include "tfbegininfo.h"

#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/masterdata/gridrows.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "client/widgets/gridtext.h"
#include "client/widgets/speedbutton.h"
#include "client/widgets/stringgrid.h"
#include "common/displaycut.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

std::optional<QSize> TFbegininfo::ScreenSize;

namespace {

// These texts are compared with BeginKind and, through BeginKind, serve as the wname key of the
// layout rows. They have to match the stored layout names exactly, or the kind finds neither its
// buttons nor its columns.
const QString kStock = QStringLiteral("期初库存商品录入");
const QString kPartners = QStringLiteral("期初应收应付款录入");
const QString kConsumption = QStringLiteral("期初客户消费金额录入");
const QString kCashBank = QStringLiteral("现金银行期初录入");
const QString kFixedAssets = QStringLiteral("固定资产期初录入");
const QString kPrepaid = QStringLiteral("待摊费用期初录入");
const QString kBorrowed = QStringLiteral("期初借进商品录入");
const QString kLent = QStringLiteral("期初借出商品录入");

// The setname under which a kind's field rows are stored; reading the columns and saving their
// widths both depend on it.
const QString kFieldRows = QStringLiteral("主表字段");

// Computed columns: they take no selected column.
const QString kStockCost = QStringLiteral("期初成本价");
const QString kLoanCost = QStringLiteral("成本单价");

// A value as the grid shows it: numbers in their shortest text of at most 15 digits.
QString shown(const QVariant& v) {
  // Doubles go through the readable formatter so that binary remainders don't appear in the cells;
  // other types keep their plain text.
  if (v.typeId() == QMetaType::Double) return db::formatReadable(v.toDouble());
  return db::valueText(v);
}

// The first record's value decides, with the declared column type as second source, which still
// identifies the column when that first value is null. It reads record 0, so the result must have
// at least one row; fill asks from inside its record loop, where that holds.
bool isFloat(const transport::ClientDataset& list, int field) {
  return list.value(0, field).typeId() == QMetaType::Double || widgets::isFloatType(list.columns().at(field).type);
}

}  // namespace

// Cutting differs from rounding in the last digit: 200 / 3 is 66.666..., which gives 66.66 and not
// 66.67. The zero test comes first because the quotient of a zero quantity would be no usable
// number.
QString TFbegininfo::CutCost(double money, double quantity) {
  if (quantity == 0) return QStringLiteral("0");
  return db::formatReadable(common::CutToCents(money / quantity));
}

bool TFbegininfo::isStockKind() const { return BeginKind == kStock; }
bool TFbegininfo::isPartnerKind() const { return BeginKind == kPartners; }
bool TFbegininfo::isConsumptionKind() const { return BeginKind == kConsumption; }
// These three kinds share their buttons, their single total and the way they are read at open;
// they differ in the account class that LoadGrid filters by.
bool TFbegininfo::isAccountKind() const { return BeginKind == kCashBank || BeginKind == kFixedAssets || BeginKind == kPrepaid; }
// True for both directions, so code that must tell them apart has to ask isBorrowedKind first.
bool TFbegininfo::isLoanKind() const { return BeginKind == kBorrowed || BeginKind == kLent; }
bool TFbegininfo::isBorrowedKind() const { return BeginKind == kBorrowed; }
// 录入 is two characters, so 现金银行期初录入 becomes 现金银行期初. A kind without that ending is shown unchanged.
QString TFbegininfo::kindCaption() const { return BeginKind.endsWith(QStringLiteral("录入")) ? BeginKind.chopped(2) : BeginKind; }

// Builds just the frame of the window. Columns, rows and buttons depend on BeginKind, which the
// opener sets after construction, so they wait for the first show.
TFbegininfo::TFbegininfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fbegininfo"));
  setWindowTitle(QStringLiteral("期初建帐"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  // The buttons are 22 high and placed at 5, so they end at 27 and leave 5 below.
  Panel1->setFixedHeight(32);
  // A close-set small font: the buttons' captions fit their fixed widths.
  Panel1->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; font-size: 11px; }"));
  outer->addWidget(Panel1);
  StringGrid1 = new widgets::StringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // The filter sees Enter and Escape before the grid does; without it the grid's own key handling
  // would come first.
  StringGrid1->installEventFilter(this);
  outer->addWidget(StringGrid1, 1);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  outer->addWidget(StatusBar1);
  // A double click takes the same way as Enter in eventFilter.
  connect(StringGrid1, &QAbstractItemView::doubleClicked, this, [this] { client::guarded([this] { ModifyOpening(); }); });
}

TFbegininfo::~TFbegininfo() = default;

QSize TFbegininfo::screenSize() const { return masterdata::screenSizeOf(*this, ScreenSize); }

// A show event can come more than once, for example after the window was hidden. The flag keeps a
// later one from running FormShow again, which would drop the chosen store and the query. It is
// set before the load, and SaveColumnWidths also reads it to know that the window was opened at
// all.
void TFbegininfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  client::guarded([this] { FormShow(); });
}

void TFbegininfo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFbegininfo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return is the main key and Enter the one on the number pad. Returning true ends the event
    // here, so the grid does not act on the same key as well.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      client::guarded([this] { ModifyOpening(); });
      return true;
    }
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Escape, the close box and the 退出 button reach this through reject(), so the widths are stored
// whichever way the window is left. The save comes before the base call, while the dialog is still
// open.
void TFbegininfo::done(int result) {
  client::guarded([this] { SaveColumnWidths(); });
  QDialog::done(result);
}

QList<TFbegininfo::Field> TFbegininfo::fields(bool shownOnly) const {
  db::Connection local(client::writesetPath(), db::OpenMode::ReadOnly);
  // The order matters beyond looks: the select list and the grid columns are both made from this
  // list, and fill pairs them by position. Rows with the same ord are put in rowid order, so
  // repeated calls agree.
  QString sql = QStringLiteral("select ord, cfname, efname, width from writeset where wname=? and setname=?");
  if (shownOnly) sql += QStringLiteral(" and ifw='true'");
  QList<Field> out;
  for (const db::Row& r : local.query(sql + QStringLiteral(" order by ord, rowid"), {BeginKind, kFieldRows}))
    out << Field{r.integer("ord"), r.text("cfname"), r.text("efname"), int(r.integer("width"))};
  return out;
}

QString TFbegininfo::tableName() const {
  db::Connection local(client::writesetPath(), db::OpenMode::ReadOnly);
  const std::optional<db::Row> r =
      local.queryOne("select etname from writeset where wname=? and setname=?", {BeginKind, QStringLiteral("主表名")});
  // A kind without this row stops here instead of producing a statement with no table. The loan
  // kinds need the row too, although LoadGrid replaces their statement afterwards.
  if (!r) throw std::runtime_error(QStringLiteral("%1 has no 主表名 row").arg(BeginKind).toStdString());
  return r->text("etname");
}

void TFbegininfo::FormShow() {
  const transport::ClientDataset settings(client::connection().open(
      1, QStringLiteral("select name,f_value from systemset where mkey=?"), {QStringLiteral("其它配置")}));
  // A setting that is absent comes back as an empty text, which is not "true" and therefore counts
  // as off. With duplicate names the first row wins.
  const auto setting = [&](const QString& name) {
    for (int r = 0; r < settings.rowCount(); ++r)
      if (settings.text(r, QStringLiteral("name")) == name) return settings.text(r, QStringLiteral("f_value"));
    return QString();
  };
  // Large print for the grid.
  masterdata::setGridFont(*StringGrid1, setting(QStringLiteral("操作界面使用大字体")) == QLatin1String("true"));
  // Stock: whether the second value is an amount.
  if (isStockKind())
    DirectMoney = setting(QStringLiteral("期初库存录入时直接录入库存金额")) == QLatin1String("true");
  // No store chosen and no query run yet: the first list.
  StoreId.clear();
  QueryDone = false;
  QueryCondition.clear();
  LoadGrid();
  ShowTotals();
  // The widths as shown: the column widths are saved on closing only when the user changed them.
  InitialWidthSum = StringGrid1->colWidthSum();
  StringGrid1->setFocus();
}

// A layout row of ord 0 or less can be selected without getting a column of its own. That is how
// the record id travels: fill stores the first selected field of keyed rows in column 0.
void TFbegininfo::buildColumns(const QList<Field>& rows) {
  QList<std::pair<QString, int>> shownRows;
  for (const Field& f : rows)
    if (f.ord > 0) shownRows.append({f.cfname, f.width});
  masterdata::buildListColumns(*StringGrid1, shownRows);
}

// The selected order is id, customer, goods, quantity, amount, and fill relies on it: the id goes
// to column 0 and the others follow from column 2 on, skipping the computed unit cost.
QString TFbegininfo::loanStatement(bool afterAdd) const {
  const QString side = isBorrowedKind() ? QStringLiteral("jj") : QStringLiteral("jc");
  const QString other = isBorrowedKind() ? QStringLiteral("jc") : QStringLiteral("jj");
  // arg replaces every %1 at once, so for borrowed goods the columns become qcjjnumber and
  // qcjjmoney. A quantity of zero stays in the list, while a null quantity fails the >=0 test and
  // drops out.
  QString sql = QStringLiteral("select goodsinout.id,customer.name,goods.name,qc%1number,qc%1money from goodsinout,customer,goods "
                               "where goodsinout.customerid=customer.id and goodsinout.goodsid=goods.id and qc%1number>=0")
                    .arg(side);
  // The list after 添加 leaves out the rows that carry a quantity of the other direction.
  if (afterAdd) sql += QStringLiteral(" and (not qc%1number>0)").arg(other);
  return sql + QStringLiteral(" order by customer.name collate PINYIN,goods.name collate PINYIN");
}

void TFbegininfo::LoadGrid() {
  // Size, centred.
  masterdata::placeListWindow(*this, screenSize());
  if (!isStockKind()) setWindowTitle(kindCaption());
  else setWindowTitle(QStringLiteral("期初库存商品［全部仓库］"));

  // The table and the select list.
  const QString table = tableName();
  // Rows of ord 0 or less are read too, because the id is needed in the select list even though it
  // has no column.
  const QList<Field> rows = fields(false);
  QStringList columns;
  for (const Field& f : rows) {
    if (isStockKind() && f.ord <= 0) continue;
    // A layout field may name three parts separated by commas, of which the first is the column to
    // select: "a,b,c" selects a. With any other number of parts the text is used as it stands, so
    // "a,b" selects two columns.
    const QStringList parts = f.efname.split(QLatin1Char(','));
    columns << (parts.size() == 3 ? parts.at(0) : f.efname);
  }
  QString sql = QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ") + table;
  // The kind's rows.
  if (BeginKind == kCashBank) sql += QStringLiteral(" where name='现金' or class like '%/资产类/银行存款%'");
  // The patterns begin and end with %, so an account matches at whatever depth its class path
  // continues below this branch.
  if (BeginKind == kFixedAssets) sql += QStringLiteral(" where class like '%/资产类/固定资产%'");
  if (BeginKind == kPrepaid) sql += QStringLiteral(" where class like '%/资产类/待摊费用%'");
  // The loan list joins goods movements with customers and goods, so the single-table statement
  // composed above is replaced as a whole.
  if (isLoanKind()) sql = loanStatement(false);
  // The grid.
  buildColumns(rows);
  // Stock, partners and consumption wait for 查询.
  if (isAccountKind() || isLoanKind()) fill(Fill::FirstLoad, sql);
  // The totals panel and the kind's buttons.
  ShowTotals();
  makeButtons();
}

void TFbegininfo::makeButtons() {
  // LoadGrid may run again on the same window, so the earlier buttons are deleted first. The list
  // must be emptied with them, since button() and buttons() would otherwise hand out deleted
  // pointers.
  qDeleteAll(buttons_);
  buttons_.clear();
  // One button as data: its caption, its glyph and the method a click runs. A null handler stands
  // for closing the window.
  struct B {
    const char* caption;
    QStyle::StandardPixmap glyph;
    void (TFbegininfo::*handler)();
  };
  // The caption, mnemonic included, is also the key by which button() finds a button and by which
  // the wide ones are picked below, so a changed caption has to be changed there as well.
  const B choose{"选择仓库(&C)", QStyle::SP_DirHomeIcon, &TFbegininfo::ChooseStore};
  const B query{"查询(&Q)", QStyle::SP_FileDialogContentsView, &TFbegininfo::QueryOpening};
  const B modify{"修改期初(&E)", QStyle::SP_FileDialogDetailedView, &TFbegininfo::ModifyOpening};
  const B batch{"批量修改(&L)", QStyle::SP_BrowserReload, &TFbegininfo::BatchModify};
  const B lens{"镜片期初(&J)", QStyle::SP_FileDialogListView, &TFbegininfo::LensOpening};
  const B scan{"条码扫描(&T)", QStyle::SP_ComputerIcon, &TFbegininfo::BarcodeScan};
  const B print{"打印(&P)", QStyle::SP_DialogSaveButton, &TFbegininfo::PrintGrid};
  const B quit{"退出(&C)", QStyle::SP_DialogCloseButton, nullptr};
  const B add{"添加(&I)", QStyle::SP_FileIcon, &TFbegininfo::AddLoanRow};
  const B change{"修改(&E)", QStyle::SP_FileDialogDetailedView, &TFbegininfo::ModifyOpening};
  const B remove{"删除(&D)", QStyle::SP_TrashIcon, &TFbegininfo::DeleteLoanRow};
  QList<B> list;
  if (isStockKind()) list = {choose, query, modify, batch, lens, scan, print, quit};
  else if (isPartnerKind() || isConsumptionKind()) list = {modify, query, print, quit};
  else if (isAccountKind()) list = {modify, print, quit};
  else if (isLoanKind()) list = {add, change, remove, print, quit};
  // Buttons stand edge to edge. For stock the left edges are 5, 100, 175, 270, 365, 460, 555 and
  // 630, and the row ends at 705.
  int left = 5;
  for (const B& b : list) {
    const QString caption = QString::fromUtf8(b.caption);
    static const QStringList wideCaptions{"选择仓库(&C)", "修改期初(&E)", "批量修改(&L)", "镜片期初(&J)", "条码扫描(&T)"};
    const bool wide = wideCaptions.contains(caption);
    // The number comes from the buttons made so far, so names start at SpeedButton1 and follow the
    // order within the kind. The same name can therefore belong to a different action in another
    // kind.
    QToolButton* button = widgets::speedButton(QStringLiteral("SpeedButton%1").arg(buttons_.size() + 1), caption, b.glyph, Panel1);
    const int width = wide ? 95 : 75;
    // The captions fit the fixed widths beside a small glyph.
    button->setIconSize(QSize(16, 16));
    button->setGeometry(left, 5, width, 22);
    left += width;
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    button->show();
    // The pointer is copied out because b refers into a local list that is gone by the time the
    // button is clicked.
    const auto handler = b.handler;
    if (handler) connect(button, &QToolButton::clicked, this, [this, handler] { client::guarded([&] { (this->*handler)(); }); });
    else connect(button, &QToolButton::clicked, this, &QDialog::reject);
    buttons_ << button;
  }
}

QToolButton* TFbegininfo::button(const QString& caption) const {
  for (QToolButton* b : buttons_)
    if (b->text() == caption) return b;
  return nullptr;
}

// Row 0 holds the headers, which are the cfname texts of the layout. A column renamed or left out
// there is not found, and callers treat -1 as no value.
int TFbegininfo::columnOf(const QString& caption) const {
  for (int c = 0; c < StringGrid1->colCount(); ++c)
    if (StringGrid1->cell(c, 0) == caption) return c;
  return -1;
}

void TFbegininfo::fill(Fill how, const QString& sql, const QVariantList& params) {
  transport::ClientDataset list;
  list.open(client::connection(), 1, sql, params);
  fill(how, list);
}

// Places result columns into grid columns by position. Column 0 takes the record id, column 1 the
// row number, and the fields follow from column 2. The grid must already have its columns for this
// result.
void TFbegininfo::fill(Fill how, const transport::ClientDataset& list) {
  // The all-stores query sums over stores, so a row stands for several stock records and has no
  // single id. Column 0 then stays blank and the first field goes to column 2.
  const bool keyed = !(how == Fill::StockQuery && StoreId.isEmpty());
  const int cols = StringGrid1->colCount();
  const QString quantityColumn = isStockKind() ? QStringLiteral("qckcnumber")
                                 : isBorrowedKind() ? QStringLiteral("qcjjnumber")
                                                    : QStringLiteral("qcjcnumber");
  const QString moneyColumn = isStockKind() ? QStringLiteral("qckcmoney")
                              : isBorrowedKind() ? QStringLiteral("qcjjmoney")
                                                 : QStringLiteral("qcjcmoney");
  // Quantity and amount are found by name, not position, which is why the all-stores statement
  // gives its sums these names as aliases. A missing column counts as zero.
  const int quantityAt = list.columnIndex(quantityColumn), moneyAt = list.columnIndex(moneyColumn);
  const QString computed = isStockKind() ? kStockCost : isLoanKind() ? kLoanCost : QString();
  // Kinds without a computed cost get -1, which no data column equals because those start at 2.
  const int computedCol = computed.isEmpty() ? -1 : columnOf(computed);
  widgets::StringGridModel* model = StringGrid1->gridModel();
  std::vector<widgets::GridRow> rows;
  rows.reserve(size_t(list.rowCount()));
  for (int record = 0; record < list.rowCount(); ++record) {
    widgets::GridRow row(static_cast<size_t>(cols));
    row[1] = widgets::GridCell::ofInteger(record + 1);
    int field = 0;
    // Taking the id advances field, so column 2 begins with the second selected column.
    if (keyed && list.columnCount() > 0) row[0] = model->textCell(db::valueText(list.value(record, field++)));
    // The customer query's column c takes selected column c - 1.
    if (how == Fill::CustomerQuery) field = 1;
    for (int c = 2; c < cols; ++c) {
      // The computed column uses up no field, which keeps later columns in step. With the cost in
      // column 5 of a keyed row, column 4 takes field 3 and column 6 takes field 4.
      if (c == computedCol) {
        const double quantity = quantityAt < 0 ? 0 : db::valueReal(list.value(record, quantityAt));
        const double money = moneyAt < 0 ? 0 : db::valueReal(list.value(record, moneyAt));
        QString text;
        // The first load shows the full quotient and later fills the cut one: 200 for 3 pieces
        // reads 66.6666666666667 at open and 66.66 after a reload.
        if (how == Fill::FirstLoad) text = quantity == 0 ? QStringLiteral("0") : db::formatReadable(money / quantity);
        else text = CutCost(money, quantity);
        row[size_t(c)] = model->textCell(text);
        continue;
      }
      // A layout with more columns than the statement returns leaves the extra cells blank.
      if (field >= list.columnCount()) continue;
      const QVariant v = list.value(record, field);
      QString text = shown(v);
      // Two of the fill modes shorten fractional fields; the others show them in full. ShowTotals
      // adds up the cells, so after a store change it sums the shortened values.
      if ((how == Fill::FirstLoad || how == Fill::StoreView) && isFloat(list, field)) text = widgets::cutToTwoDecimals(text);
      row[size_t(c)] = model->textCell(text);
      ++field;
    }
    rows.push_back(std::move(row));
  }
  // Rows go in from 1 on because row 0 is the header.
  model->putRows(1, std::move(rows));
}

void TFbegininfo::ShowTotals() {
  struct Panel {
    QString label, column;
  };
  // isBorrowedKind is tested ahead of isLoanKind, which is true for borrowed goods too; in the
  // other order they would get the captions and columns of lent goods.
  QList<Panel> panels;
  if (isStockKind())
    panels = {{QStringLiteral("     合计期初库存数量："), QStringLiteral("期初数量")}, {QStringLiteral("     合计期初库存金额："), QStringLiteral("期初金额")}};
  else if (isPartnerKind())
    panels = {{QStringLiteral("     合计期初应收款："), QStringLiteral("期初应收款")}, {QStringLiteral("     合计期初应付款："), QStringLiteral("期初应付款")}};
  else if (isConsumptionKind())
    panels = {{QStringLiteral("     期初消费金额合计："), QStringLiteral("期初消费金额")}, {QStringLiteral("     期初消费积分合计："), QStringLiteral("期初消费积分")}};
  else if (isAccountKind())
    panels = {{QStringLiteral("     合计期初金额："), QStringLiteral("期初金额")}};
  else if (isBorrowedKind())
    panels = {{QStringLiteral("     合计期初借进数量："), QStringLiteral("借进数量")}, {QStringLiteral("     合计期初借进金额："), QStringLiteral("借进金额")}};
  else if (isLoanKind())
    panels = {{QStringLiteral("     合计期初借出数量："), QStringLiteral("借出数量")}, {QStringLiteral("     合计期初借出金额："), QStringLiteral("借出金额")}};
  // The sums first: a cell that is no number leaves the old panels.
  QStringList texts;
  for (const Panel& p : panels) {
    const int col = columnOf(p.column);
    // The sums come from the grid and not from the database, so they cover exactly the rows
    // listed. A column the layout lacks gives 0.
    const double sum = col < 0 ? 0 : StringGrid1->gridModel()->columnSum(col, QString());
    texts << p.label + db::formatReadable(sum);
  }
  for (QLabel* old : StatusBar1->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    // removeWidget takes the label out of the bar but does not free it. It is deleted at once, not
    // later, so that a search for Panel0 cannot find an old label of the same name.
    StatusBar1->removeWidget(old);
    delete old;
  }
  for (int i = 0; i < texts.size(); ++i) {
    auto* label = new QLabel(texts[i], StatusBar1);
    label->setObjectName(QStringLiteral("Panel%1").arg(i));
    StatusBar1->addWidget(label, 1);
  }
}

QStringList TFbegininfo::panelTexts() const {
  QStringList out;
  // ShowTotals numbers its labels from 0 without gaps, so the first missing number is the end.
  for (int i = 0;; ++i) {
    auto* label = StatusBar1->findChild<QLabel*>(QStringLiteral("Panel%1").arg(i), Qt::FindDirectChildrenOnly);
    if (!label) break;
    out << label->text();
  }
  return out;
}

// The single placeholder is the store id, which the caller has to bind. The conditions are pasted
// in as text behind an existing where, so each must bring its own leading " and ". The id comes
// first because fill expects it there.
QString TFbegininfo::stockStatement(const QString& conditions) const {
  return QStringLiteral("select storegoods.id,number,name,qckcnumber,qckcmoney from goods,storegoods "
                        "where goods.id=storegoods.goodsid and storeid=?") +
         conditions + QStringLiteral(" order by goods.number,goods.name collate PINYIN");
}

// The account and loan kinds are listed in full at open and have no query button, so nothing
// happens for them.
void TFbegininfo::QueryOpening() {
  if (isStockKind()) stockQuery();
  else if (isPartnerKind() || isConsumptionKind()) customerQuery();
}

void TFbegininfo::stockQuery() {
  TFdialog dialog(this);
  dialog.DialogKind = QStringLiteral("商品查询");
  dialog.exec();
  // Cancelling leaves the rows, the condition and the columns as they were.
  if (!dialog.Confirmed) return;
  QueryDone = true;
  // Rebuilding also empties the rows, so a shorter result leaves none of the previous list below
  // it. From here on only the layout rows marked as shown get a column.
  buildColumns(fields(true));
  QueryCondition.clear();
  // Two results a and b become " and a and b". The text is kept so that ChooseStore can run the
  // same search for another store.
  for (const QString& condition : std::as_const(dialog.Results)) QueryCondition += QStringLiteral(" and ") + condition;
  if (StoreId.isEmpty()) {
    fill(Fill::StockQuery,
         QStringLiteral("select number,name,sum(qckcnumber) as qckcnumber,sum(qckcmoney) as qckcmoney from goods,storegoods "
                        "where goods.id=storegoods.goodsid") +
             QueryCondition +
             QStringLiteral(" group by goods.id,goods.number,goods.name order by goods.name collate PINYIN"));
  } else {
    // A store id that is no number is bound as 0 instead of stopping the query.
    fill(Fill::StockQuery, stockStatement(QueryCondition), {db::parseInteger(StoreId).value_or(0)});
  }
  ShowTotals();
}

void TFbegininfo::customerQuery() {
  TFdialog dialog(this);
  dialog.DialogKind = QStringLiteral("客商查询");
  dialog.exec();
  if (!dialog.Confirmed) return;
  // The same rows supply the select list and the columns. The first selected one goes to column 0
  // as the id, so it must be the single row of ord 0 or less; otherwise headers and values would
  // be shifted against each other.
  const QList<Field> rows = fields(true);
  QStringList columns;
  for (const Field& f : rows) columns << f.efname;
  QString sql = QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from customer");
  if (isConsumptionKind()) sql += QStringLiteral("  where class like '%客户%'");
  // The word joining a condition is chosen anew each time. For partners, conditions a and b give "
  // where a and b"; for consumption the class filter has already brought the where, so both are
  // joined with and.
  for (const QString& condition : std::as_const(dialog.Results))
    sql += (sql.contains(QStringLiteral("where"), Qt::CaseInsensitive) ? QStringLiteral(" and ") : QStringLiteral(" where ")) + condition;
  sql += QStringLiteral(" order by number,name collate PINYIN");
  buildColumns(rows);
  fill(Fill::CustomerQuery, sql);
  ShowTotals();
}

void TFbegininfo::ChooseStore() {
  if (!isStockKind()) return;
  QString id, name;
  {
    TFchoose picker(this);
    picker.ChooseKind = QStringLiteral("分店仓库选择");
    picker.setWindowTitle(QStringLiteral("分店仓库选择"));
    picker.exec();
    // Leaving the picker without a choice, or with no row, keeps the earlier store.
    if (!picker.Chosen || picker.ResultSet.rowCount() == 0) return;
    // The values are copied out because the picker and its result end with this block.
    id = picker.ResultSet.text(0, QStringLiteral("id"));
    name = picker.ResultSet.text(0, QStringLiteral("name"));
  }
  StoreId = id;
  setWindowTitle(QStringLiteral("期初库存商品［") + name + QStringLiteral("］"));
  // Before the first query the store applies from the next one.
  if (!QueryDone) return;
  // The last search is repeated for the new store, with its condition unchanged. Here the fill
  // mode is StoreView, which shortens the fractional values.
  buildColumns(fields(true));
  fill(Fill::StoreView, stockStatement(QueryCondition), {db::parseInteger(StoreId).value_or(0)});
  ShowTotals();
}

void TFbegininfo::SaveColumnWidths() {
  // Runs at most once per window, even if done is called again. A window never shown, or left
  // without its columns, has no widths worth storing.
  if (widthsSaved_ || !shown_ || StringGrid1->colCount() < 2) return;
  widthsSaved_ = true;
  if (StringGrid1->colWidthSum() == InitialWidthSum) return;
  db::Connection local(client::writesetPath());
  // Rows without a column are left out. The rowid lets the update below hit exactly the row that
  // was matched.
  const std::vector<db::Row> rows =
      local.query("select rowid, cfname from writeset where wname=? and setname=? and ord>0", {BeginKind, kFieldRows});
  db::Transaction t(local);
  // Columns 0 and 1 hold the id and the row number and have no layout row. The others are matched
  // by header text, regardless of case, and the first match takes the width.
  for (int c = 2; c < StringGrid1->colCount(); ++c) {
    const QString header = StringGrid1->cell(c, 0);
    for (const db::Row& r : rows)
      if (r.text("cfname").compare(header, Qt::CaseInsensitive) == 0) {
        local.exec("update writeset set width=? where rowid=?", {StringGrid1->colWidth(c), r.integer("rowid")});
        break;
      }
  }
  t.commit();
}
