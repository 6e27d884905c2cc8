// The imports of exchange packages from intemp: the head-office package at a branch (dralldata) and a
// branch package at the head office (drfddata). server/admin/README.md describes what each section does.
#pragma once

#include "platform/db/database.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace admin {

inline const QString kImportFailed = QStringLiteral("操作失败。");
inline const QString kStockNotContinued = QStringLiteral("总部导出的商品信息不连续，请让总部导出全部商品后再进行此项操作。");
inline const QString kNotBranchPackage = QStringLiteral("此数据包不是分店导出的数据。");
inline const QString kNotHeadOfficePackage = QStringLiteral("此数据包不是总部导出的数据。");
// Followed by one line for each row of the package whose key this system did not make, that shares
// its key with another row, or (a document) whose key is another document's here.
inline const QString kForeignKeys = QStringLiteral("数据包没有导入：其中有的客户标识或单据标识不是本系统生成的，或者两行用了同一个标识，或者单据标识是本系统中另一张单据的（数据包在本系统之外被改过，请对方重新导出）：");
// Followed by the file name of the table that failed its checks.
inline const QString kDamagedPackage = QStringLiteral("文件已经损坏：");
// A branch refuses the head office's package until it numbers its partners and documents apart;
// followed by one line for each kind whose prefix is empty or another site's.
inline const QString kPrefixesFirst = QStringLiteral(
    "请先在系统配置的自动编号配置中为本店设置零售客户、批发客户、供货商和单据的编号前缀（各店不同，且不同于总部），再导入总部的数据。");
// A branch refuses the head office's package that brings numbers of its own prefixes above its
// counters; followed by one line for each such kind.
inline const QString kNumbersAboveCounter = QStringLiteral("总部的数据没有导入，数据包中有用本店的编号前缀、却大于本店自动编号当前号码的编号：");
// The last line of that refusal: a branch that restored an older snapshot lost the documents it made
// after it, which the head office took and sends back with all its documents.
inline const QString kOwnDocumentsAfterSnapshot = QStringLiteral(
    "如果是恢复了本店较早的备份：备份之后本店做的、已经导出给总部的单据，请总部导出时选“全部业务单据”，本店导入后这些单据是未审核的，请在本店重新审核。");
// What a reply advises, item by item: the reply's text is written from these items, and tests follow
// them as a clerk follows the text.
struct ImportAdvice {
  enum class Kind {
    // The branch gives its own document `number` the number `newNumber` with 修改单据编号 (under a new
    // prefix first when another site numbers under the same one), imports the package again where it
    // was held back there (`importAgain`), and exports its documents from `from`.
    RenumberOwnDocument,
    // The branch gives its reversed document `number` (its red copy and sweep record follow it) the
    // number `newNumber` with 修改单据编号 and imports the package again.
    RenumberReversed,
    // One customer under two codes: the site that holds `changedCode` (the head office when
    // `changeAtHeadOffice`, else the branch) recodes her to `keptCode` (and renames her to `keptName`).
    OneCustomerTwoCodes,
    // One code named two ways: the site that holds `changedName` (the head office when
    // `changeAtHeadOffice`, else the branch) renames its customer `keptCode` (= `changedCode`) to
    // `keptName`, the name kept by the same rule as a code.
    OneCustomerTwoNames,
    // The branch raises its counter of the kind `family` (单据, 零售客户, …) to `newNumber` in 系统配置
    // and imports the package again (the package brings `number` of its prefix above the counter).
    RaiseCounter,
    // Two people under one code `changedCode`, each with her own key: the branch gives its customer
    // `changedName` the code `keptCode` in 零售客户修改 (批发客户修改, 供货商修改), at a branch then imports
    // the package again (`importAgain`); the other one (`keptName`) keeps the code. `keptCode` is the
    // next under the branch's own prefix; empty while the branch has none: it chooses one first.
    TwoPeopleOneCode,
  };
  Kind kind{};
  QString number{};
  QString newNumber{};
  QString prefix{};  // the prefix of number that another site may use too
  QString from{};
  bool importAgain = false;
  QString family{};
  QString keptCode{}, keptName{}, changedCode{}, changedName{};
  bool changeAtHeadOffice = false;
};

// A reply and the advice its text was written from.
struct ImportResult {
  QString reply{};
  std::vector<ImportAdvice> advice{};
};

// The memo columns (lower-cased) of the tables whose memos are copied only when filled.
struct MemoColumns {
  QSet<QString> customer{};
  QSet<QString> maincheck{};
};

// The memo columns of customer and maincheck: those an entry layout edits with a dbmemo, read from
// the local writeset.
MemoColumns memoColumns(db::Connection& local);

// Both answer the reply of the method: "true" only when everything was imported, or, when documents
// dated before this set's year began were passed over (as they must be), the success that notes how
// many (common::reply::TrueNoting); a package of the
// other kind or with a damaged table, and at a branch a package while the branch's number prefixes
// are empty or the package's, is refused before anything changes; what was left out (numbers held by
// different documents, customers not found, held twice in a family or of another name here) is listed
// in the reply. Every other reply leaves one line in the server's log: the method, the package table
// and the cause; so does a "true" that brought nothing new.
QString dralldata(db::Connection& c, const QString& folder, const MemoColumns& memos);
QString drfddata(db::Connection& c, const QString& folder, const MemoColumns& memos);
// The same, with the advice items the reply was written from.
ImportResult importHeadOfficePackage(db::Connection& c, const QString& folder, const MemoColumns& memos);
ImportResult importBranchPackage(db::Connection& c, const QString& folder, const MemoColumns& memos);

// Tests stop an import part-way: the hook runs at the named points ("customer", "goods",
// "storegoods", "userinfo", "maincheck") and may throw. Empty in the program.
void setImportFault(std::function<void(const QString& point)> hook);

void registerImports();

}  // namespace admin
