/*
 * Keeps one process-wide table that gives each document type its posting and reversal branches and
 * its failure replies. The rows are built with types and replies only, and InstallBranch fills in
 * the branches later, so installation has to come before a looked-up row can be run. Each access
 * takes the table's mutex, and lookups return copies, so a branch taken from one can run without
 * holding the lock.
 */
#include "dispatch.h"

#include "messages.h"

#include <QMutex>
#include <optional>
#include <stdexcept>

namespace posting {

namespace {

struct Table {
  QMutex mutex;
  std::vector<BranchRow> rows;
};

std::vector<BranchRow> initialRows() {
  const QString failed = text::kFailed;
  const QString salePostFailed = QStringLiteral("操作失败");  // the sales branches' text has no full stop
  std::vector<BranchRow> init;
  int order = 0;
  auto add = [&](QStringList types, QString postFail = QString(), QString reverseFail = QString()) {
    // Rows are numbered from 1 in the order added, and an empty failure text falls back to the
    // common one.
    init.push_back(BranchRow{++order, std::move(types), postFail.isEmpty() ? failed : postFail,
                             reverseFail.isEmpty() ? failed : reverseFail, {}, {}});
  };
  add({QStringLiteral("进货单")}, QStringLiteral("单据审核失败。"), QStringLiteral("单据反冲失败。"));
  add({QStringLiteral("进货退货单")});
  // Two types in one row share its branches: installing for 零售单 also sets them for 批发单.
  add({QStringLiteral("零售单"), QStringLiteral("批发单")}, salePostFailed);
  add({QStringLiteral("销售退货单")}, salePostFailed);
  for (const char* type : {"同价调拨单", "变价调拨单", "报损单", "赠送单", "获赠单", "商品调价单", "加工检测单", "报溢单",
                           "拆装/生产单", "现金费用单", "一般费用单", "其它收入单", "提现/存现/转帐单", "收款单", "付款单",
                           "固定资产购置单", "固定资产变卖单", "固定资产折旧单", "待摊费用发生单", "待摊费用摊销单",
                           "应收款减少单", "应收款增加单", "应付款增加单", "应付款减少单", "资金减少单", "资金增加单",
                           "收入转期初单", "费用转期初单", "借出单", "借出还回单", "借转销售单", "借进单", "借进还出单",
                           "借进转进货单", "会计凭证"})
    add({QString::fromUtf8(type)});
  return init;
}

Table& table() {
  // Built on first use; C++ runs this initialisation once even when several threads arrive
  // together.
  static Table t{{}, initialRows()};
  return t;
}

}  // namespace

std::vector<BranchRow> DispatchTable() {
  Table& t = table();
  QMutexLocker lock(&t.mutex);
  return t.rows;
}

std::optional<BranchRow> FindBranchRow(const QString& type) {
  Table& t = table();
  QMutexLocker lock(&t.mutex);
  for (const BranchRow& row : t.rows)
    if (row.types.contains(type)) return row;  // exact, case-sensitive
  return std::nullopt;
}

void InstallBranch(const QString& type, const QString& action, Branch branch) {
  Table& t = table();
  QMutexLocker lock(&t.mutex);
  for (BranchRow& row : t.rows) {
    if (!row.types.contains(type)) continue;
    if (action == text::kPost)
      row.post = std::move(branch);
    else if (action == text::kReverse)
      row.reverse = std::move(branch);
    else
      throw std::logic_error("no such posting action");
    return;
  }
  throw std::logic_error("no such document type in the dispatch table");
}

void InstallBranches(const QString& type, Branch post, Branch reverse) {
  InstallBranch(type, text::kPost, std::move(post));
  InstallBranch(type, text::kReverse, std::move(reverse));
}

// Both sale types share one right, and a reversal needs the same 审核权限 name as a posting: 零售单 gives
// 销售单审核权限 and 批量审核权限 for posting, but only the first for reversal.
QStringList PostingRights(const QString& type, const QString& action) {
  const bool sale = type == QStringLiteral("零售单") || type == QStringLiteral("批发单");
  const QString own = (sale ? QStringLiteral("销售单") : type) + QStringLiteral("审核权限");
  if (action == text::kPost) return {own, QStringLiteral("批量审核权限")};
  return {own};
}

}  // namespace posting
