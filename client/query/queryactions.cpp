/*
 * Turns bottom-bar captions and query kinds into handler names. Two static tables hold the names:
 * one is keyed by the whole caption, the other lists the kinds under each double-click handler.
 * barHandler tests its one exception by kind before it asks the first table; drillHandler walks
 * the second and falls back to the ledger detail. The names are plain strings, so the compiler
 * does not notice one that differs from what RunAction knows, and a renamed handler has to change
 * in both places.
 */
#include "queryactions.h"

#include <QHash>
#include <QStringList>

namespace query {

namespace {

// A caption leads to the same handler in every bar, except where a kind names its own.
const QHash<QString, QString>& captionHandlers() {
  // The key is the caption with its access key, compared exactly: 查看单据 stands here three times,
  // for (&S), (&D) and (&A), and a fourth letter would need its own entry. One caption holds one
  // handler, so a kind that needs another handler for the same caption is settled in barHandler.
  static const QHash<QString, QString> table{
      {"显示设置(&X)", "DisplaySettingsClick"},     {"排序(&V)", "SortClick"},
      {"打印(&P)", "PrintClick"},                   {"打印信封(&M)", "PrintEnvelopesClick"},
      {"退出(&C)", "CloseClick"},                   {"消息内容(&S)", "ShowRecordClick"},
      {"详细资料(&S)", "ShowRecordClick"},          {"详细资料(&D)", "ShowRecordClick"},
      {"工资详情(&D)", "ShowRecordClick"},          {"回复(&H)", "ReplyMessageClick"},
      {"删除消息(&D)", "DeleteMessageClick"},       {"清空消息(&E)", "ClearMessagesClick"},
      {"删除记录(&D)", "DeleteCustomerNoteClick"},  {"查看单据(&S)", "ViewDocumentClick"},
      {"查看单据(&D)", "ViewDocumentClick"},        {"查看单据(&A)", "ViewDocumentClick"},
      {"查看凭证(&L)", "ViewDocumentClick"},        {"修改状态(&T)", "SetDarevarStateClick"},
      {"批量修改状态(&L)", "BatchSetDarevarStateClick"}, {"短信群发(&F)", "BulkSmsClick"},
      {"客户资料(&K)", "CustomerRecordClick"},      {"短信回复(&H)", "ReplySmsClick"},
      {"清空记录(&E)", "ClearSmsRecordsClick"},     {"明细帐(&M)", "ShowLedgerDetail"},
      {"明细帐(&D)", "ShowLedgerDetail"},           {"签到明细(&D)", "ShowLedgerDetail"},
      {"盘盈盘亏(&K)", "ShowLedgerDetail"},         {"修改应收期限(&E)", "SetReceivableDueClick"},
      {"标记为已收款(&B)", "MarkReceivedClick"},    {"生成收款单(&D)", "MakeReceiptClick"},
      {"修改应付期限(&E)", "SetPayableDueClick"},   {"标记为已付款(&B)", "MarkPaidClick"},
      {"生成付款单(&D)", "MakePaymentClick"},       {"图形表示(&T)", "ChartClick"},
      {"图形表示(&L)", "ChartClick"},               {"生成商品调价单(&S)", "MakePriceAdjustClick"},
      {"进货渠道(&F)", "PurchaseChannelClick"},     {"修改价格(&E)", "EditPriceClick"},
      {"统一价格(&A)", "UniformPriceClick"},        {"统一打折(&D)", "UniformDiscountClick"},
      {"修改零售折扣(&Z)", "EditRetailDiscountClick"}, {"统一零售折扣(&K)", "UniformRetailDiscountClick"},
      {"红字反冲(&F)", "ReverseDocumentClick"},     {"修改单据(&E)", "EditDocumentClick"},
      {"生成模板(&M)", "MakeTemplateClick"},        {"修改(&E)", "EditDraftClick"},
      {"删除(&D)", "DeleteDraftClick"},             {"全部审核(&A)", "ApproveAllDraftsClick"},
      {"生成销售订单(&M)", "MakeSalesOrderClick"},  {"生成进货订单(&M)", "MakePurchaseOrderClick"},
      {"生成盘点表(&M)", "MakeStocktakeSheetClick"}, {"清空盘点表(&E)", "ClearStocktakeClick"},
      {"实际数量(&N)", "CountedQuantityClick"},     {"条码盘点(&T)", "BarcodeStocktakeClick"},
      {"镜片盘点(&J)", "LensStocktakeClick"},       {"价格方式(&J)", "PriceModeClick"},
      {"商品分布(&F)", "GoodsDistributionClick"},   {"生成调拨单(&D)", "MakeTransferClick"},
      {"生成进货单(&M)", "MakePurchaseClick"},      {"每个仓库上下限(&M)", "SetStoreLimitsClick"},
      {"仓库合计上下限(&D)", "SetTotalLimitsClick"}, {"批量仓库合计上下限(&A)", "BatchTotalLimitsClick"},
      {"批量单个仓库上下限(&W)", "BatchStoreLimitsClick"}, {"每月比较(&B)", "MonthlyCompareClick"},
      {"单品分析(&F)", "ItemAnalysisClick"},        {"权益每月比较(&B)", "EquityMonthlyClick"},
      {"查询(&Q)", "SubjectQueryClick"},            {"往来限额(&E)", "SetCreditLimitClick"},
      {"往来期限(&T)", "SetCreditTermClick"},       {"往来对帐(&D)", "ReconcileClick"},
      {"回款详情(&X)", "PaymentDetailClick"},       {"积分清零(&E)", "ClearPointsClick"},
  };
  return table;
}

// One double-click handler with the kinds that share it. A kind should stand in one row at most,
// because the lookup stops at the first row that lists it.
struct DrillRow {
  const char* handler;  // empty: none
  QStringList kinds;
};

// No caption above leads to EnterCountedQuantity; the button 实际数量(&N) runs CountedQuantityClick
// instead. The kinds in the last row must stay listed although their handler is empty: a kind
// taken out of it would open the ledger detail on a double-click.
const QList<DrillRow>& drillRows() {
  static const QList<DrillRow> rows{
      {"ViewDocumentClick",
       {"配镜记录查询", "积分变化查询", "应收单据查询", "应付单据查询", "加工检测记录查询", "加工查询", "配送查询", "取镜查询",
        "现金银行回款统计", "经营历程查询", "销售流水帐查询", "进货流水帐查询"}},
      {"ShowRecordClick", {"回访客户查询", "短信收发记录查询", "消息记录查询", "客户备注记录查询", "往来客商查询", "消费群查询", "职员工资查询"}},
      {"EditDraftClick", {"业务草稿查询"}},
      {"SortClick", {"职员应收应付款统计", "进货订单统计", "销售订单统计", "职员销售统计", "客户销售统计", "平均可销天数查询"}},
      {"ChartClick", {"客户职业统计", "客户来店原因统计"}},
      {"SetTotalLimitsClick", {"全部仓库上下限设置"}},
      {"GoodsDistributionClick", {"库存上限报警", "库存下限报警"}},
      {"EnterCountedQuantity", {"库存盘点"}},
      {"EquityMonthlyClick", {"资产负债表(平衡表)查询"}},
      {"EditPriceClick", {"商品价格查询"}},
      {"",
       {"镜架库存查询", "镜片库存查询", "隐形眼镜库存查询", "镜片销售查询", "隐形眼镜销售查询", "镜片进货查询", "隐形眼镜进货查询",
        "镜片销售订单统计", "镜片进货订单统计", "品牌销售查询", "职员提成查询", "销售日报查询", "销售月报查询", "部门工资查询",
        "商品销售分布查询", "成本异常报警", "借进查询", "借进还出查询", "借进转进货查询", "借出查询", "借出还回查询", "借转销售查询",
        "商品库存分布查询"}},
  };
  return rows;
}

}  // namespace

QString barHandler(const QString& kind, const QString& caption) {
  // The table gives 删除记录(&D) to DeleteCustomerNoteClick, so without this test the button would run
  // the customer-note handler on SMS records.
  if (kind == QStringLiteral("短信收发记录查询") && caption == QStringLiteral("删除记录(&D)")) return QStringLiteral("DeleteSmsRecordClick");
  return captionHandlers().value(caption);
}

QString drillHandler(const QString& kind) {
  // Whole kinds are compared, not parts of them. 商品价格查询 gives EditPriceClick and 镜架库存查询 gives the
  // empty name of the last row, while 库存查询, which no row lists, goes on to the fallback.
  for (const DrillRow& r : drillRows())
    if (r.kinds.contains(kind)) return QString::fromUtf8(r.handler);
  // Every other kind: the detail ledger of the row.
  return QStringLiteral("ShowLedgerDetail");
}

}  // namespace query
