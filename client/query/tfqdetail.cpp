/*
 * Fills and runs a window that lists the rows behind one query figure, steered by DetailKind and
 * by the definitions kept in the local readset table. The first show builds the title, condition
 * boxes, columns and buttons, then composes the SQL and reads it from the local work tables or, in
 * batches, from the server. Fill turns the rows into cells by the rules of the built columns and
 * hands them to the grid at the end, so the header and the columns must be built before the query
 * runs. Closing writes changed column widths and order back to the same definitions.
 */
#include "tfqdetail.h"

#include "client/dialogs/tfset.h"
#include "client/session/connection.h"
#include "client/query/busywindow.h"
#include "client/query/celltext.h"
#include "client/query/detailactions.h"
#include "client/query/viewdocument.h"
#include "client/query/worktables.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// Kinds whose first button opens the document behind a row. The match is on the exact text, so a
// new kind that neither this list nor the rest of barButtons names gets no buttons at all.
const QStringList kDocumentDetailKinds{
    "进货明细查询",       "商品销售明细查询",     "客户销售明细查询",     "职员销售明细查询",   "验光师销售明细查询",
    "仓库销售明细查询",   "同价调拨明细查询",     "变价调拨明细查询",     "库存明细查询",       "进销存变动表明细查询",
    "报损明细查询",       "报溢明细查询",         "赠送明细查询",         "获赠明细查询",       "商品调价明细查询",
    "借进商品明细查询",   "借出商品明细查询",     "现金银行明细查询",     "应收明细查询",       "应付明细查询",
    "费用支出明细查询",   "其它收入明细查询",     "固定资产明细查询",     "职员回款明细查询",   "客户回款明细查询",
    "供货商收款明细查询", "经营情况明细查询",     "资产负债表(树形表)明细查询", "销售成本明细查询", "拆装/生产明细查询",
    "应收对帐查询",       "应付对帐查询",         "职员验光次数明细查询", "职员制镜数量明细查询", "应收单据明细查询",
    "应付单据明细查询",   "应收对帐按类查询",     "应付对帐按类查询",     "客户介绍人数明细查询"};
const QStringList kChartKinds{"商品销售每月比较查询", "现金银行每月比较查询", "费用支出每月比较查询",
                              "其它收入每月比较查询", "固定资产每月比较查询", "经营情况每月比较查询",
                              "资产负债表(树形表)每月比较查询", "资产负债表(平衡表)每月比较查询", "商品分布查询"};
// Kinds read from the local work tables whatever table name their definition lists first;
// RunDetailQuery combines both tests into LocalMode.
const QStringList kForcedLocal{"商品销售每月比较查询", "库存明细查询", "现金银行明细查询", "现金银行每月比较查询", "商品销售单品分析查询"};
// Kinds that show the status bar. ShowDetailTotals has a branch for each of them, so a kind added
// here needs one there too, or its bar stays empty.
const QStringList kFooterKinds{"应收明细查询", "应付明细查询", "库存明细查询", "现金银行明细查询", "经营情况明细查询",
                               "资产负债表(树形表)明细查询"};
// Shown as "..." to a user without the cost right.
const QStringList kDetailMasked{"出库金额", "入库金额", "库存余额", "成本均价", "库存金额", "盘点金额", "实际金额", "盈亏金额", "进货金额"};
// Headings under which Fill shows a running total of the field sl instead of a field of their own:
// rows with 5, 3 and 2 read 5, 8 and 10.
const QStringList kQuantitySums{"累计进货量", "累计销售量", "累计调拨数量", "累计报损量", "累计报溢量",
                                "累计赠送量", "累计获赠量", "累计借进量",   "累计还出量", "累计调价数量"};
// The same for money: headings that show the running total of the field je.
const QStringList kAmountSums{"累计进货额", "累计销售额", "累计调拨金额", "累计报损额", "累计报溢额",
                              "累计赠送额", "累计获赠额", "累计借进额",   "累计调价金额"};
const QString kCostRight = QStringLiteral("查看成本及毛利权限");
const QString kNoResult = QStringLiteral("请选择查询结果。");

// One button of the bottom bar. The handler is at once the button's object name, the key looked up
// in actionBuilt and the name RunAction dispatches on, so the three must agree.
struct BarButton {
  const char* caption;
  int width;
  const char* handler;
};

// The buttons of a kind from left to right, with its own actions before the shared settings, print
// and exit. A kind not named here gets an empty list, and the window is then closed by Escape or
// its frame.
QList<BarButton> barButtons(const QString& kind) {
  const BarButton settings{"显示设置(&X)", 75, "DisplaySettingsClick"};
  const BarButton print{"打印(&P)", 75, "PrintClick"};
  const BarButton close{"退出(&C)", 75, "CloseClick"};
  if (kDocumentDetailKinds.contains(kind)) return {{"查看凭证(&S)", 75, "ViewDocumentClick"}, settings, print, close};
  if (kind == QStringLiteral("进货渠道查询")) return {{"详细资料(&S)", 75, "ShowRecordClick"}, settings, print, close};
  if (kind == QStringLiteral("职员签到明细查询") || kind == QStringLiteral("商品销售单品分析查询")) return {settings, print, close};
  if (kChartKinds.contains(kind)) return {{"图形表示(&T)", 75, "ChartClick"}, settings, print, close};
  if (kind == QStringLiteral("盘盈盘亏")) return {{"自动盘盈盘亏(&V)", 97, "AutoStocktakeClick"}, settings, print, close};
  if (kind == QStringLiteral("单仓库上下限设置"))
    return {{"设置为合计值(&H)", 110, "SetLimitsToTotalClick"}, {"设置库存上下限(&S)", 110, "SetStoreLimitsClick"}, settings, print, close};
  if (kind == QStringLiteral("职员回款详情") || kind == QStringLiteral("客户回款详情"))
    return {{"排序(&P)", 75, "SortClick"}, {"明细帐(&D)", 75, "LedgerClick"}, settings, print, close};
  return {};
}

// What a double click or Enter on a row does. An empty name means nothing happens, because
// RunAction has no branch for it; kinds not named here open the document.
QString detailDrillHandler(const QString& kind) {
  if (kind == QStringLiteral("进货渠道查询")) return QStringLiteral("ShowRecordClick");
  if (kind == QStringLiteral("单仓库上下限设置")) return QStringLiteral("SetStoreLimitsClick");
  if (kind == QStringLiteral("职员回款详情") || kind == QStringLiteral("客户回款详情")) return QStringLiteral("LedgerClick");
  if (kind == QStringLiteral("职员签到明细查询") || kind == QStringLiteral("盘盈盘亏") || kind == QStringLiteral("商品分布查询")) return {};
  return QStringLiteral("ViewDocumentClick");
}

bool floatColumn(const QString& type) { return db::isNumericType(type) && !db::isIntegerType(type); }

}  // namespace

// The rows of one run made in the grid's compact form as they arrive and put into the grid at the
// end, so that a failed statement leaves the grid as it was. What each column does is worked out
// once from its caption.
class TFqdetail::Fill {
 public:
  // The running balance starts from DealAmount, which buildHeader reads from the conditions, so a
  // Fill must be made after the header is built.
  explicit Fill(TFqdetail& w) : w_(w), g_(w.StringGrid1), m_(w.StringGrid1->gridModel()), balance_(w.DealAmount) {}

  // Takes one batch of rows, and may be called many times in a run. The very first row decides
  // whether there is a result; its batch's columns also fix the field positions for all later
  // batches, which must therefore bring the same columns in the same order.
  void add(const transport::OpenResult& batch) {
    if (skip_ || !error_.isEmpty()) return;
    for (int r = 0; r < batch.rows.size(); ++r) {
      if (!begun_) {
        bool content = false;
        // Null, invalid and empty text count as no content, but a 0 does count, so a first row of
        // zeros is still shown.
        for (const QVariant& v : batch.rows.at(r)) content = content || !(v.isNull() || !v.isValid() || v.toString().isEmpty());
        if (!content) {
          skip_ = true;  // a sum over no rows: nothing to show
          return;
        }
        begin(batch);
        // A field missing from the result stops the run here, before any row is made; later
        // batches return at the top and finish reports the error.
        if (!error_.isEmpty()) return;
      }
      addRow(query::ResultRowView{batch, r});
    }
  }

  // Errors found while the server still sends wait until it has finished.
  void finish() {
    // The throw comes before the grid is touched, which is what keeps its present rows in place
    // when a run fails.
    if (!error_.isEmpty()) throw std::runtime_error(error_.toStdString());
    // Emptying the grid voids its texts: the rows' own texts are numbered into it only now.
    m_->clearRows();
    // Until now a text cell holds an index into texts_. Each text gets its number from the grid
    // once, and the cells are then switched over; cells of other kinds hold values and must be
    // left alone.
    std::vector<widgets::GridCell> numbered;
    numbered.reserve(texts_.size());
    for (const QString& t : texts_) numbered.push_back(m_->textCell(t));
    for (widgets::GridRow& row : rows_)
      for (widgets::GridCell& cell : row)
        if (cell.kind == widgets::GridCell::Text) cell = numbered[cell.text];
    // One line more than the rows, for the headings. The count is raised but not lowered: 40 rows
    // make 41 lines, while 5 rows leave the 17 lines set by BuildGridColumns, the rest blank.
    if (int(rows_.size()) + 1 > g_->rowCount()) g_->setRowCount(int(rows_.size()) + 1);
    if (!rows_.empty()) m_->putRows(1, std::move(rows_));
  }

 private:
  // How a shown column gets its value. begin picks one rule for each column and addRow carries it
  // out for every row.
  enum class Rule : char { AveragePurchase, Mask, AverageCost, CountAverage, Counted, Loss, Balance, QuantitySum, AmountSum, Field };
  struct Col {
    Rule rule = Rule::Field;
    // Whether the column uses up a field of the select list. Computed columns are not selected, so
    // they must leave the cursor of addRow where it is.
    bool takes = true;
    int field = -1;  // a whole-table read: the result field of the column's own name
  };

  // Finds a field that a computed column needs. The first missing name is kept as the error and
  // later ones are dropped; the -1 returned is harmless since no row is made after an error.
  int field(const transport::OpenResult& r, const char* name) {
    const int i = query::ResultRowView{r, 0}.index(QString::fromLatin1(name));
    if (i < 0 && error_.isEmpty()) error_ = QStringLiteral("the result has no field ") + QString::fromLatin1(name);
    return i;
  }

  // Works out, from the first batch and the headings in the grid, everything addRow needs. The
  // order of the tests matters: the mask is tried before the cost rules, so that 成本均价, 实际金额 and
  // 盈亏金额 show "..." to a user without the cost right instead of a computed figure.
  void begin(const transport::OpenResult& first) {
    begun_ = true;
    // A statement that reads the whole table ("select *") need not give the fields in the order of
    // the shown columns: a hidden month would shift every later month into its neighbour's column.
    byName_ = w_.LastSql.startsWith(QStringLiteral("select * "), Qt::CaseInsensitive);
    fixed_ = g_->fixedCols();
    cols_ = g_->colCount();
    // One letter for each field of the result, not for each grid column: f for fractional numbers,
    // i for integers, t for the rest. fieldCell looks up its field's letter here.
    for (const transport::ResultColumn& c : first.columns)
      types_.push_back(floatColumn(c.type) ? 'f' : db::isIntegerType(c.type) ? 'i' : 't');
    const QString& kind = w_.DetailKind;
    emptyNulls_ = kind == QStringLiteral("商品销售单品分析查询");
    // rules_ gets one entry for each grid column right of the fixed ones, so addRow finds the rule
    // of column c at c - fixed_.
    for (int c = fixed_; c < cols_; ++c) {
      const int shown = c - fixed_;
      const bool computed = shown < w_.shownColumns_.size() && w_.shownColumns_.at(shown).computed;
      const QString caption = g_->cell(c, 0);
      Col col;
      col.takes = false;
      if (caption == QStringLiteral("平均进价")) {
        col.rule = Rule::AveragePurchase;
        jhje_ = field(first, "jhje");
        jhsl_ = field(first, "jhsl");
      } else if (!w_.CanSeeCost && kDetailMasked.contains(caption)) {
        // Only a column that selects a field moves the cursor, so no column shifts for this user.
        col.rule = Rule::Mask;
        // A masked column that is computed was not selected and has no field to pass over; a
        // masked column that was selected still passes over its own.
        col.takes = !computed;
      } else if (caption == QStringLiteral("成本均价") && kind != QStringLiteral("商品分布查询")) {
        col.rule = Rule::AverageCost;
        kcmoney_ = field(first, "kcmoney");
        kcnumber_ = field(first, "kcnumber");
      } else if (caption == QStringLiteral("盘点均价") || caption == QStringLiteral("实际金额") || caption == QStringLiteral("盈亏金额")) {
        // All three need the counted money and quantity for a price; the two amounts each need one
        // more quantity, which is asked for only where used so that its absence is no error
        // elsewhere.
        col.rule = caption == QStringLiteral("盘点均价") ? Rule::CountAverage : caption == QStringLiteral("实际金额") ? Rule::Counted : Rule::Loss;
        pdmoney_ = field(first, "pdmoney");
        pdnumber_ = field(first, "pdnumber");
        if (col.rule == Rule::Counted) reallynumber_ = field(first, "reallynumber");
        if (col.rule == Rule::Loss) yknumber_ = field(first, "yknumber");
      } else if ((caption == QStringLiteral("应收余额") && kind == QStringLiteral("应收单据明细查询")) ||
                 (caption == QStringLiteral("应付余额") && kind == QStringLiteral("应付单据明细查询"))) {
        col.rule = Rule::Balance;
        sfmoney_ = field(first, "sfmoney");
      } else if (kQuantitySums.contains(caption)) {
        col.rule = Rule::QuantitySum;
        sl_ = field(first, "sl");
      } else if (kAmountSums.contains(caption)) {
        col.rule = Rule::AmountSum;
        je_ = field(first, "je");
      } else {
        col.rule = Rule::Field;
        col.takes = true;
        // A name the result does not have gives -1, which fieldCell turns into an empty cell;
        // unlike the fields of computed columns it is no error.
        if (byName_ && shown < w_.shownColumns_.size()) col.field = query::ResultRowView{first, 0}.index(w_.shownColumns_.at(shown).efname);
      }
      rules_.push_back(col);
    }
  }

  // A text kept by this fill until the grid takes it (finish).
  widgets::GridCell textCell(const QString& t) {
    if (t.isEmpty()) return {};
    // Equal texts share one entry, so a name repeated over thousands of rows is stored once. The
    // size before the append is the index of the new text.
    auto it = textIds_.constFind(t);
    if (it == textIds_.constEnd()) {
      it = textIds_.insert(t, quint32(texts_.size()));
      texts_ << t;
    }
    widgets::GridCell c;
    c.kind = widgets::GridCell::Text;
    c.text = *it;
    return c;
  }

  // A hidden key as ResultRowView::text writes it, kept as a number where it is one (most keys
  // are ids, each a text of its own otherwise).
  widgets::GridCell keyCell(const QVariant& value) {
    // A missing key gives an empty cell, not 0. applyPriceBasis relies on this difference when it
    // takes an empty first column as the end of the rows.
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) return widgets::GridCell::ofInteger(value.toLongLong());
    if (value.typeId() == QMetaType::Double) return widgets::GridCell::ofPlain(value.toDouble());
    return textCell(value.toString());
  }

  // A field that is not there and a null both count as 0 in the computed columns.
  static double number(const query::ResultRowView& v, int i) { return i < 0 ? 0 : v.at(i).toDouble(); }
  // A zero quantity gives a price of 0 instead of an infinite or undefined number.
  static double ratio(double num, double den) { return den == 0 ? 0 : num / den; }

  // Makes a cell by the type of the result field. A null fraction reads 0 unless emptyNulls_ is
  // set, whereas a null integer stays empty; an index outside the result also gives an empty cell.
  widgets::GridCell fieldCell(const query::ResultRowView& v, int i) {
    if (i < 0 || i >= int(types_.size())) return {};
    const QVariant value = v.at(i);
    switch (types_[size_t(i)]) {
      case 'f':
        if (emptyNulls_ && (value.isNull() || !value.isValid())) return {};
        return widgets::GridCell::ofCut(value.toDouble());
      case 'i':
        if (value.isNull() || !value.isValid()) return {};
        return widgets::GridCell::ofInteger(value.toLongLong());
      default:
        return textCell(v.text(i));
    }
  }

  // Lays out one row as hidden keys, row number, shown columns. With two hidden keys fixed_ is 3:
  // fields 0 and 1 go to cells 0 and 1, the row number to cell 2, and the cursor starts at field 2
  // for cell 3. Reading by position thus needs the hidden columns to come first in the
  // definition's order.
  void addRow(const query::ResultRowView& v) {
    widgets::GridRow out(static_cast<size_t>(cols_));
    // Counted over all batches, since rows_ keeps growing until finish.
    const int record = int(rows_.size()) + 1;
    if (fixed_ > 0) out[size_t(fixed_ - 1)] = widgets::GridCell::ofInteger(record);
    for (int k = 0; k < fixed_ - 1; ++k) out[size_t(k)] = k < v.r.columns.size() ? keyCell(v.at(k)) : widgets::GridCell();
    int cursor = std::max(0, fixed_ - 1);
    for (int c = fixed_; c < cols_; ++c) {
      const Col& col = rules_[size_t(c - fixed_)];
      widgets::GridCell& cell = out[size_t(c)];
      switch (col.rule) {
        case Rule::AveragePurchase:
          cell = widgets::GridCell::ofCut(ratio(number(v, jhje_), number(v, jhsl_)));
          break;
        case Rule::Mask:
          cell = textCell(query::kMask);
          break;
        case Rule::AverageCost:
          cell = widgets::GridCell::ofCut(ratio(number(v, kcmoney_), number(v, kcnumber_)));
          break;
        case Rule::CountAverage:
          cell = widgets::GridCell::ofCut(ratio(number(v, pdmoney_), number(v, pdnumber_)));
          break;
        case Rule::Counted:
        // The price of one counted piece times the actual or the differing quantity: pdmoney 300
        // and pdnumber 100 make a price of 3, and 8 pieces then read 24. With nothing counted
        // there is no price and the amount is 0.
        case Rule::Loss: {
          const double count = number(v, pdnumber_);
          const double n = number(v, col.rule == Rule::Counted ? reallynumber_ : yknumber_);
          cell = widgets::GridCell::ofCut(count == 0 ? 0 : n * (number(v, pdmoney_) / count));
          break;
        }
        case Rule::Balance:
          // The row's own payment is taken off before the balance is shown: from a deal of 1000,
          // payments of 300 and 200 read 700 and 500. The figures therefore depend on the order in
          // which the SQL returns the rows.
          balance_ -= number(v, sfmoney_);
          cell = widgets::GridCell::ofCut(balance_);
          break;
        case Rule::QuantitySum:
          quantities_ += number(v, sl_);
          cell = widgets::GridCell::ofCut(quantities_);
          break;
        case Rule::AmountSum:
          amounts_ += number(v, je_);
          cell = widgets::GridCell::ofCut(amounts_);
          break;
        case Rule::Field:
          cell = fieldCell(v, byName_ ? col.field : cursor);
          break;
      }
      // Moves on after the cell is made, so the next selected column reads the next field. With
      // byName_ the cursor is still counted but not used.
      if (col.takes) ++cursor;
    }
    rows_.push_back(std::move(out));
  }

  TFqdetail& w_;
  widgets::StringGrid* g_;
  widgets::StringGridModel* m_;
  bool begun_ = false, skip_ = false, byName_ = false;
  // The item analysis has no year's figure for the months' shares of the year, and no figure where a
  // month's sums are missing: those cells stay empty rather than read 0.
  bool emptyNulls_ = false;
  // The first error of the run. Once set, add takes no more rows and finish throws it.
  QString error_;
  int fixed_ = 0, cols_ = 0;
  // Indexed by result field, while rules_ below is indexed by shown column; the two differ as soon
  // as there are hidden or computed columns.
  std::vector<char> types_;
  std::vector<Col> rules_;
  // Positions of the fields that computed columns use, -1 until begin has found them.
  int jhje_ = -1, jhsl_ = -1, kcmoney_ = -1, kcnumber_ = -1, pdmoney_ = -1, pdnumber_ = -1, reallynumber_ = -1, yknumber_ = -1;
  int sfmoney_ = -1, sl_ = -1, je_ = -1;
  // Carried from row to row and from batch to batch; a fresh Fill for each run starts them again.
  double balance_ = 0, quantities_ = 0, amounts_ = 0;
  std::vector<widgets::GridRow> rows_;
  QStringList texts_;
  QHash<QString, quint32> textIds_;
};

// Makes the four stacked areas (condition boxes, grid, totals, buttons) but leaves them empty.
// Their content depends on DetailKind, which is not known yet here and must be set before the
// window is first shown.
TFqdetail::TFqdetail(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fqdetail"));
  setWindowTitle(QStringLiteral("查询明细"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(780, 560);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  ScrollBox1 = new QWidget(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  // Display only: the header's boxes take neither clicks nor focus, and keep their normal look.
  ScrollBox1->setAttribute(Qt::WA_TransparentForMouseEvents);
  ScrollBox1->setFixedHeight(0);
  outer->addWidget(ScrollBox1);

  StringGrid1 = new widgets::StringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setDefaultRowHeight(17);
  StringGrid1->setRowSelect(true);
  StringGrid1->setColumnsMovable(true);
  StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  outer->addWidget(StringGrid1, 1);
  // Both are watched because Qt sends a table's key presses to the view itself but its mouse
  // events to the viewport.
  StringGrid1->installEventFilter(this);
  StringGrid1->viewport()->installEventFilter(this);

  StatusBar1 = new QFrame(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFixedHeight(23);
  auto* sb = new QHBoxLayout(StatusBar1);
  sb->setContentsMargins(0, 0, 0, 0);
  sb->setSpacing(2);
  StatusBar1->hide();
  outer->addWidget(StatusBar1);

  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel2->setFixedHeight(32);
  outer->addWidget(Panel2);
}

TFqdetail::~TFqdetail() = default;

// Most titles are the kind without its last two characters: 库存明细查询 becomes 库存明细. The exceptions
// are kinds whose ending belongs to the title and kinds with a title of their own.
QString TFqdetail::captionOf(const QString& kind) {
  if (kind == QStringLiteral("职员回款详情") || kind == QStringLiteral("客户回款详情") || kind == QStringLiteral("盘盈盘亏")) return kind;
  if (kind == QStringLiteral("进销存变动表明细查询")) return QStringLiteral("商品进销存变动明细");
  if (kind == QStringLiteral("商品销售单品分析查询")) return QStringLiteral("单品分析");
  if (kind == QStringLiteral("应收对帐按类查询")) return QStringLiteral("应收对帐");
  if (kind == QStringLiteral("应付对帐按类查询")) return QStringLiteral("应付对帐");
  // A kind shorter than two characters gives an empty title.
  return kind.left(std::max<qsizetype>(0, kind.size() - 2));
}

bool TFqdetail::forcedLocal(const QString& kind) { return kForcedLocal.contains(kind); }

// Width and height are decided separately: a screen of 1024 by 768 gives 780 by 560, one of 640 by
// 480 gives 630 by 440.
QSize TFqdetail::windowSize(const QSize& screen) {
  int w = screen.width() - 10, h = screen.height() - 40;
  if (screen.width() >= 800) w = 780;
  if (screen.height() >= 600) h = 560;
  return {w, h};
}

void TFqdetail::setVisible(bool visible) {
  // The flag is set before FormShow runs, so neither a nested call nor a later hide and show
  // builds the window and queries again. Building first means the window appears with its final
  // size and rows.
  if (visible && !shown_) {
    shown_ = true;
    client::guarded([this] { FormShow(); });
  }
  QDialog::setVisible(visible);
}

// Closing by button, Escape or frame ends here, since QDialog turns a close into reject and that
// into done. The layout is saved once, and not at all for a window that was never shown and so has
// no columns built.
void TFqdetail::done(int result) {
  if (!closed_ && shown_) {
    closed_ = true;
    client::guarded([this] { FormClose(); });
  }
  QDialog::done(result);
}

void TFqdetail::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Enter and a double click on the grid both act as the kind's drill action. Returning true keeps
// the event from the grid and the dialog, which would otherwise handle it in their own way as
// well.
bool TFqdetail::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == StringGrid1) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      client::guarded([this] { StringGrid1DblClick(); });
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonDblClick && watched == StringGrid1->viewport()) {
    client::guarded([this] { StringGrid1DblClick(); });
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The order of the steps counts: the font is set before the header measures its captions, the cost
// right is read before Fill decides on masks, and the size is set before the header wraps its
// boxes to the window's width.
void TFqdetail::FormShow() {
  const transport::OpenResult other =
      client::connection().open(1, QStringLiteral("select name, f_value from systemset where mkey='其它配置'"));
  for (const QVariantList& row : other.rows)
    if (row.value(0).toString().compare(QStringLiteral("操作界面使用大字体"), Qt::CaseInsensitive) == 0 &&
        row.value(1).toString() == QStringLiteral("true")) {
      QFont f = font();
      f.setPixelSize(16);
      ScrollBox1->setFont(f);
      StringGrid1->setFont(f);
      StringGrid1->setDefaultRowHeight(22);
    }
  StatusBar1->setVisible(kFooterKinds.contains(DetailKind));
  CanSeeCost = client::sessionHolds(kCostRight);
  {
    const query::BusyWindow busy(this);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    resize(windowSize(screen.size()));
    // Building and querying share one guard, so a build that throws is not followed by a query on
    // half-made columns.
    client::guarded([this] {
      BuildDetailWindow();
      RunDetailQuery();
    });
    if (const QScreen* s = QGuiApplication::primaryScreen()) widenForColumns(s->availableGeometry());
  }
  // Taken after the columns have got their opening widths, so that FormClose sees a different sum
  // as a change by the user.
  WidthTotal = StringGrid1->colWidthSum();
}

// Widens the window to fit its columns, as far as the screen allows, and never narrows it. On a
// room 1366 wide with a frame of 16 the limit is 1350: a need of 1000 gives a window 1000 wide,
// 175 from the left edge, and a need of 2000 gives 1350.
void TFqdetail::widenForColumns(const QRect& room) {
  int columns = 0;
  // Hidden columns have the width -1 and must count as 0, or each would make the sum too small.
  for (int c = 0; c < StringGrid1->colCount(); ++c) columns += std::max(0, StringGrid1->colWidth(c));
  // The grid's frame and scroll bar, and a little room to spare.
  const int need = columns + StringGrid1->verticalScrollBar()->sizeHint().width() + 2 * StringGrid1->frameWidth() + 8;
  // Before the first show the frame is not known yet: room for a window manager's border is kept.
  const int frame = std::max(16, frameGeometry().width() - width());
  const int widest = room.width() - frame;
  if (need <= width() || widest <= width()) return;
  resize(std::min(need, widest), height());
  move(room.left() + (room.width() - width() - frame) / 2, y());
}

void TFqdetail::BuildDetailWindow() {
  setWindowTitle(captionOf(DetailKind));
  buildHeader();
  BuildGridColumns();
  buildButtons();
}

// Puts a caption and a read-only box for each condition from left to right, starting a new line
// where the width runs out. On the way it picks up TitlePrefix and DealAmount.
void TFqdetail::buildHeader() {
  // Only direct children are listed: each label or box deletes its own children, which must not be
  // deleted a second time from the list.
  for (QWidget* w : ScrollBox1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  TitlePrefix.clear();
  db::Connection local(client::readsetPath(), db::OpenMode::ReadOnly);
  const std::vector<db::Row> rows = local.query(
      QStringLiteral("select wobject, cfname, content, width, lft, tp, ord from readset "
                     "where rname=? and setname='查询条件' and ifr='true' order by ord"),
      {DetailKind});
  if (rows.empty()) {
    ScrollBox1->setFixedHeight(0);
    ScrollBox1->hide();
    return;
  }
  const int headerWidth = width();
  const QFontMetrics fm(ScrollBox1->font());
  int x = 7, y = 12;
  for (const db::Row& r : rows) {
    if (r.text("wobject") != QLatin1String("edit")) continue;
    const QString caption = r.text("cfname");
    const int boxWidth = int(r.integer("width"));
    auto* label = new QLabel(caption, ScrollBox1);
    label->adjustSize();
    const int labelWidth = fm.horizontalAdvance(caption);
    // Wraps before the label is placed: in a window 780 wide, a caption of 60 and a box of 120 at
    // x 600 would reach 789 with the margin, so they go to x 7, 30 lower.
    if (x + labelWidth + boxWidth + 9 > headerWidth) {
      x = 7;
      y += 30;
    }
    // A stored position other than 0 wins over the running one. x and y are then read back from
    // the label, so the following boxes flow on from wherever it was put.
    const int lft = int(r.integer("lft")), tp = int(r.integer("tp"));
    label->move(lft != 0 ? lft : x, tp != 0 ? tp : y);
    x = label->x();
    y = label->y();
    QString text = r.text("content");
    // The last condition that has a text wins.
    if (!text.isEmpty()) TitlePrefix = text;
    // Parsed from the text as stored, before the lines below replace or cut it. A text that is no
    // number counts as 0.
    if ((DetailKind == QStringLiteral("应收单据明细查询") || DetailKind == QStringLiteral("应付单据明细查询")) &&
        caption == QStringLiteral("成交金额"))
      DealAmount = db::parseNumber(text).value_or(0);
    // An empty condition sets no limit, and the box says so in words: from the opening, up to
    // today, or all.
    if (text.isEmpty())
      text = caption == QStringLiteral("起始日期") ? QStringLiteral("期初") : caption == QStringLiteral("终止日期") ? QStringLiteral("今天") : QStringLiteral("全部");
    else if (caption.contains(QStringLiteral("库存余额")))
      text = query::cutTwo(text);
    auto* box = new QLineEdit(text, ScrollBox1);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setProperty("tag", int(r.integer("ord")));
    QPalette p = box->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    box->setPalette(p);
    box->setGeometry(x + labelWidth + 3, y - 4, boxWidth, fm.height() + 8);
    // QRect::right() is the last pixel inside the box, so 1 is added to reach its edge; 35 is the
    // gap to the next caption.
    x = box->geometry().right() + 1 + 35;
  }
  ScrollBox1->setFixedHeight(y + 30);
  ScrollBox1->show();
}

// Reads the result columns in the order of ord. The grid and the select list both come from here,
// and that shared order is what lets Fill match fields to columns by position. selectedOnly leaves
// out the computed columns, marked by "truth-" in their field name, which the SQL must not ask
// for.
QList<TFqdetail::Column> TFqdetail::resultColumns(bool selectedOnly) const {
  db::Connection local(client::readsetPath(), db::OpenMode::ReadOnly);
  QList<Column> out;
  for (const db::Row& r : local.query(QStringLiteral("select cfname, efname, width from readset "
                                                     "where rname=? and setname='查询结果' and ifr='true' order by ord"),
                                      {DetailKind})) {
    const Column c{r.text("cfname"), r.text("efname"), int(r.integer("width")), r.text("efname").contains(QStringLiteral("truth-"))};
    if (selectedOnly && c.computed) continue;
    out << c;
  }
  return out;
}

// Lays out the grid as hidden columns, the row number 行号, then the shown columns, whose
// definitions go to shownColumns_ for Fill. It also empties the rows, so a query has to follow.
void TFqdetail::BuildGridColumns() {
  widgets::StringGrid* g = StringGrid1;
  const QList<Column> rows = resultColumns(false);
  int hidden = 0;
  for (const Column& r : rows) hidden += r.cfname.isEmpty() ? 1 : 0;
  g->setFixedCols(0);
  g->clearRows();
  g->setColCount(hidden + 1);
  g->setRowCount(17);
  for (int c = 0; c < hidden; ++c) g->setColWidth(c, -1);
  g->setColWidth(hidden, 37);
  g->setCell(hidden, 0, QStringLiteral("行号"));
  shownColumns_.clear();
  for (const Column& r : rows) {
    if (r.cfname.isEmpty()) continue;
    g->setColCount(g->colCount() + 1);
    g->setColWidth(g->colCount() - 1, g->openingWidth(r.cfname, r.width));
    g->setCell(g->colCount() - 1, 0, r.cfname);
    shownColumns_ << r;
  }
  if (rows.isEmpty()) {
    g->setColCount(g->colCount() + 1);
    g->setColWidth(g->colCount() - 1, -1);
  }
  // The columns stand in the definition's order again, whatever the user dragged before.
  QHeaderView* h = g->horizontalHeader();
  // Goes from left to right: once position i is right, later moves take sections from further
  // right and do not disturb it.
  for (int i = 0; i < h->count(); ++i)
    if (h->visualIndex(i) != i) h->moveSection(h->visualIndex(i), i);
  noColumns_ = shownColumns_.isEmpty();
  if (noColumns_) {
    g->setFixedCols(0);
    ui::information(kNoResult, this);
  } else {
    // The hidden columns and 行号 are the fixed ones; Fill takes the number of keys from this count,
    // and FormClose skips them by it.
    g->setFixedCols(hidden + 1);
  }
}

void TFqdetail::buildButtons() {
  qDeleteAll(buttons_);
  buttons_.clear();
  int x = 5;
  for (const BarButton& b : barButtons(DetailKind)) {
    auto* button = new QToolButton(Panel2);
    const QString handler = QString::fromLatin1(b.handler);
    button->setObjectName(handler);
    button->setText(QString::fromUtf8(b.caption));
    // Without focus on the buttons the keyboard stays with the grid, where Enter opens the current
    // row.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(x, 5, b.width, 22);
    button->setEnabled(actionBuilt(handler));
    connect(button, &QToolButton::clicked, this, [this, handler] { client::guarded([this, handler] { RunAction(handler); }); });
    button->show();
    buttons_ << button;
    x += b.width;
  }
}

void TFqdetail::RunDetailQuery() {
  // A build without a visible column has said so already and shows no rows.
  if (noColumns_) return;
  // Shown columns may all be computed, and a select list with no fields would be no valid SQL.
  if (resultColumns(true).isEmpty()) {
    ui::information(kNoResult, this);
    return;
  }
  const QString sql = DetailSql();
  {
    db::Connection local(client::readsetPath(), db::OpenMode::ReadOnly);
    // The first table listed for the kind decides where the whole statement is read.
    const auto first = local.queryOne(QStringLiteral("select etname from readset where rname=? and setname='查询表名' order by rowid"), {DetailKind});
    LocalMode = (first && first->text("etname").compare(query::kReadTemp, Qt::CaseInsensitive) == 0) || forcedLocal(DetailKind);
  }
  // Set before the rows arrive, because Fill looks at this text to tell a whole-table read from a
  // select list.
  LastSql = sql;
  Fill fill(*this);
  if (LocalMode) {
    fill.add(query::readWorkTables(query::workTables(), sql));
  } else {
    // The rows come in batches through the callback and are moved into Fill. open returns after
    // the last one, and finish then fills the grid or throws, in which case the totals are not
    // touched.
    client::connection().open(1, sql, {}, [&](const QList<transport::ResultColumn>& columns, QList<QVariantList>&& rows, bool) {
      fill.add(transport::OpenResult{columns, std::move(rows)});
    });
  }
  fill.finish();
  applyPriceBasis();
  ShowDetailTotals();
}

// Puts the statement together as select list, tables, DetailWhere, grouping, sorting. The
// condition, grouping and sorting texts are added as they are, so each must bring its own keyword,
// such as "where" or "order by".
QString TFqdetail::DetailSql() const {
  db::Connection local(client::readsetPath(), db::OpenMode::ReadOnly);
  QStringList tables;
  for (const db::Row& r : local.query(QStringLiteral("select etname from readset where rname=? and setname='查询表名' order by rowid"), {DetailKind}))
    tables << r.text("etname");
  // The text of the first definition row of that name, or an empty one if there is none, in which
  // case the clause is left out.
  auto firstText = [&](const char* setname) {
    const auto row = local.queryOne(QStringLiteral("select qstring from readset where rname=? and setname=? order by rowid"),
                                    {DetailKind, QString::fromUtf8(setname)});
    return row ? row->text("qstring") : QString();
  };
  QString sql;
  if (DetailKind == QStringLiteral("商品销售单品分析查询")) {
    // A whole-table read, which makes Fill find each column's field by name and not by position.
    sql = QStringLiteral("select * ");
  } else {
    QStringList names;
    for (const Column& c : resultColumns(true)) names << c.efname;
    sql = QStringLiteral("select ") + names.join(QLatin1Char(','));
  }
  sql += QStringLiteral(" from ") + tables.join(QLatin1Char(','));
  sql += QLatin1Char(' ') + DetailWhere;
  if (const QString grouping = firstText("分组"); !grouping.isEmpty()) sql += QLatin1Char(' ') + grouping;
  if (const QString sorting = firstText("排序"); !sorting.isEmpty()) sql += QLatin1Char(' ') + sorting;
  return sql;
}

// Reads from the same source as the last RunDetailQuery, which must have run first because it sets
// LocalMode.
transport::OpenResult TFqdetail::ReadDetail(const QString& sql) const {
  if (LocalMode) return query::readWorkTables(query::workTables(), sql);
  return client::connection().open(1, sql);
}

// Shows the stock distribution at another price than the average cost: price and amount are
// replaced row by row and the price heading is renamed. Other kinds, an empty basis and the
// average cost itself need no change.
void TFqdetail::applyPriceBasis() {
  if (DetailKind != QStringLiteral("商品分布查询") || PriceBasis.isEmpty() || PriceBasis == QStringLiteral("成本均价")) return;
  widgets::StringGrid* g = StringGrid1;
  const int priceCol = g->columnHeaded(QStringLiteral("成本均价"));
  const int quantityCol = g->columnHeaded(QStringLiteral("库存数量"));
  const int amountCol = g->columnHeaded(QStringLiteral("库存金额"));
  QString field;
  // Purchase and transfer prices are fetched only for a user with the cost right. Without it field
  // stays empty and the cells keep their mask; only the heading changes.
  if (PriceBasis == QStringLiteral("进货价") && CanSeeCost) field = QStringLiteral("jhprice");
  else if (PriceBasis == QStringLiteral("调拨价") && CanSeeCost) field = QStringLiteral("dbprice");
  else if (PriceBasis == QStringLiteral("零售价")) field = QStringLiteral("lsprice");
  if (!field.isEmpty() && priceCol >= 0) {
    QHash<QString, double> prices;
    const transport::OpenResult goods = client::connection().open(2, QStringLiteral("select id, ") + field + QStringLiteral(" from goods"));
    for (const QVariantList& r : goods.rows) prices.insert(r.value(0).toString(), r.value(1).toDouble());
    // The first column must hold the goods id, as it is the key into the prices. The loop stops at
    // the first row without one, because the grid can have blank lines below the result. Goods
    // without a price entry keep their figures.
    for (int row = 1; row < g->rowCount() && !g->cell(0, row).isEmpty(); ++row) {
      const auto it = prices.constFind(g->cell(0, row));
      if (it == prices.constEnd()) continue;
      g->setCell(priceCol, row, db::formatNumber(*it));
      const QString quantity = quantityCol >= 0 ? g->cell(quantityCol, row) : QString();
      // For example a price of 2.5 and a quantity of 4 make an amount of 10.
      if (!quantity.isEmpty() && amountCol >= 0)
        g->setCell(amountCol, row, common::CutCentsText(*it * db::parseNumber(quantity).value_or(0)));
    }
  }
  // Renamed last, since the column is found by its old heading above. BuildGridColumns puts the
  // old heading back before the next run.
  if (priceCol >= 0) g->setCell(priceCol, 0, PriceBasis);
}

// Fills the status bar with the sums of the kind's columns; a column the user has hidden or that
// is not defined sums to 0. Kinds without a branch leave the bar as it is.
void TFqdetail::ShowDetailTotals() {
  widgets::StringGrid* g = StringGrid1;
  auto sum = [&](const char* caption, bool skipMask) {
    const int col = g->columnHeaded(QString::fromUtf8(caption));
    return col < 0 ? 0.0 : g->gridModel()->columnSum(col, skipMask ? query::kMask : QString());
  };
  const QString& kind = DetailKind;
  if (kind == QStringLiteral("应收明细查询")) {
    setStatusPanels({{QStringLiteral("     应收增加合计："), sum("应收增加", false)}, {QStringLiteral("     应收减少合计："), sum("应收减少", false)}});
  } else if (kind == QStringLiteral("应付明细查询")) {
    setStatusPanels({{QStringLiteral("     应付增加合计："), sum("应付增加", false)}, {QStringLiteral("     应付减少合计："), sum("应付减少", false)}});
  } else if (kind == QStringLiteral("现金银行明细查询") || kind == QStringLiteral("经营情况明细查询") ||
             kind == QStringLiteral("资产负债表(树形表)明细查询")) {
    setStatusPanels({{QStringLiteral("     金额增加合计："), sum("增加金额", false)}, {QStringLiteral("     金额减少合计："), sum("减少金额", false)}});
  } else if (kind == QStringLiteral("库存明细查询")) {
    setStatusPanels({{QStringLiteral("     入库数量合计："), sum("入库数量", false)},
                     {QStringLiteral("     出库数量合计："), sum("出库数量", true)},
                     {QStringLiteral("     入库金额合计："), sum("入库金额", true)},
                     {QStringLiteral("     出库金额合计："), sum("出库金额", true)}});
  }
}

// Replaces the labels of the bar. Deleting a label also takes it out of the layout, and the equal
// stretch gives the new ones the same share of the width.
void TFqdetail::setStatusPanels(const QList<QPair<QString, double>>& panels) {
  qDeleteAll(status_);
  status_.clear();
  auto* layout = static_cast<QHBoxLayout*>(StatusBar1->layout());
  for (const auto& p : panels) {
    auto* label = new QLabel(p.first + query::cutText(p.second), StatusBar1);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(label, 1);
    status_ << label;
  }
}

QStringList TFqdetail::statusTexts() const {
  QStringList out;
  for (const QLabel* l : status_) out << l->text();
  return out;
}

// Saves the user's widths and column order to the definitions. A third column dragged to the front
// gets ord 1 and the former first gets 2; since resultColumns sorts by ord, the grid and the
// select list change together next time.
void TFqdetail::FormClose() {
  widgets::StringGrid* g = StringGrid1;
  const QList<int> order = g->visualColumns();
  QList<int> built;
  for (int c = 0; c < g->colCount(); ++c) built << c;
  // A dragged column changes no width: its order alone is worth keeping.
  if (g->colWidthSum() == WidthTotal && order == built) return;
  db::Connection local(client::readsetPath());
  db::Transaction t(local);
  const std::vector<db::Row> rows = local.query(
      QStringLiteral("select rowid as rid, cfname from readset where rname=? and setname='查询结果' and ord>0 order by rowid"), {DetailKind});
  int n = 1;
  for (const int c : order) {
    // Hidden keys and 行号 keep their stored place and use up no number.
    if (c < g->fixedCols()) continue;
    // A column is found by its heading, without regard to case, and the search ends at the first
    // match so that each column takes one number.
    for (const db::Row& r : rows)
      if (r.text("cfname").compare(g->cell(c, 0), Qt::CaseInsensitive) == 0) {
        local.exec(QStringLiteral("update readset set width=?, ord=? where rowid=?"), {g->colWidth(c), n, r.integer("rid")});
        ++n;
        break;
      }
  }
  t.commit();
}

// Tells buildButtons which buttons to enable. The names must match the branches of RunAction; a
// button whose handler is not listed here is shown but disabled.
bool TFqdetail::actionBuilt(const QString& handler) {
  static const QStringList built{"ViewDocumentClick", "DisplaySettingsClick", "CloseClick", "AutoStocktakeClick", "PrintClick", "ShowRecordClick",
                                 "ChartClick", "SetLimitsToTotalClick", "SetStoreLimitsClick", "SortClick", "LedgerClick"};
  return built.contains(handler);
}

// The single way from a button or a row to its action. A name with no branch, such as the empty
// one from detailDrillHandler, does nothing. DetailActions is made anew for each call, so it
// carries nothing from one action to the next.
void TFqdetail::RunAction(const QString& handler) {
  if (handler == QStringLiteral("ViewDocumentClick")) ViewDocumentClick();
  else if (handler == QStringLiteral("DisplaySettingsClick")) DisplaySettingsClick();
  else if (handler == QStringLiteral("CloseClick")) CloseClick();
  else if (handler == QStringLiteral("AutoStocktakeClick")) AutoStocktakeClick();
  else if (handler == QStringLiteral("PrintClick")) query::DetailActions(*this).PrintClick();
  else if (handler == QStringLiteral("ShowRecordClick")) query::DetailActions(*this).ShowRecordClick();
  else if (handler == QStringLiteral("ChartClick")) query::DetailActions(*this).ChartClick();
  else if (handler == QStringLiteral("SetLimitsToTotalClick")) query::DetailActions(*this).SetLimitsToTotalClick();
  else if (handler == QStringLiteral("SetStoreLimitsClick")) query::DetailActions(*this).SetStoreLimitsClick();
  else if (handler == QStringLiteral("SortClick")) query::DetailActions(*this).SortClick();
  else if (handler == QStringLiteral("LedgerClick")) query::DetailActions(*this).LedgerClick();
}

void TFqdetail::StringGrid1DblClick() { RunAction(detailDrillHandler(DetailKind)); }

void TFqdetail::ViewDocumentClick() { query::ViewDocument(this, *StringGrid1); }

// Lets the user change the kind's result columns and, if that was saved, rebuilds the columns and
// reads the rows again. The query must be repeated: the rebuild has emptied the grid, and the
// select list may have changed with the columns.
void TFqdetail::DisplaySettingsClick() {
  if (client::sessionRefuses(QStringLiteral("查询结果设置权限"), true)) return;
  {
    TFset set(this);
    set.SetKind = QStringLiteral("查询");
    set.LayoutName = DetailKind;
    set.ReadsetPart = QStringLiteral("查询结果");
    set.exec();
    // Leaving without saving keeps the grid and its rows as they are.
    if (!set.Saved) return;
  }
  const query::BusyWindow busy(this);
  BuildGridColumns();
  RunDetailQuery();
}

void TFqdetail::CloseClick() { close(); }
