// Printing the shown document: brings the print layout of the document type up to date with the
// window (head items, totals, capital amounts, grid columns, operator, shop data), copies the lines
// into printtemp (grouped by goods name and price for wholesale when asked), may post the document,
// and hands everything to the print window.
#include "client/documents/printdocument.h"
#include "client/session/connection.h"

#include "client/documents/entryhelpers.h"
#include "client/printing/layoutrows.h"
#include "client/documents/tfwcheck.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "common/capitals.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>
#include <optional>

using namespace documents::entry;

namespace {

// Compared whole with the window's WriteName to pick out the kinds with rules of their own. The
// ending 录入 belongs to the name here; the constructor cuts those two characters off only for the
// layout name.
const QString kAssembly = QStringLiteral("拆装/生产单录入");
const QString kVoucher = QStringLiteral("会计凭证录入");
const QString kInspection = QStringLiteral("加工检测单录入");
// Looked for in row 0 of the line grid with exact comparison, so a changed caption there leaves
// its column number at 0 and the column out of the grouping.
const QString kNameCaption = QStringLiteral("商品全名");
const QString kQtyCaption = QStringLiteral("数量");
const QString kPriceCaption = QStringLiteral("价格");
const QString kAmountCaption = QStringLiteral("金额");

using printing::LayoutRows;

using Values = QList<std::pair<QString, QVariant>>;

// The goods name and the power text of a "商品全名" cell: the power follows the last full-width colon.
std::pair<QString, QString> splitGoodsName(const QString& cell) {
  // A colon may also occur inside the name, so all pieces but the last are joined again:
  // "A：B：-1.00/+0.50" gives the goods "A：B" and the power "-1.00/+0.50". With "A：-1.00/+0.50" the
  // first piece is already the whole name.
  const QStringList pieces = common::SplitString(cell, QStringLiteral("："));
  if (pieces.isEmpty()) return {QString(), QString()};
  const QString goods = pieces.size() <= 2 ? pieces.first() : pieces.mid(0, pieces.size() - 1).join(QStringLiteral("："));
  return {goods, pieces.last()};
}

// The smallest and largest value of one power and sign; largest -1 means none seen.
struct Range {
  // The values are magnitudes: the caller strips the sign and picks the Range by it. For minus
  // powers "smallest" is therefore the one nearest zero, and -1.00 and -2.00 are held as 1 and 2.
  double smallest = 30, largest = -1;
  void take(double v) {
    if (v < smallest) smallest = v;
    if (v > largest) largest = v;
  }
  bool seen() const { return largest != -1; }
};

QString twoDecimals(double v) { return common::FormatTwoDecimals(db::formatNumber(v)); }

// "-1.00至-2.00" and "+0.50至+1.00" for one power, blank between them.
QString rangeText(const Range& minus, const Range& plus) {
  // The signs are put back here, as Range holds magnitudes. A single value fills both ends, so one
  // line of -1.50 gives "-1.50至-1.50". With neither sign seen the text is empty, which
  // writePowerRanges takes as nothing to add.
  QString t;
  if (minus.seen()) t += QStringLiteral("-") + twoDecimals(minus.smallest) + QStringLiteral("至-") + twoDecimals(minus.largest);
  if (plus.seen()) {
    if (minus.seen()) t += QLatin1Char(' ');
    t += QStringLiteral("+") + twoDecimals(plus.smallest) + QStringLiteral("至+") + twoDecimals(plus.largest);
  }
  return t;
}

// One numbering ties three things together: column k of the grid, field ABk of printtemp and the
// efname of the layout's table column. Grid column 0 has no field. Shifting the number in one
// place would print values under the wrong captions.
QString column(int k) { return QStringLiteral("AB%1").arg(k); }

// Drops the print data tables however the print ends.
struct PrintTablesGuard {
  // Set before the table is made, so a creation that fails halfway is cleaned up as well.
  bool armed = false;  // from the making of the data table on
  // Set once printtemp2 has been made, which happens for grouped lines alone; otherwise the
  // destructor leaves that table out.
  bool lines = false;
  ~PrintTablesGuard() {
    // The store is asked for first because the destructor must not touch one that no longer
    // exists. Database errors are swallowed below: this may run while another exception is
    // unwinding, and a second one leaving a destructor would end the program.
    if (!armed || !printing::hasStore()) return;
    try {
      printing::dropTable(printing::store().tables(), printing::kDataTable);
      if (lines) printing::dropTable(printing::store().tables(), printing::kLinesTable);
    } catch (const db::Error&) {
    }
  }
};

// Values of the window's DoType that decide the course of a print: a new document may be saved
// first and is followed by a blank one, a viewed one is printed without posting.
const QString kAdd = QStringLiteral("添加");
const QString kView = QStringLiteral("查看");

}  // namespace

namespace documents {

// The print of the document a window shows: the print layout of its kind brought up to date with the
// window, and the print data tables filled from its line grid, for the print window.
class DocumentPrint {
 public:
  // Takes the grid pointers and column numbers from the window as it stands, so the window must be
  // built, and any save that rebuilds it must be over, before this runs.
  DocumentPrint(TFwcheck& window, bool special);
  // The layout rows and the data tables, in one transaction of the layout.
  void prepare();
  // The print window on the layout and the data; direct prints without showing it.
  void show(bool direct);

 private:
  void refreshHeadItems(const std::vector<db::Row>& headRows);
  void refreshTotals();
  void refreshCapitalAmounts();
  void refreshTableColumns();
  void dropVanishedItems();
  void refreshEntryTime();
  void ensureLensDetailItem();
  void refreshOperator();
  void refreshShopItems();
  void ensureDateAndPageNumber();
  // Empty optional when the window has no label of that name, which differs from a label with
  // empty text: the first leaves the layout item alone, the second blanks its content.
  std::optional<QString> labelText(const char* objectName) const;
  void refreshTotal(const char* field, bool allowed, const QString& byColumn, const QString& key, bool mayCreate,
                    const Values& created);
  void makeDataTables();
  void copyLines();
  void groupLine(int row);
  void writePowerRanges();
  void copyFinishedGoods();

  TFwcheck& w_;
  QString kind_, type_, name_;
  LayoutRows L_;
  db::Connection& tables_;
  bool assembly_, inspection_;
  widgets::StringGrid* grid_;
  // Differs from grid_ for an assembly only. Captions, AB columns and the width of the data table
  // come from here, while copyLines reads grid_.
  widgets::StringGrid* columnsGrid_;  // the products' grid of an assembly gives the table's columns
  QStringList headCaptions_, gridCaptions_;
  // Stays unset when the head has no memo control; show hands it to the print window beside the
  // layout.
  std::optional<QStringList> memoLines_;
  // Columns of grid_ by caption, 0 meaning that the grid has no such column. Column 0 marks filled
  // rows and can't be one of these, so 0 is free for that use.
  int nameCol_ = 0, qtyCol_ = 0, priceCol_ = 0, amountCol_ = 0;
  bool grouping_ = false;  // wholesale lines by goods name and price, with their power ranges
  PrintTablesGuard guard_;
};

void ensurePrintStore() { printing::sessionStore(); }

void wirePrinting(TFwcheck* w) {
  // Shared by both buttons. With ChoosePrintType set the press just opens the menu below the
  // button, and the print starts from the chosen action; otherwise it is the ordinary print at
  // once.
  auto press = [w](QPushButton* button) {
    if (w->ChoosePrintType) {
      w->PopupMenu4->popup(button->mapToGlobal(QPoint(0, button->height())));
      return;
    }
    client::guarded([w] { w->PrintDocument(false); });
  };
  // The window is the context object of each connection, so Qt drops the connection with it and
  // the captured pointer isn't used after its end.
  QObject::connect(w->SpeedButton3, &QPushButton::clicked, w, [w, press] { press(w->SpeedButton3); });
  QObject::connect(w->SpeedButton10, &QPushButton::clicked, w, [w, press] { press(w->SpeedButton10); });
  QObject::connect(w->N6, &QAction::triggered, w, [w] { client::guarded([w] { w->PrintDocument(false); }); });
  QObject::connect(w->N7, &QAction::triggered, w, [w] { client::guarded([w] { w->PrintDocument(true); }); });
  for (QPushButton* b : {w->SpeedButton3, w->SpeedButton10}) b->setEnabled(true);
  for (QAction* a : {w->N6, w->N7}) a->setEnabled(true);
}

}  // namespace documents

namespace documents {

// The initialisers run in the order of the members' declaration, and several lean on earlier ones:
// type_ on kind_, name_ on type_, L_ on name_, columnsGrid_ on assembly_ and grid_. The comma
// expression for L_ makes sure the print store exists before its layouts are taken, and tables_
// relies on that too. As an example, 批发单录入 becomes the type 批发单 and the layout 批发单打印, or 批发单特殊打印
// for the special print.
DocumentPrint::DocumentPrint(TFwcheck& window, bool special)
    : w_(window),
      kind_(window.WriteName),
      type_(kind_.left(kind_.size() - 2)),
      name_(type_ + (special ? QStringLiteral("特殊打印") : QStringLiteral("打印"))),
      L_((ensurePrintStore(), printing::store().layouts()), name_),
      tables_(printing::store().tables()),
      assembly_(kind_ == kAssembly),
      inspection_(kind_ == kInspection),
      grid_(qobject_cast<widgets::StringGrid*>(window.builtControl(QStringLiteral("mystringgrid")))),
      columnsGrid_(assembly_ ? qobject_cast<widgets::StringGrid*>(window.builtControl(QStringLiteral("mystringgrid1"))) : grid_) {
  // Column 0 is left out because it has no caption to print. dropVanishedItems later checks the
  // layout's table columns against this list.
  if (columnsGrid_)
    for (int c = 1; c < columnsGrid_->colCount(); ++c) gridCaptions_ << columnsGrid_->cell(c, 0);
  if (grid_)
    for (int c = 0; c < grid_->colCount(); ++c) {
      const QString caption = grid_->cell(c, 0);
      if (caption == kNameCaption) nameCol_ = c;
      if (caption == kQtyCaption) qtyCol_ = c;
      if (caption == kPriceCaption) priceCol_ = c;
      if (caption == kAmountCaption) amountCol_ = c;
    }
  // Without a goods name column there is nothing to group by, so the lines are then copied one by
  // one even if the window asks for grouping.
  grouping_ = window.GroupWholesaleLines && grid_ && nameCol_ > 0;
}

// The order of the steps matters. Head items, totals and columns come before dropVanishedItems,
// which needs the captions they gather. Both data tables must exist before copyLines, and
// writePowerRanges needs the finished groups. The assembly headings and rows are appended in
// printing order: raw materials, then products. The commit is the last step, so an error in any
// step leaves the layout changes uncommitted.
void DocumentPrint::prepare() {
  // Opened read-only, as the field definitions are just looked up here; the rows are fetched
  // before the layout transaction begins.
  db::Connection writeset(forms::writesetPath(client::sessionRoot()), db::OpenMode::ReadOnly);
  const std::vector<db::Row> headRows = writeset.query(
      QStringLiteral("SELECT * FROM writeset WHERE wname = ? AND setname = '主表字段' AND ifw = 'true' "
                     "AND coalesce(cfname, '') <> '' ORDER BY site, rowid"),
      {kind_});
  db::Transaction t(printing::store().layouts());
  refreshHeadItems(headRows);
  refreshTotals();
  refreshCapitalAmounts();
  refreshTableColumns();
  dropVanishedItems();
  makeDataTables();
  refreshEntryTime();
  ensureLensDetailItem();
  copyLines();
  writePowerRanges();
  copyFinishedGoods();
  refreshOperator();
  refreshShopItems();
  ensureDateAndPageNumber();
  t.commit();
}

void DocumentPrint::refreshHeadItems(const std::vector<db::Row>& headRows) {
  for (const db::Row& r : headRows) {
    const QString caption = r.text("cfname");
    // Noted before the control is looked up, so a defined field without a control on the window
    // keeps its item in dropVanishedItems.
    headCaptions_ << caption;
    QWidget* control = w_.controlByTag(int(r.integer("ord")));
    if (!control) continue;
    const QString site = r.text("site");
    // A site other than 上 or 下 gives an empty part. An existing item then keeps the part it has,
    // while a new one is created with the empty part.
    const QString part = site == QStringLiteral("上") ? printing::kTop : site == QStringLiteral("下") ? printing::kBottom : QString();
    // Stays unset for controls other than the three kinds below. The update then leaves the stored
    // content as it is, and a new item gets a null content.
    std::optional<QString> value;
    QString ptype = printing::kind::NameValue;
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
      value = e->text();
      // Printed before saving, the deal and received amounts are the ones the save stores: an empty
      // deal amount is the goods total, the received amount is what was paid less the change.
      const QString column = w_.money().headColumnOf(control);
      // An empty stored amount doesn't replace what the edit shows. Other filled edits print
      // exactly as typed.
      if (value->isEmpty() || sameText(column, QStringLiteral("sfmoney")) || sameText(column, QStringLiteral("cjmoney")))
        if (const QString stored = w_.money().amountToStore(column); !stored.isEmpty()) value = w_.money().twoDecimals(stored);
    } else if (auto* c = qobject_cast<QComboBox*>(control)) value = c->currentText();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(control)) {
      value = m->toPlainText();
      // The type also shields the item: dropVanishedItems removes head items of type NameValue, so
      // a memo item stays in the layout even if its caption goes.
      ptype = printing::kind::NameMemo;
      memoLines_ = m->toPlainText().split(QLatin1Char('\n'));
    }
    if (const auto id = L_.find(QStringLiteral("cfname"), caption, {}, true)) {
      // Only type, part and content are refreshed. Whether the item prints, its order and its
      // caption keep the values stored in the layout.
      Values v{{QStringLiteral("ptype"), ptype}};
      if (!part.isEmpty()) v.append({QStringLiteral("setname"), part});
      if (value) v.append({QStringLiteral("content"), *value});
      L_.update(*id, v);
    } else {
      L_.create({{QStringLiteral("ord"), r.integer("ord")}, {QStringLiteral("setname"), part},
                 {QStringLiteral("cfname"), caption}, {QStringLiteral("idstring"), caption},
                 {QStringLiteral("content"), value ? QVariant(*value) : QVariant()}, {QStringLiteral("ptype"), ptype},
                 {QStringLiteral("ifp"), printing::kTrue}});
    }
  }
}

std::optional<QString> DocumentPrint::labelText(const char* objectName) const {
  if (auto* l = qobject_cast<QLabel*>(w_.builtControl(QString::fromLatin1(objectName)))) return l->text();
  return std::nullopt;
}

// One total label of the window into its item, found by byColumn = key; created from created when
// the layout lacks it and mayCreate.
void DocumentPrint::refreshTotal(const char* field, bool allowed, const QString& byColumn, const QString& key, bool mayCreate,
                                 const Values& created) {
  const auto text = labelText(field);
  // Nothing is written when the label is absent or the kind doesn't allow the total, so the item
  // keeps its last content.
  if (!text || !allowed) return;
  if (const auto id = L_.find(byColumn, key, {}, true)) {
    // An existing item is refreshed even when mayCreate is false; that flag governs just the
    // creation below.
    L_.update(*id, {{QStringLiteral("content"), *text}, {QStringLiteral("ptype"), printing::kind::NameValue}});
  } else if (mayCreate) {
    Values v{{QStringLiteral("setname"), printing::kBottom}, {QStringLiteral("ptype"), printing::kind::NameValue},
             {QStringLiteral("ifp"), printing::kTrue}, {QStringLiteral("content"), *text}};
    v += created;
    L_.create(v);
  }
}

void DocumentPrint::refreshTotals() {
  // An assembly has outgoing and incoming totals side by side, so its first total is captioned
  // 合计出库数量. The search goes by idstring, which is 合计数量 in both cases, and finds the item whatever
  // its caption.
  refreshTotal("hjnumber", !inspection_, QStringLiteral("idstring"), QStringLiteral("合计数量"), true,
               assembly_ ? Values{{QStringLiteral("ord"), 1}, {QStringLiteral("idstring"), QStringLiteral("合计数量")},
                                  {QStringLiteral("cfname"), QStringLiteral("合计出库数量")}, {QStringLiteral("width"), 70}}
                         : Values{{QStringLiteral("ord"), 1}, {QStringLiteral("idstring"), QStringLiteral("合计数量")},
                                  {QStringLiteral("cfname"), QStringLiteral("合计数量")}, {QStringLiteral("lft"), 70},
                                  {QStringLiteral("width"), 70}});
  // For an assembly the amount is refreshed if its layout has the item, but isn't added to a
  // layout that lacks it.
  refreshTotal("hjmoney", !inspection_, QStringLiteral("idstring"), QStringLiteral("合计金额"), !assembly_,
               {{QStringLiteral("ord"), 2}, {QStringLiteral("cfname"), QStringLiteral("合计金额")},
                {QStringLiteral("idstring"), QStringLiteral("合计金额")}});
  // Outside an assembly this item carries the plain caption 合计数量, the same as the first total.
  // Their different idstrings keep the two apart, so a search by caption here could refresh the
  // wrong one.
  refreshTotal("hjnumber1", true, QStringLiteral("idstring"), QStringLiteral("合计入库数量"), true,
               {{QStringLiteral("ord"), 3}, {QStringLiteral("idstring"), QStringLiteral("合计入库数量")},
                {QStringLiteral("cfname"), assembly_ ? QStringLiteral("合计入库数量") : QStringLiteral("合计数量")}});
  refreshTotal("hjmoney1", true, QStringLiteral("idstring"), QStringLiteral("合计入库金额"), true,
               {{QStringLiteral("ord"), 4}, {QStringLiteral("idstring"), QStringLiteral("合计入库金额")},
                {QStringLiteral("cfname"), assembly_ ? QStringLiteral("合计入库金额") : QStringLiteral("合计金额")}});
  // The debit and credit totals are found by caption instead of idstring.
  refreshTotal("jfhj", true, QStringLiteral("cfname"), QStringLiteral("借方合计"), true,
               {{QStringLiteral("ord"), 1}, {QStringLiteral("cfname"), QStringLiteral("借方合计")},
                {QStringLiteral("idstring"), QStringLiteral("借方合计")}});
  refreshTotal("dfhj", true, QStringLiteral("cfname"), QStringLiteral("贷方合计"), true,
               {{QStringLiteral("ord"), 2}, {QStringLiteral("cfname"), QStringLiteral("贷方合计")},
                {QStringLiteral("idstring"), QStringLiteral("贷方合计")}});
}

void DocumentPrint::refreshCapitalAmounts() {
  // The ifp passed in counts at creation only. On later prints just the text and type are written,
  // so the choice stored in the layout stands.
  auto capitals = [this](const QString& caption, const QString& amount, qint64 ord, const QString& ifp) {
    const QString text = common::AmountToCapitals(amount);
    if (const auto id = L_.find(QStringLiteral("cfname"), caption, {}, true)) {
      L_.update(*id, {{QStringLiteral("content"), text}, {QStringLiteral("ptype"), printing::kind::NameValue}});
    } else {
      L_.create({{QStringLiteral("ord"), ord}, {QStringLiteral("setname"), printing::kBottom}, {QStringLiteral("cfname"), caption},
                 {QStringLiteral("idstring"), caption}, {QStringLiteral("content"), text},
                 {QStringLiteral("ptype"), printing::kind::NameValue}, {QStringLiteral("ifp"), ifp}, {QStringLiteral("width"), 50}});
    }
  };
  // The total in capitals needs the hjmoney label and is left out for assemblies, vouchers and
  // inspections, even where the label exists.
  if (const auto money = labelText("hjmoney"); money && !assembly_ && kind_ != kVoucher && !inspection_)
    capitals(QStringLiteral("合计金额大写"), *money, 3, printing::kTrue);
  static const QStringList tradeKinds = {"进货单录入", "进货退货单录入", "零售单录入", "批发单录入", "销售退货单录入"};
  // Created with ifp false, so the deal amount in capitals is there to be chosen but doesn't print
  // in a new layout.
  if (tradeKinds.contains(kind_)) capitals(QStringLiteral("成交金额大写"), w_.money().dealAmountText(), 5, printing::kFalse);
}

// The line number, then one table column per grid column, named AB<column>.
void DocumentPrint::refreshTableColumns() {
  // An inspection's table columns are left as the layout has them, and without a grid there are no
  // columns to take.
  if (inspection_ || !columnsGrid_) return;
  if (const auto id = L_.find(QStringLiteral("cfname"), QStringLiteral("行号")))
    L_.update(*id, {{QStringLiteral("ord"), 0}, {QStringLiteral("efname"), column(1)}, {QStringLiteral("idstring"), column(1)}});
  else
    L_.create({{QStringLiteral("setname"), printing::kTable}, {QStringLiteral("ord"), 0}, {QStringLiteral("width"), 10},
               {QStringLiteral("cfname"), QStringLiteral("行号")}, {QStringLiteral("efname"), column(1)},
               {QStringLiteral("idstring"), column(1)}, {QStringLiteral("ifp"), printing::kTrue}});
  // Starts at 2 because column 1 is the line number handled above. A known column gets its AB name
  // anew, since the grid may have moved it: a caption now in column 5 must read AB5, whatever it
  // read before. Its order, width and print choice are kept.
  for (int k = 2; k < columnsGrid_->colCount(); ++k) {
    const QString caption = columnsGrid_->cell(k, 0);
    // The search is limited to the table part, so a head item with the same caption isn't turned
    // into a column.
    if (const auto id = L_.find(QStringLiteral("cfname"), caption, printing::kTable))
      L_.update(*id, {{QStringLiteral("efname"), column(k)}, {QStringLiteral("idstring"), column(k)}});
    else
      L_.create({{QStringLiteral("setname"), printing::kTable}, {QStringLiteral("ord"), k}, {QStringLiteral("cfname"), caption},
                 {QStringLiteral("efname"), column(k)}, {QStringLiteral("idstring"), column(k)},
                 {QStringLiteral("ifp"), printing::kTrue}});
  }
}

// Head items the window no longer has go; table columns it no longer has stop printing.
void DocumentPrint::dropVanishedItems() {
  // Items made by the code itself rather than by head fields. They are compared by idstring,
  // because a total's caption may differ from it, as 合计出库数量 does from 合计数量.
  static const QStringList kept = {"合计数量", "合计金额", "合计入库数量", "合计入库金额", "借方合计", "贷方合计",
                                   "合计金额大写", "成交金额大写", "录单时间"};
  auto listed = [](const QStringList& list, const QString& text) {
    for (const QString& s : list)
      if (sameText(s, text)) return true;
    return false;
  };
  for (const db::Row& r : L_.all()) {
    const QString part = r.text("setname");
    const QString caption = r.text("cfname");
    if ((part == printing::kTop || part == printing::kBottom) && r.text("ptype") == printing::kind::NameValue) {
      if (!listed(headCaptions_, caption) && !listed(kept, r.text("idstring"))) L_.remove(r.integer("rid"));
    } else if (part == printing::kTable && !listed(gridCaptions_, caption) && !sameText(caption, QStringLiteral("行号"))) {
      // Switched off instead of removed, so the column's other settings stay in the layout. The
      // idstring returns to the caption because its old AB name may now belong to another column.
      L_.update(r.integer("rid"), {{QStringLiteral("ifp"), printing::kFalse}, {QStringLiteral("idstring"), caption}});
    }
  }
}

// The data table with the columns of the line grid; an assembly's raw materials come under a heading.
void DocumentPrint::makeDataTables() {
  guard_.armed = true;
  // The marker column 0 isn't stored: a grid of 8 columns gives AB1 to AB7. The table has at least
  // one column, even without a grid.
  const int columnCount = columnsGrid_ ? columnsGrid_->colCount() - 1 : 1;
  printing::createDataTable(tables_, printing::kDataTable, std::max(columnCount, 1));
  // The first cell is the line number and stays blank, so the heading stands in the second column.
  // It has to be written before copyLines for the materials to come below it.
  if (assembly_) printing::appendDataRow(tables_, printing::kDataTable, {QString(), QStringLiteral("原材料：")});
}

void DocumentPrint::refreshEntryTime() {
  const QString entered = w_.Qmcheck.text(QStringLiteral("ldsj"));
  // A new item starts with ifp false. Later prints refresh the time alone and leave its place and
  // print choice as they are.
  if (const auto id = L_.find(QStringLiteral("cfname"), QStringLiteral("录单时间")))
    L_.update(*id, {{QStringLiteral("content"), entered}});
  else
    L_.create({{QStringLiteral("setname"), printing::kTop}, {QStringLiteral("cfname"), QStringLiteral("录单时间")},
               {QStringLiteral("idstring"), QStringLiteral("录单时间")}, {QStringLiteral("content"), entered},
               {QStringLiteral("ptype"), printing::kind::NameValue}, {QStringLiteral("ifp"), printing::kFalse}});
}

// Grouped wholesale lines print the lens powers of each group in the item 光度明细 from printtemp2.
void DocumentPrint::ensureLensDetailItem() {
  if (!grouping_) return;
  if (!L_.find(QStringLiteral("cfname"), QStringLiteral("光度明细"), {}, false, printing::kind::NameLines))
    L_.create({{QStringLiteral("setname"), printing::kBottom}, {QStringLiteral("ord"), 1},
               {QStringLiteral("cfname"), QStringLiteral("光度明细")}, {QStringLiteral("idstring"), QStringLiteral("光度明细")},
               {QStringLiteral("ptype"), printing::kind::NameLines}, {QStringLiteral("ifp"), printing::kFalse},
               {QStringLiteral("width"), 100}});
  // Made on every grouped print, also when the layout already has the item: groupLine inserts into
  // it for each line, and the guard drops it afterwards.
  printing::createLinesTable(tables_, true);
  guard_.lines = true;
}

namespace {
QStringList rowCells(widgets::StringGrid* grid, int r) {
  QStringList cells;
  // Starting at 1 puts grid column c at index c - 1, the cell for field ABc. groupLine counts on
  // this shift when it overwrites cells.
  for (int c = 1; c < grid->colCount(); ++c) cells << grid->cell(c, r);
  return cells;
}
}  // namespace

void DocumentPrint::copyLines() {
  if (!grid_) return;
  for (int r = 1; r < grid_->rowCount(); ++r) {
    // Column 0 is filled for rows that hold a line; the empty rows of the grid are passed over.
    // Row 0 holds the captions, so the loop starts at 1.
    if (grid_->cell(0, r).isEmpty()) continue;
    if (grouping_) groupLine(r);
    else printing::appendDataRow(tables_, printing::kDataTable, rowCells(grid_, r));
  }
}

// A wholesale line joins the printed line of its goods name and price (quantity and amount added up),
// or starts one; its power and quantity go to printtemp2.
void DocumentPrint::groupLine(int r) {
  // Text that isn't a number counts as 0, so a blank sum plus "3" gives 3.
  auto add = [](const QString& a, const QString& b) { return db::formatNumber(number(a).value_or(0) + number(b).value_or(0)); };
  const auto [goods, power] = splitGoodsName(grid_->cell(nameCol_, r));
  const QString qty = qtyCol_ ? grid_->cell(qtyCol_, r) : QString();
  // Written for each line before the group is looked for, so no power is lost when lines merge. A
  // power of -1.00/+0.50 with quantity 2 is stored as "-1.00/+0.50(2)".
  tables_.exec(QStringLiteral("INSERT INTO printtemp2 (goodsname, gd) VALUES (?, ?)"),
               {QVariant(goods), QVariant(QString(power + QStringLiteral("(") + qty + QStringLiteral(")")))});
  const QString price = priceCol_ ? grid_->cell(priceCol_, r) : QString();
  // Prices are compared as text: "10" and "10.00" make two groups. Without a price column the
  // goods name alone decides. The column names are built from numbers, and the cell values are
  // bound as parameters.
  const QString priceMatch = priceCol_ ? QStringLiteral(" AND %1 = ? COLLATE NOCASE").arg(column(priceCol_)) : QString();
  QVariantList args{goods};
  if (priceCol_) args << price;
  const auto found = tables_.queryOne(
      QStringLiteral("SELECT rowid AS rid, * FROM printtemp WHERE %1 = ? COLLATE NOCASE%2 ORDER BY rowid LIMIT 1")
          .arg(column(nameCol_), priceMatch),
      args);
  if (found) {
    // A blank quantity leaves the sum as it is. For goods A at price 10, a line of 2 followed by a
    // line of 3 leaves one printed line with 5; a line of A at price 12 starts another.
    if (qtyCol_ && !qty.isEmpty())
      tables_.exec(QStringLiteral("UPDATE printtemp SET %1 = ? WHERE rowid = ?").arg(column(qtyCol_)),
                   {add(found->text(column(qtyCol_)), qty), found->integer("rid")});
    if (amountCol_ && !grid_->cell(amountCol_, r).isEmpty())
      tables_.exec(QStringLiteral("UPDATE printtemp SET %1 = ? WHERE rowid = ?").arg(column(amountCol_)),
                   {add(found->text(column(amountCol_)), grid_->cell(amountCol_, r)), found->integer("rid")});
  } else {
    const int before = printing::rowCount(tables_, printing::kDataTable);
    QStringList cells = rowCells(grid_, r);
    // The name is stored without its power, as later lines are matched against it and
    // writePowerRanges adds the range at the end.
    cells[nameCol_ - 1] = goods;
    cells[0] = QString::number(before + 1);
    printing::appendDataRow(tables_, printing::kDataTable, cells);
  }
}

// Each grouped line's name gets the sphere and cylinder ranges of its lines: "(-1.00至-2.00/+0.50至+1.00)".
void DocumentPrint::writePowerRanges() {
  if (!grouping_) return;
  // The rows are fetched before the loop, so changing names inside it doesn't disturb the reading.
  // This must follow the last groupLine call: once a name carries its range, a further line of the
  // same goods would no longer match it.
  for (const db::Row& rec : tables_.query(QStringLiteral("SELECT rowid AS rid, * FROM printtemp ORDER BY rowid"))) {
    const QString goods = rec.text(column(nameCol_));
    const QString price = priceCol_ ? rec.text(column(priceCol_)) : QString();
    Range sphereMinus, spherePlus, cylMinus, cylPlus;
    // The grid is read again because printtemp holds just the sums. Lines belong to the record
    // when name and price agree with it, by the same split of the cell as in groupLine.
    for (int r = 1; r < grid_->rowCount(); ++r) {
      if (grid_->cell(0, r).isEmpty()) continue;
      const auto [rowGoods, power] = splitGoodsName(grid_->cell(nameCol_, r));
      if (rowGoods != goods || (priceCol_ ? grid_->cell(priceCol_, r) : QString()) != price) continue;
      const QStringList pieces = common::SplitString(power, QStringLiteral("/"));
      // A power needs exactly two parts, sphere and cylinder. A line without that form still
      // counts in the sums but not in the range.
      if (pieces.size() != 2) continue;
      for (int i = 0; i < 2; ++i) {
        const QString& p = pieces[i];
        if (p.isEmpty()) continue;
        const auto v = number(p.mid(1));
        if (!v) continue;
        // The leading sign selects the range and the rest is the magnitude: in "-1.00/+0.50" the 1
        // goes to the minus spheres and the 0.5 to the plus cylinders. A part without a sign is
        // left out.
        if (p.at(0) == QLatin1Char('-')) (i == 0 ? sphereMinus : cylMinus).take(*v);
        else if (p.at(0) == QLatin1Char('+')) (i == 0 ? spherePlus : cylPlus).take(*v);
      }
    }
    const QString sphere = rangeText(sphereMinus, spherePlus);
    const QString cylinder = rangeText(cylMinus, cylPlus);
    // With no usable power the name stays bare, without an empty pair of brackets.
    if (sphere.isEmpty() && cylinder.isEmpty()) continue;
    QString range = QStringLiteral("(") + sphere;
    // The slash follows a sphere range, so a cylinder range alone stands in the brackets without
    // one.
    if (!sphere.isEmpty()) range += QStringLiteral("/");
    range += cylinder + QStringLiteral(")");
    tables_.exec(QStringLiteral("UPDATE printtemp SET %1 = ? WHERE rowid = ?").arg(column(nameCol_)),
                 {QVariant(QString(goods + range)), rec.integer("rid")});
  }
}

void DocumentPrint::copyFinishedGoods() {
  if (!assembly_ || !columnsGrid_) return;
  // Appended after all material lines to the same table, which is why the two sections print one
  // below the other.
  printing::appendDataRow(tables_, printing::kDataTable, {QString(), QStringLiteral("成品：")});
  for (int r = 0; r < columnsGrid_->rowCount(); ++r)
    if (!columnsGrid_->cell(0, r).isEmpty()) printing::appendDataRow(tables_, printing::kDataTable, rowCells(columnsGrid_, r));
}

void DocumentPrint::refreshOperator() {
  const QString runner = w_.Qmcheck.text(QStringLiteral("runner"));
  // The name recorded with the document comes first; the session's user fills in when the document
  // has none.
  const QString operatorName = runner.isEmpty() ? client::sessionUserName() : runner;
  if (const auto id = L_.find(QStringLiteral("cfname"), QStringLiteral("操作员")))
    L_.update(*id, {{QStringLiteral("content"), operatorName}, {QStringLiteral("ptype"), printing::kind::NameValue}});
  else
    L_.create({{QStringLiteral("setname"), printing::kTail}, {QStringLiteral("ord"), 1}, {QStringLiteral("cfname"), QStringLiteral("操作员")},
               {QStringLiteral("idstring"), QStringLiteral("操作员")}, {QStringLiteral("content"), operatorName},
               {QStringLiteral("ptype"), printing::kind::NameValue}, {QStringLiteral("ifp"), printing::kTrue}});
}

void DocumentPrint::refreshShopItems() {
  transport::ClientDataset shop;
  // Read from the server on each print, so the items follow changes to the shop's record.
  shop.open(client::connection(), 2, QStringLiteral("select * from systemset where mkey=?"), {QStringLiteral("本单位信息")});
  printing::provideShopItems(L_, shop);
}

// The print date and the page number, only when the layout has none.
void DocumentPrint::ensureDateAndPageNumber() {
  // One constant serves as caption, idstring and type of the item. An item already present isn't
  // touched at all, and no content is written for a new one.
  for (const auto& [item, ord] : {std::pair{printing::kind::PrintDate, 4}, std::pair{printing::kind::PageNumber, 5}})
    if (!L_.find(QStringLiteral("cfname"), item))
      L_.create({{QStringLiteral("setname"), printing::kTail}, {QStringLiteral("ord"), ord}, {QStringLiteral("cfname"), item},
                 {QStringLiteral("idstring"), item}, {QStringLiteral("ptype"), item}, {QStringLiteral("ifp"), printing::kTrue}});
}

void DocumentPrint::show(bool direct) {
  // Works from the layout, the data table and the memo lines gathered before, not from the grids.
  // That matters because posting may have cleared the document window by now.
  TFprintset window(&w_);
  window.LayoutName = name_;
  window.DataTable = printing::kDataTable;
  window.MemoLines = memoLines_;
  // The window's open, print and close steps are called by hand in that order, without exec, so no
  // dialog waits for the user. Otherwise exec blocks until the window is closed, and the data
  // tables live that long.
  if (direct) {
    window.FormShow();
    window.SpeedButton11Click();
    window.FormClose();
  } else {
    window.exec();
  }
}

}  // namespace documents

void TFwcheck::PrintDocument(bool special) {
  Panel1->setFocus();  // the editor being typed in finishes its exit handling first
  if (built_.isEmpty()) return;
  // Both flags are overwritten, so a cashier's print goes out without the print window and posts
  // the document, whatever was set before.
  if (CashierMode) {
    PrintDirectly = true;
    PostAfterPrint = true;
  }
  // Has to come before the DocumentPrint is made: saving clears and shows the window again, and
  // the constructor keeps pointers to its grids.
  if (DoType == kAdd && SaveBeforePrint && !saveForPrint()) return;
  using AfterPrint = documents::DocumentPosting::AfterPrint;
  documents::DocumentPrint print(*this, special);
  print.prepare();
  // Posting comes after prepare because it may blank the window whose contents are to be printed.
  // DoType is read again here: a new document saved by saveForPrint is 修改 by now and ends in
  // Close, while one saved during posting is still 添加 and ends in Stay.
  const AfterPrint after = PostAfterPrint && DoType != kView ? posting().postForPrint() : AfterPrint::Stay;
  // Nothing has been printed yet. Leaving here also destroys the DocumentPrint, and its guard
  // drops the data tables.
  if (after == AfterPrint::Stop) return;
  print.show(PrintDirectly);
  if (after == AfterPrint::Close) close();  // the print tables are dropped with the print
}

// A new document is saved before it prints, and the window shows it stored.
bool TFwcheck::saveForPrint() {
  if (!SaveDocument()) return false;
  Changed = true;  // the opener's list now holds this document
  ClearBuilt();
  // Set before FormShow, so that the window comes up as a stored document being changed instead of
  // a new one.
  DoType = QStringLiteral("修改");
  FormShow();
  return true;
}

// Posting as part of printing: a refusal shows the stored document and prints nothing; a posted new
// document leaves a blank one after the print, a posted stored one closes the window.
documents::DocumentPosting::AfterPrint documents::DocumentPosting::postForPrint() {
  // With SaveBeforePrint a new document was already saved by saveForPrint; saving here covers the
  // other setting. A failed save stops before the server is asked.
  if (!w_.SaveBeforePrint) {
    if (!w_.SaveDocument()) return AfterPrint::Stop;
    w_.Changed = true;
  }
  const QString type = w_.WriteName.left(w_.WriteName.size() - 2);
  const QStringList args{type, QString::number(w_.DocId), QStringLiteral("审核"), QString()};
  // A call without an answer becomes an empty reply, which isn't "true" and is therefore handled
  // as a refusal.
  QString reply = client::connection().call(QStringLiteral("shcheck"), args).value_or(QString());
  bool quiet = false;
  // Two replies are questions rather than refusals. On a yes the check is repeated with "yes" and
  // its new reply replaces the old one, so the loop can go on to ask the second question. On a no
  // the reply stays, and quiet keeps the text just answered from being shown again.
  for (const QString& question : {QStringLiteral("的应收款已经超过其应收上限，是否继续发货。"),
                                  QStringLiteral("本单据审核后，就意味着您已经进入了正轨")}) {
    if (!reply.contains(question)) continue;
    if (ui::confirm(reply, &w_))
      reply = client::connection().call(QStringLiteral("shcheck"), {type, QString::number(w_.DocId), QStringLiteral("审核"), QStringLiteral("yes")})
                  .value_or(QString());
    else
      quiet = true;
  }
  if (reply != QLatin1String("true")) {
    if (!quiet) ui::information(refusalAsShown(reply), &w_);
    // The document is stored by now even though it wasn't posted, so the window must leave the
    // state of a new one; otherwise a further print could save it as new again.
    w_.ClearBuilt();
    w_.DoType = QStringLiteral("修改");
    w_.FormShow();
    return AfterPrint::Stop;
  }
  if (w_.DoType == kAdd) {
    w_.ClearBuilt();
    // Cleared before FormShow so the window doesn't bring back the posted document. DoType remains
    // 添加, and Stay lets the print go on with the data already copied.
    w_.DocId = 0;
    w_.FormShow();
    return AfterPrint::Stay;
  }
  return AfterPrint::Close;
}
