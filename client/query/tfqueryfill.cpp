// The query window's result grid filled from a result, in the grid's compact form.
#include "tfquery.h"
#include "tfqueryshared.h"

#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfset.h"
#include "client/query/attendance.h"
#include "client/query/busywindow.h"
#include "client/query/customtab.h"
#include "client/query/monthreport.h"
#include "client/query/queryactions.h"
#include "client/query/querypresets.h"
#include "client/query/stockmatrix.h"
#include "client/query/worktables.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/rights.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMultiHash>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

// The rows of a result made in the grid's compact form, batch by batch, and put into the grid at
// once at the end; numbers keep their values and become texts when shown. What each column takes
// is worked out once from its caption; only the ledger's document type and repeated document
// decide per row. A dropped row leaves the cells it wrote for the next row to overwrite, as
// writing cell by cell did.
class TFquery::ResultFill {
 public:
  // Grid cells stay untouched until finish; add only collects rows, though it already advances the
  // window's ResultRow.
  ResultFill(TFquery& q, const QString& category) : q_(q), category_(category), m_(q.StringGrid1->gridModel()) {}

  // Takes the batches in order. Empty ones before the first row are passed over, because begin
  // needs a row to judge. Once begin has set skip_, later batches are ignored too.
  void add(const transport::OpenResult& batch, bool last) {
    if (skip_) return;
    if (!begun_) {
      if (batch.rows.isEmpty()) return;
      begin(batch);
      if (skip_) return;
    }
    if (matrix_) {
      // Placed only at the end, so that a failure half way leaves the grid as it was.
      for (const QVariantList& r : batch.rows) kept_.rows.append(r);
      return;
    }
    // Tells addRow whether the result has more than one row. A single row in the last batch gives
    // false; a single row with more to come gives true.
    const bool several = seen_ + batch.rows.size() > 1 || !last;
    seen_ += batch.rows.size();
    for (int ri = 0; ri < batch.rows.size(); ++ri) addRow(ResultRowView{batch, ri}, several);
  }

  // To be called once, after the last add, as it moves the collected rows away. ResultRow is the
  // next free row, so a value of 8 cuts the grid to the captions and seven rows.
  void finish() {
    // The subject reports end on their last row, or on 100 empty rows when they wrote none.
    static const QStringList subjectKinds{"经营情况查询", "资产负债表(树形表)查询", "资产负债表(平衡表)查询"};
    putRows();
    if (subjectKinds.contains(q_.QueryKind)) q_.StringGrid1->setRowCount(q_.ResultRow > 1 ? q_.ResultRow : 100);
  }

 private:
  void putRows() {
    if (!begun_ || skip_) return;
    if (matrix_) {
      // The matrix kinds bypass pending_ and the column rules; StockMatrix places each kept row
      // itself.
      for (int r = 0; r < kept_.rows.size(); ++r)
        q_.isLensKind(q_.QueryKind) ? query::StockMatrix(q_).placeLensRow(kept_, r) : query::StockMatrix(q_).placeFrameRow(kept_, r);
      return;
    }
    widgets::StringGrid* g = q_.StringGrid1;
    // seen_ counts dropped rows as well, so 50 rows read ask for at least 51 grid rows with the
    // captions. By category, addRow has already worked out the count. The grid is only enlarged
    // here.
    if (!byCategory_ && rowCount_ < int(seen_) + 1) rowCount_ = int(seen_) + 1;
    if (rowCount_ > g->rowCount()) g->setRowCount(rowCount_);
    m_->putRows(start_, std::move(pending_));
    // The history draws reversed documents (column 1 holds their flag) in red.
    if (q_.QueryKind == QStringLiteral("经营历程查询"))
      for (int r = start_; r < q_.ResultRow; ++r)
        if (g->cell(1, r) == QLatin1String("true")) g->setRowTextColor(r, Qt::red);
  }

  // BlankNull: a field by its type, but a float without a value leaves the cell empty.
  enum class Rule : char { Commission, DaysUsed, Attendance, Category, Mask, Ratio, Margin, Points, Overdue, Share, Value, BlankNull };
  // Marks the ledger's money columns that receipts and payments fill from cjmoney instead of from
  // their own field.
  enum class Pay : char { None, Paid, Receivable, Payable };
  enum class DocType : char { Other, Receipt, Payment, SaleReturn, PurchaseReturn };
  enum class FieldKind : char { Float, Integer, Other };
  // What begin settles for one grid column, so that addRow need not compare captions for each row.
  struct Column {
    bool blankable = false;      // the ledger's repeated document leaves it empty
    bool zeroForPaying = false;  // "0" on receipts and payments
    Pay pay = Pay::None;
    bool negateOnSaleReturn = false, negateOnPurchaseReturn = false;
    bool dropIfEmpty = false;  // a row without this name is no row
    Rule rule = Rule::Value;
    // A column that takes no field leaves the next column to read the same one. A wrong value here
    // shifts every column to its right.
    bool takes = true;  // takes a field of the row
    // Result fields read by name, whatever the column's position; -1 means absent and counts as 0
    // in numberAt.
    int num = -1, den = -1;
    double scale = 1;
    QString counts;  // the attendance list the column shows
  };

  // Runs once, on the first batch with rows: decides whether there is anything to show, whether
  // the rows go to the matrix, and which rule each grid column follows.
  void begin(const transport::OpenResult& first) {
    begun_ = true;
    const QString& kind = q_.QueryKind;
    const ResultRowView v0{first, 0};
    bool content = false;
    // A first row made up of nulls and empty texts counts as no result, and the whole fill is
    // skipped.
    for (const QVariant& v : first.rows.first()) content = content || !(v.isNull() || !v.isValid() || v.toString().isEmpty());
    // For these two kinds the first field alone decides, so a row with other values but no first
    // field still counts as empty.
    if (kind == QStringLiteral("职员验光次数查询") || kind == QStringLiteral("职员制镜数量查询")) {
      const QVariant f = first.rows.first().value(0);
      content = f.isValid() && !f.isNull() && !f.toString().isEmpty();
    }
    // These are filled whatever the first row holds.
    if (q_.QueryMode.contains(QStringLiteral("自定义按类")) || kind == QStringLiteral("赠送查询")) content = true;
    if (!content) {
      skip_ = true;
      return;
    }
    if (isLensKind(kind) || kind == QStringLiteral("镜架库存查询")) {
      matrix_ = true;
      kept_.columns = first.columns;
      return;
    }
    widgets::StringGrid* g = q_.StringGrid1;
    fixed_ = g->fixedCols();
    cols_ = g->colCount();
    ledger_ = kind == QStringLiteral("销售流水帐查询") || kind == QStringLiteral("进货流水帐查询");
    byCategory_ = q_.QueryMode.contains(QStringLiteral("按类查询"));
    customByCategory_ = q_.QueryMode.contains(QStringLiteral("自定义按类"));
    rowCount_ = g->rowCount();
    // pending_ counts from here: if the fill begins at ResultRow 12, pending_[0] is grid row 12
    // and the rows above it are left alone.
    start_ = q_.ResultRow;
    for (const transport::ResultColumn& c : first.columns)
      fieldKinds_.push_back(isFloatType(c.type) ? FieldKind::Float : isIntegerType(c.type) ? FieldKind::Integer : FieldKind::Other);
    djtypeField_ = v0.index(QStringLiteral("djtype"));
    cjmoneyField_ = v0.index(QStringLiteral("cjmoney"));
    ysrqField_ = v0.index(QStringLiteral("ysrq"));
    if (kind == QStringLiteral("积分变化查询"))
      points_ = {v0.index(QStringLiteral("jfchange")), v0.index(QStringLiteral("jsrjfchange")), v0.index(QStringLiteral("khid")),
                 v0.index(QStringLiteral("customerid"))};

    // The columns that a further line of the same document still shows; the others are blanked on
    // it.
    const QStringList ledgerKept{"商品编号", "商品全名", "数量", "价格", "金额", "零售价", "折扣"};
    auto any = [](const QString& caption, std::initializer_list<const char*> names) {
      return std::any_of(names.begin(), names.end(), [&](const char* n) { return caption == QString::fromUtf8(n); });
    };
    // Starts at column 0, fixed columns included, so that columns_ can be indexed by the grid's
    // column number.
    for (int col = 0; col < cols_; ++col) {
      const QString caption = g->cell(col, 0);
      Column c;
      if (ledger_) {
        c.blankable = !ledgerKept.contains(caption);
        c.zeroForPaying = any(caption, {"金额", "成交金额"});
        c.pay = caption == QStringLiteral("收付金额") ? Pay::Paid
                : caption == QStringLiteral("应收金额") ? Pay::Receivable
                : caption == QStringLiteral("应付金额") ? Pay::Payable
                                                        : Pay::None;
        // The deal and paid amounts turn negative on both kinds of return, the receivable only on
        // sales returns and the payable only on purchase returns.
        c.negateOnSaleReturn = any(caption, {"成交金额", "收付金额", "应收金额"});
        c.negateOnPurchaseReturn = any(caption, {"成交金额", "收付金额", "应付金额"});
      }
      // In the ledger a row without a goods name is kept; elsewhere it is dropped.
      c.dropIfEmpty = (caption == QStringLiteral("商品全名") && !ledger_) || any(caption, {"客商全名", "职员名称", "仓库名称"});
      // Sets up a quotient of two fields found by name, so the column uses up no field by
      // position.
      auto ratio = [&](const char* num, const char* den, double scale) {
        c.rule = Rule::Ratio;
        c.num = v0.index(QString::fromUtf8(num));
        c.den = v0.index(QString::fromUtf8(den));
        c.scale = scale;
        c.takes = false;
      };
      // The first match wins, so the order matters: the rules for one kind come first, and the
      // mask stands before the averages, or a user without the cost right would see 成本均价 worked
      // out.
      if (kind == QStringLiteral("职员提成查询") && caption == QStringLiteral("提成")) {
        c.rule = Rule::Commission;
        c.num = v0.index(QStringLiteral("xsje"));
        c.takes = false;
      } else if (kind == QStringLiteral("商品价格查询") && caption == QStringLiteral("进销差价")) {
        c.rule = Rule::Margin;  // retail less the last purchase price
        c.num = v0.index(QStringLiteral("lsprice"));
        c.den = v0.index(QStringLiteral("jhprice"));
        c.takes = false;
      } else if (kind == QStringLiteral("积分变化查询") && caption == QStringLiteral("积分变化")) {
        c.rule = Rule::Points;
      } else if (kind == QStringLiteral("回访客户查询") && caption == QStringLiteral("使用天数")) {
        c.rule = Rule::DaysUsed;  // days since the last fitting
        c.num = v0.index(QStringLiteral("pjrq"));
        c.takes = false;
      } else if (kind == QStringLiteral("迟到早退查询") && attendanceColumn(caption)) {
        c.rule = Rule::Attendance;  // the count of the row's employee
        c.num = v0.index(QStringLiteral("id"));
        c.counts = caption;
        c.takes = false;
      } else if (caption.contains(QStringLiteral("类别")) && !category_.isEmpty()) {
        c.rule = Rule::Category;
        c.takes = false;
      } else if (!q_.CanSeeCost && kMaskedCaptions.contains(caption)) {
        c.rule = Rule::Mask;
        // These three take no field when shown openly, so they must not take one when masked. The
        // other masked captions stand over a field of their own and still use it up.
        c.takes = !any(caption, {"成本均价", "平均进价", "毛利比重"});
      } else if (kind == QStringLiteral("应收应付查询") && ((caption == QStringLiteral("应收款") && !q_.CanQueryReceivable) ||
                                                       (caption == QStringLiteral("应付款") && !q_.CanQueryPayable))) {
        c.rule = Rule::Mask;  // the balance the user may not query; the totals pass it by
      } else if (caption == QStringLiteral("成本均价")) {
        ratio("kcje", "kcsl", 1);
      } else if (caption == QStringLiteral("平均进价")) {
        ratio("jhje", "jhsl", 1);
      } else if (caption == QStringLiteral("销售均价")) {
        ratio("xsje", "xssl", 1);
      } else if (caption == QStringLiteral("调拨均价")) {
        ratio("dbje", "dbsl", 1);
      } else if (caption == QStringLiteral("不含税均价")) {
        ratio("bhsje", "bhssl", 1);
      } else if (caption == QStringLiteral("毛利率(%)")) {
        // Masked or not, the column stands over no field, which is why takes is cleared after both
        // branches.
        if (q_.CanSeeCost) ratio("xsml", "xsje", 100);
        else c.rule = Rule::Mask;
        c.takes = false;
      } else if ((kind == QStringLiteral("应收单据查询") || kind == QStringLiteral("应付单据查询")) && caption == QStringLiteral("超期天数")) {
        c.rule = Rule::Overdue;
        c.takes = false;
      } else if (caption == QStringLiteral("销售比重") || caption == QStringLiteral("毛利比重")) {
        c.rule = Rule::Share;
        c.takes = false;
      } else if (kind == QStringLiteral("资产负债表(平衡表)查询")) {
        c.rule = Rule::BlankNull;  // a side without an item in this row
      }
      columns_.push_back(c);
    }
  }

  // The first row of a fill may continue a document from an earlier one, whose key is found only
  // in the grid; later rows find the key still in pending_.
  QString keyOfRow(int row) const {
    return row >= start_ ? m_->text(pending_[size_t(row - start_)][0]) : q_.StringGrid1->cell(0, row);
  }

  static double numberAt(const ResultRowView& v, int i) { return i < 0 ? 0 : v.at(i).toDouble(); }
  // The cell showing ResultRowView::text of a value, kept as a number where it is one.
  widgets::GridCell cellOf(const QVariant& v) {
    // Null gives an empty cell. 64-bit integers and doubles stay numbers, while other types go in
    // as text.
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::LongLong) return widgets::GridCell::ofInteger(v.toLongLong());
    if (v.typeId() == QMetaType::Double) return widgets::GridCell::ofPlain(v.toDouble());
    return m_->textCell(v.toString());
  }
  static bool emptyText(const QVariant& v) {
    // A double counts as filled even when it is 0; only null and empty text count as empty.
    return !v.isValid() || v.isNull() || (v.typeId() != QMetaType::Double && v.toString().isEmpty());
  }

  // Writes one result row to the pending row at ResultRow and advances ResultRow only when the
  // last column is reached, so a dropped row's place is used again.
  void addRow(const ResultRowView& v, bool several) {
    // Among several rows, one without a first field is dropped. A lone row is kept, so the
    // category still gets its line.
    if (customByCategory_ && several && v.text(0).isEmpty()) return;
    int& resultRow = q_.ResultRow;
    // By category one row is kept free below the current one: with 6 rows and ResultRow 5 the
    // count goes to 7.
    if (byCategory_ && rowCount_ == resultRow + 1) ++rowCount_;
    const int gr = resultRow;
    if (gr >= rowCount_) rowCount_ = gr + 1;
    // With start_ 1 and three rows pending, row 4 needs a new entry (4 - 1 = 3). After a dropped
    // row the entry is there already and is reused. A new entry starts from the grid's own row, so
    // cells that a dropped row never reached keep their content.
    if (size_t(gr - start_) == pending_.size()) {
      const widgets::GridRow* kept = m_->gridRow(gr);
      pending_.push_back(kept ? *kept : widgets::GridRow());
      pending_.back().resize(size_t(cols_));
    }
    widgets::GridRow& out = pending_[size_t(gr - start_)];
    if (fixed_ > 0) out[size_t(fixed_ - 1)] = widgets::GridCell::ofInteger(resultRow);
    for (int i = 0; i < fixed_ - 1; ++i) out[size_t(i)] = cellOf(v.at(i));

    DocType doc = DocType::Other;
    bool repeated = false;
    if (ledger_) {
      if (djtypeField_ >= 0) {
        const QString djtype = v.text(djtypeField_);
        doc = djtype == QStringLiteral("收款单")       ? DocType::Receipt
              : djtype == QStringLiteral("付款单")     ? DocType::Payment
              : djtype == QStringLiteral("销售退货单") ? DocType::SaleReturn
              : djtype == QStringLiteral("进货退货单") ? DocType::PurchaseReturn
                                                       : DocType::Other;
      }
      // Lines with the same first field as the row above belong to the same document. Row 1 has
      // only the captions above it and is never a repeat.
      repeated = gr > 1 && keyOfRow(gr - 1) == v.text(0);
    }
    const bool paying = doc == DocType::Receipt || doc == DocType::Payment;
    // The last fixed column shows the row number and uses no field. With three fixed columns,
    // fields 0 and 1 fill columns 0 and 1, and column 3 goes on with field 2.
    int field = fixed_ - 1;
    for (int col = fixed_; col < cols_; ++col) {
      const Column& c = columns_[size_t(col)];
      widgets::GridCell& cell = out[size_t(col)];
      // The ledger cases below replace what is shown but still use up the column's field, so the
      // default is true; only the rule branch consults the column.
      bool takes = true;
      if (c.blankable && repeated) {
        cell = widgets::GridCell();
      } else if (c.zeroForPaying && paying) {
        cell = m_->textCell(QStringLiteral("0"));
      } else if (c.pay != Pay::None && paying) {
        // A receipt of 200 shows 200 as paid and -200 as receivable; a payment does the same to
        // the payable.
        const bool minus = (c.pay == Pay::Receivable && doc == DocType::Receipt) || (c.pay == Pay::Payable && doc == DocType::Payment);
        const QString money = cjmoneyField_ < 0 ? QString() : v.text(cjmoneyField_);
        cell = m_->textCell(minus ? QStringLiteral("-") + money : money);
      } else if ((c.negateOnSaleReturn && doc == DocType::SaleReturn) || (c.negateOnPurchaseReturn && doc == DocType::PurchaseReturn)) {
        cell = m_->textCell(floatText(-v.at(field).toDouble()));
      } else if (c.dropIfEmpty && emptyText(v.at(field))) {
        // The row number was already written. If no further row takes this place, it would be left
        // standing on an empty line.
        if (fixed_ > 0) out[size_t(fixed_ - 1)] = widgets::GridCell();
        return;
      } else {
        takes = c.takes;
        switch (c.rule) {
          // Sales of 12000 with a base of 10000 and a rate of 3 give (12000 - 10000) * 3 / 100 =
          // 60.
          case Rule::Commission:
            // (sales - target) x rate %, cut, not rounded.
            cell = m_->textCell(
                common::CutCentsText((numberAt(v, c.num) - cellNumber(q_.CommissionBase)) * cellNumber(q_.CommissionRate) / 100));
            break;
          case Rule::DaysUsed:
            cell = m_->textCell(daysSince(c.num < 0 ? QString() : v.text(c.num)));
            break;
          case Rule::Attendance: {
            const auto list = q_.AttendanceCounts.constFind(c.counts);
            const QString id = c.num < 0 ? QString() : v.text(c.num);
            // An employee missing from the list gets an empty cell, not 0.
            cell = list != q_.AttendanceCounts.cend() && list->contains(id) ? widgets::GridCell::ofInteger(list->value(id)) : widgets::GridCell();
            break;
          }
          case Rule::Category:
            cell = m_->textCell(category_);
            break;
          case Rule::Mask:
            cell = m_->textCell(kMask);
            break;
          case Rule::Ratio: {
            const double d = numberAt(v, c.den);
            // A zero or missing denominator gives 0. A profit of 30 on sales of 120 with scale 100
            // gives 25.
            const double x = d != 0 ? numberAt(v, c.num) / d * c.scale : 0;
            cell = widgets::GridCell::ofCut(x);
            break;
          }
          case Rule::Margin: {
            const double retail = numberAt(v, c.num), bought = numberAt(v, c.den);
            // The margin needs both prices: 50 less 30 gives 20, but with either one at 0 the cell
            // shows "0".
            cell = m_->textCell(retail != 0 && bought != 0 ? common::CutCentsText(retail - bought) : QStringLiteral("0"));
            break;
          }
          case Rule::Points: {
            // The row's customer bought (khid is the buyer) or introduced the buyer.
            const bool buyer = v.text(points_.customer) == v.text(points_.khid);
            cell = m_->textCell(common::CutCentsText(numberAt(v, buyer ? points_.own : points_.introducer)));
            break;
          }
          case Rule::Overdue:
            cell = m_->textCell(daysSince(ysrqField_ < 0 ? QString() : v.text(ysrqField_)));
            break;
          case Rule::Share:
            cell = widgets::GridCell();
            break;
          case Rule::BlankNull:
          case Rule::Value: {
            // The grid may have more columns than the result has fields; past the end the value is
            // not treated as a number.
            const FieldKind fk = size_t(field) < fieldKinds_.size() ? fieldKinds_[size_t(field)] : FieldKind::Other;
            const QVariant value = v.at(field);
            // Under the plain rule a null float would go on to ofCut as 0; BlankNull stops that
            // here.
            if (c.rule == Rule::BlankNull && fk == FieldKind::Float && (!value.isValid() || value.isNull())) cell = widgets::GridCell();
            else if (fk == FieldKind::Float) cell = widgets::GridCell::ofCut(v.at(field).toDouble());
            else if (fk == FieldKind::Integer) cell = widgets::GridCell::ofInteger(v.at(field).toLongLong());
            else cell = cellOf(v.at(field));
            break;
          }
        }
      }
      // Reached by every column that did not drop the row, so field moves in step with the columns
      // that stand over a field.
      if (takes) ++field;
    }
    ++resultRow;
  }

  TFquery& q_;
  const QString category_;
  widgets::StringGridModel* m_;
  bool begun_ = false, skip_ = false, matrix_ = false;
  transport::OpenResult kept_;  // the matrix kinds' rows
  int fixed_ = 0, cols_ = 0, rowCount_ = 0, start_ = 1;
  bool ledger_ = false, byCategory_ = false, customByCategory_ = false;
  qsizetype seen_ = 0;
  // Indexed by the result's field, unlike columns_, which is indexed by the grid's column.
  std::vector<FieldKind> fieldKinds_;
  int djtypeField_ = -1, cjmoneyField_ = -1, ysrqField_ = -1;
  struct {
    int own = -1, introducer = -1, khid = -1, customer = -1;
  } points_;  // 积分变化查询: the fields the points column reads by name
  std::vector<Column> columns_;
  // Entry i belongs to grid row start_ + i. The last entry may hold the cells of a dropped row.
  std::vector<widgets::GridRow> pending_;
};

// Fills from a result already read, handed over as a single batch. Rows go in from ResultRow on,
// so the caller clears the grid or sets ResultRow first if the old rows are to go.
void TFquery::FillResultGrid(const QString& category, const transport::OpenResult& result) {
  ResultFill fill(*this, category);
  fill.add(result, true);
  fill.finish();
}

// Reads the statement from the server and forms the rows as the batches arrive; they reach the
// grid only in finish.
void TFquery::FillResultGridFrom(const QString& category, const QString& sql, bool clearFirst) {
  ResultFill fill(*this, category);
  client::connection().open(1, sql, {}, [&](const QList<transport::ResultColumn>& columns, QList<QVariantList>&& rows, bool last) {
    // Clearing waits for the first batch, so a statement that fails before it leaves the old rows
    // standing. It must precede add, because begin takes ResultRow as the fill's first row.
    if (clearFirst) {
      clearFirst = false;
      clearGridRows();
      ResultRow = 1;
    }
    fill.add(transport::OpenResult{columns, std::move(rows)}, last);
  });
  // Set only after the reading has returned, so one that throws leaves the former statement
  // recorded.
  ResultSql = sql;
  ResultLocal = false;
  fill.finish();
}

// Reads from the work tables and records the statement as a local one, where FillResultGridFrom
// records a server one. The grid is not touched; the caller passes the result to FillResultGrid.
transport::OpenResult TFquery::readLocalResult(db::Connection& work, const QString& sql) {
  transport::OpenResult result = query::readWorkTables(work, sql);
  ResultSql = sql;
  ResultLocal = true;
  return result;
}
