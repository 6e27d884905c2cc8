// The imports of exchange packages from intemp: the head-office package at a branch (dralldata) and a
// branch package at the head office (drfddata). server/admin/README.md describes what each section does.
#pragma once

#include "platform/db/database.h"

#include <QSet>
#include <QString>

#include <functional>

namespace admin {

inline const QString kImportFailed = QStringLiteral("操作失败。");
inline const QString kStockNotContinued = QStringLiteral("总部导出的商品信息不连续，请让总部导出全部商品后再进行此项操作。");
inline const QString kNotBranchPackage = QStringLiteral("此数据包不是分店导出的数据。");
inline const QString kNotHeadOfficePackage = QStringLiteral("此数据包不是总部导出的数据。");
// Followed by the file name of the table that failed its checks.
inline const QString kDamagedPackage = QStringLiteral("文件已经损坏：");

// The memo columns (lower-cased) of the tables whose memos are copied only when filled.
struct MemoColumns {
  QSet<QString> customer{};
  QSet<QString> maincheck{};
};

// The memo columns of customer and maincheck: those an entry layout edits with a dbmemo, read from
// the local writeset.
MemoColumns memoColumns(db::Connection& local);

// Both answer the reply of the method: "true" only when everything was imported; a package of the
// other kind or with a damaged table is refused before anything changes; what was left out (numbers
// held by different documents, customers not found or held twice in a family) is listed in the reply.
QString dralldata(db::Connection& c, const QString& folder, const MemoColumns& memos);
QString drfddata(db::Connection& c, const QString& folder, const MemoColumns& memos);

// Tests stop an import part-way: the hook runs at the named points ("customer", "goods",
// "storegoods", "userinfo", "maincheck") and may throw. Empty in the program.
void setImportFault(std::function<void(const QString& point)> hook);

void registerImports();

}  // namespace admin
