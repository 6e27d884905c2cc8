// The query window's handlers by name: the one table that the bottom bar and the drill-down reach
// them through, the drill-down itself, and the display settings with their re-run by mode.
#include "client/dialogs/tfset.h"
#include "client/query/busywindow.h"
#include "client/query/computedreports.h"
#include "client/query/customtab.h"
#include "client/query/documentrows.h"
#include "client/query/ledgerdetail.h"
#include "client/query/priceactions.h"
#include "client/query/queryactions.h"
#include "client/query/rowactions.h"
#include "client/query/querysort.h"
#include "client/query/staffstats.h"
#include "client/query/tfquery.h"
#include "client/query/viewdocument.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"

#include <QEvent>
#include <QKeyEvent>

namespace {

using Handler = void (*)(TFquery&, QObject* sender);

// One row ties a handler name to its body. The bodies in kActions capture nothing, so each
// converts to a plain function pointer and the table holds no window: the same rows serve every
// TFquery, which is handed in at the call.
struct ActionRow {
  // Compared exactly and case-sensitively with the name passed to RunAction, so a renamed entry
  // silently cuts off whoever still uses the old spelling.
  const char* name;
  // Many bodies build their action object (RecordActions, StockActions and the like) as a
  // temporary for one call. Whatever must outlast the click therefore belongs in the window's own
  // fields, as StocktakeStore or PriceMode do.
  Handler run;
};

// Every handler the bar and the drill-down name, with its body. A name not listed here leaves its
// button disabled and its drill-down doing nothing.
const ActionRow kActions[] = {
    {"DisplaySettingsClick", [](TFquery& q, QObject*) { q.DisplaySettingsClick(); }},
    {"SortClick", [](TFquery& q, QObject* s) { q.SortClick(s); }},
    {"CloseClick", [](TFquery& q, QObject*) { q.CloseClick(); }},
    {"PrintClick", [](TFquery& q, QObject* s) { q.PrintClick(s); }},
    {"PrintEnvelopesClick", [](TFquery& q, QObject*) { query::RecordActions(q).PrintEnvelopesClick(); }},
    {"ShowRecordClick", [](TFquery& q, QObject*) { query::RecordActions(q).ShowRecordClick(); }},
    {"ReplyMessageClick", [](TFquery& q, QObject*) { query::MessageActions(q).ReplyMessageClick(); }},
    {"DeleteMessageClick", [](TFquery& q, QObject*) { query::MessageActions(q).DeleteMessageClick(); }},
    {"ClearMessagesClick", [](TFquery& q, QObject*) { query::MessageActions(q).ClearMessagesClick(); }},
    {"DeleteCustomerNoteClick", [](TFquery& q, QObject*) { query::MessageActions(q).DeleteCustomerNoteClick(); }},
    {"SetDarevarStateClick", [](TFquery& q, QObject*) { query::MessageActions(q).SetDarevarStateClick(); }},
    {"BatchSetDarevarStateClick", [](TFquery& q, QObject*) { query::MessageActions(q).BatchSetDarevarStateClick(); }},
    {"BulkSmsClick", [](TFquery& q, QObject*) { query::MessageActions(q).BulkSmsClick(); }},
    {"CustomerRecordClick", [](TFquery& q, QObject*) { query::MessageActions(q).CustomerRecordClick(); }},
    {"ReplySmsClick", [](TFquery& q, QObject*) { query::MessageActions(q).ReplySmsClick(); }},
    {"DeleteSmsRecordClick", [](TFquery& q, QObject*) { query::MessageActions(q).DeleteSmsRecordClick(); }},
    {"ClearSmsRecordsClick", [](TFquery& q, QObject*) { query::MessageActions(q).ClearSmsRecordsClick(); }},
    {"ViewDocumentClick", [](TFquery& q, QObject*) { query::ViewDocument(&q, *q.StringGrid1); }},
    {"ShowLedgerDetail", [](TFquery& q, QObject* s) { query::AnalysisActions(q).ShowLedgerDetail(s); }},
    {"SetReceivableDueClick", [](TFquery& q, QObject*) { query::AccountActions(q).SetReceivableDueClick(); }},
    {"SetPayableDueClick", [](TFquery& q, QObject*) { query::AccountActions(q).SetPayableDueClick(); }},
    {"MarkReceivedClick", [](TFquery& q, QObject*) { query::AccountActions(q).MarkReceivedClick(); }},
    {"MarkPaidClick", [](TFquery& q, QObject*) { query::AccountActions(q).MarkPaidClick(); }},
    {"MakeReceiptClick", [](TFquery& q, QObject*) { query::MakeReceipt(q); }},
    {"MakePaymentClick", [](TFquery& q, QObject*) { query::MakePayment(q); }},
    {"ChartClick", [](TFquery& q, QObject*) { query::RecordActions(q).ChartClick(); }},
    {"MakePriceAdjustClick", [](TFquery& q, QObject*) { query::MakePriceAdjust(q); }},
    {"MakePurchaseClick", [](TFquery& q, QObject*) { query::MakePurchase(q); }},
    {"MakeTransferClick", [](TFquery& q, QObject*) { query::MakeTransfer(q); }},
    {"MakeSalesOrderClick", [](TFquery& q, QObject*) { query::MakeSalesOrder(q); }},
    {"MakePurchaseOrderClick", [](TFquery& q, QObject*) { query::MakePurchaseOrder(q); }},
    {"PurchaseChannelClick", [](TFquery& q, QObject*) { query::DrillDowns(q).PurchaseChannelClick(); }},
    {"EditPriceClick", [](TFquery& q, QObject*) { query::EditPrice(q); }},
    {"UniformPriceClick", [](TFquery& q, QObject*) { query::UniformPrice(q); }},
    {"UniformDiscountClick", [](TFquery& q, QObject*) { query::UniformDiscount(q); }},
    {"EditRetailDiscountClick", [](TFquery& q, QObject*) { query::EditRetailDiscount(q); }},
    {"UniformRetailDiscountClick", [](TFquery& q, QObject*) { query::UniformRetailDiscount(q); }},
    {"ReverseDocumentClick", [](TFquery& q, QObject*) { query::ReverseDocument(q); }},
    {"EditDocumentClick", [](TFquery& q, QObject*) { query::EditDocument(q); }},
    {"MakeTemplateClick", [](TFquery& q, QObject*) { query::MakeTemplate(q); }},
    {"EditDraftClick", [](TFquery& q, QObject*) { query::EditDraft(q); }},
    {"DeleteDraftClick", [](TFquery& q, QObject*) { query::DeleteDraft(q); }},
    {"ApproveAllDraftsClick", [](TFquery& q, QObject*) { query::ApproveAllDrafts(q); }},
    {"MakeStocktakeSheetClick", [](TFquery& q, QObject*) { query::StockActions(q).MakeStocktakeSheetClick(); }},
    {"ClearStocktakeClick", [](TFquery& q, QObject*) { query::StockActions(q).ClearStocktakeClick(); }},
    {"CountedQuantityClick", [](TFquery& q, QObject* s) { query::StockActions(q).CountedQuantityClick(s); }},
    {"EnterCountedQuantity", [](TFquery& q, QObject*) { query::StockActions(q).EnterCountedQuantity(QStringLiteral("单个输入")); }},  // the drill-down of 库存盘点, with "单个输入"
    {"BarcodeStocktakeClick", [](TFquery& q, QObject*) { query::StockActions(q).BarcodeStocktakeClick(); }},
    {"LensStocktakeClick", [](TFquery& q, QObject*) { query::StockActions(q).LensStocktakeClick(); }},
    {"PriceModeClick", [](TFquery& q, QObject*) { query::StockActions(q).PriceModeClick(); }},
    {"GoodsDistributionClick", [](TFquery& q, QObject*) { query::DrillDowns(q).GoodsDistributionClick(); }},
    {"SetStoreLimitsClick", [](TFquery& q, QObject*) { query::StockActions(q).SetStoreLimitsClick(); }},
    {"SetTotalLimitsClick", [](TFquery& q, QObject*) { query::StockActions(q).SetTotalLimitsClick(); }},
    {"BatchTotalLimitsClick", [](TFquery& q, QObject*) { query::StockActions(q).BatchTotalLimitsClick(); }},
    {"BatchStoreLimitsClick", [](TFquery& q, QObject*) { query::StockActions(q).BatchStoreLimitsClick(); }},
    {"MonthlyCompareClick", [](TFquery& q, QObject*) { query::AnalysisActions(q).MonthlyCompareClick(); }},
    {"ItemAnalysisClick", [](TFquery& q, QObject*) { query::AnalysisActions(q).ItemAnalysisClick(); }},
    {"EquityMonthlyClick", [](TFquery& q, QObject*) { query::AnalysisActions(q).EquityMonthlyClick(); }},
    {"SubjectQueryClick", [](TFquery& q, QObject*) { query::RecordActions(q).SubjectQueryClick(); }},
    {"SetCreditLimitClick", [](TFquery& q, QObject*) { query::AccountActions(q).SetCreditLimitClick(); }},
    {"SetCreditTermClick", [](TFquery& q, QObject*) { query::AccountActions(q).SetCreditTermClick(); }},
    {"ReconcileClick", [](TFquery& q, QObject*) { query::AnalysisActions(q).ReconcileClick(); }},
    {"PaymentDetailClick", [](TFquery& q, QObject*) { query::DrillDowns(q).PaymentDetailClick(); }},
    {"ClearPointsClick", [](TFquery& q, QObject*) { query::AccountActions(q).ClearPointsClick(); }},
};

// A linear search in table order, so the first of two equal names would win. The pointer leads
// into the static table and stays valid; callers must not free it.
const ActionRow* actionRow(const QString& name) {
  for (const ActionRow& a : kActions)
    if (name == QLatin1String(a.name)) return &a;
  // An unknown name ends here, and so does an empty one, since no row has an empty name. Callers
  // test for null before using the row.
  return nullptr;
}

// Enter on the grid, and a double-click anywhere on it (on an empty grid too), run the drill-down.
class DrillDownEvents : public QObject {
 public:
  // The window is also the QObject parent, so Qt deletes the filter together with it and
  // wireDrillDown needs to keep no pointer.
  explicit DrillDownEvents(TFquery* q) : QObject(q), q_(q) {}
  // One filter serves two watched objects: key presses are taken from the grid itself,
  // double-clicks from its viewport, which is the widget that receives the mouse in a scrolling
  // view. Each test therefore checks the watched object as well as the event type.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched == q_->StringGrid1) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Key_Return is the main Enter key and Key_Enter the one on the keypad; both must count.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Qt does not support exceptions leaving an event handler, so the drill-down is called
        // through client::guarded instead of directly.
        client::guarded([this, key] { q_->StringGrid1KeyDown(q_->StringGrid1, key); });
        // The key is consumed even if the kind has no drill-down. Passed on, an Enter that the
        // grid leaves unhandled would reach the dialog, where it can press a default button.
        return true;
      }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == q_->StringGrid1->viewport())
      client::guarded([this] { q_->StringGrid1DblClick(q_->StringGrid1); });
    // Everything else goes on to the grid, the double-click included: its own handling follows
    // once the drill-down has returned.
    return false;
  }

 private:
  // Not owned: this is the parent, which deletes the filter.
  TFquery* q_;
};

// The kinds that RunInCurrentMode sends to RunSpecialQuery when the mode is 常用按类查询; in that mode
// the others go to RunCommonQuery.
const QStringList kSpecialByCategory{"商品销售分布查询", "进销存变动表", "商品库存分布查询"};

}  // namespace

// StringGrid1 must exist by now. Call this once per window: a second filter would run the
// drill-down twice for one double-click, because the double-click is not consumed.
void TFquery::wireDrillDown() {
  auto* events = new DrillDownEvents(this);
  StringGrid1->installEventFilter(events);
  StringGrid1->viewport()->installEventFilter(events);
}

// Works from the general to the particular: the name must be in the table, then two handlers have
// conditions of their own that depend on QueryKind, and the rest are available in every kind.
// Nothing is cached, so the answer follows the local readset at the moment of asking.
bool TFquery::ActionAvailable(const QString& handler) const {
  const ActionRow* a = actionRow(handler);
  if (!a || !a->run) return false;
  // A kind's detail acts once its detail definition ships.
  if (handler == QLatin1String("ShowLedgerDetail")) return query::ledgerDetailShips(QueryKind, readsetPath());
  if (handler == QLatin1String("SortClick")) {
    // A kind sorts where it has a sort and a definition to keep the order in.
    if (query::sortDialogKind(QueryKind).isEmpty()) return false;
    // A report computed on the client keeps its order under its own name only: its custom name may
    // be another kind's twin (职员销售统计 and 职员销售查询 share 职员销售自定义查询).
    const QString custom = isComputedKind(QueryKind) ? QueryKind : query::customDefinitionName(QueryKind);
    // Opened read-only for this one question and closed on return, so no handle on the readset
    // outlives the check.
    db::Connection local(readsetPath(), db::OpenMode::ReadOnly);
    // One row under either name is enough. For a computed kind both parameters are the same name,
    // so the query then asks only for the kind's own definition.
    return local.queryOne(QStringLiteral("select 1 from readset where rname=? or rname=? limit 1"), {QueryKind, custom}).has_value();
  }
  return true;
}

// The availability test is repeated here because the drill-down arrives without a button that
// could have been disabled. An unavailable handler is skipped without a message.
void TFquery::RunAction(const QString& handler, QObject* sender) {
  const ActionRow* a = actionRow(handler);
  if (!a || !ActionAvailable(handler)) return;
  a->run(*this, sender);
}

// The kind alone decides the action. If drillHandler yields a name outside the table, RunAction
// drops it, so no test is needed here.
void TFquery::StringGrid1DblClick(QObject* sender) { RunAction(query::drillHandler(QueryKind), sender); }

void TFquery::StringGrid1KeyDown(QObject* sender, int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) StringGrid1DblClick(sender);
}

// The report object lives for this one run; what has to remain of the result is kept in the
// window.
void TFquery::RunSpecialQuery(const QString& mode) { query::ComputedReports(*this).Run(mode); }

// Splits QueryMode into tab and manner of run: 自定义按类查询, for example, becomes RunCustomQuery with
// 按类查询. QueryMode is only read, so repeating the run keeps the mode. Totals are left to the
// caller.
void TFquery::RunInCurrentMode(bool priceBasis) {
  if (QueryMode == QStringLiteral("常用按类查询")) {
    if (kSpecialByCategory.contains(QueryKind)) RunSpecialQuery(QStringLiteral("按类查询"));
    else RunCommonQuery(QStringLiteral("按类查询"));
  } else if (QueryMode == QStringLiteral("自定义一般查询")) {
    RunCustomQuery(QStringLiteral("一般查询"));
  } else if (QueryMode == QStringLiteral("自定义按类查询")) {
    RunCustomQuery(QStringLiteral("按类查询"));
  } else {
    // The fallback branch takes 常用一般查询 and any other value, including the empty mode of a window
    // that has not run yet.
    if (isComputedKind(QueryKind)) RunSpecialQuery(QStringLiteral("一般查询"));
    else RunCommonQuery(QStringLiteral("一般查询"));
    // Must follow the run, which has just refilled the grid. 成本均价 is left out because it needs no
    // second step after the plain run.
    if (priceBasis && QueryKind == QStringLiteral("库存查询") && PriceMode != QStringLiteral("成本均价")) ApplyPriceMode();
  }
}

// Permission first, then the chooser, then the repeated run: a refusal or an unsaved chooser
// leaves the grid as it was and sends no query.
void TFquery::DisplaySettingsClick() {
  if (client::sessionRefuses(QStringLiteral("查询结果设置权限"), true)) return;
  {
    // The inner block destroys the chooser before the busy window appears and the query runs.
    TFset set(this);
    // The definition depends on the mode as well as the kind, so the columns edited are those of
    // the result now on screen.
    set.LayoutName = query::resultDefinitionName(QueryKind, QueryMode);
    set.SetKind = QStringLiteral("查询");
    set.ReadsetPart = QStringLiteral("查询结果");
    set.exec();
    if (!set.Saved) return;
  }
  // Held to the end of the method, so it covers the totals as well as the run.
  const query::BusyWindow busy(this);
  // True because the new run overwrites the grid, and a price basis chosen earlier in 库存查询 would
  // otherwise be lost.
  RunInCurrentMode(true);
  ShowTotals();
}
