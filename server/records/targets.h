// The tables each writer may write. A table name comes from the server's own entry layouts, never
// from the client, and is checked here before it reaches SQL.
#pragma once

#include "context.h"

#include <QString>
#include <optional>

namespace records {

// Tables that only their own writers (documents, posting, users, settings, opening balances) change;
// the generic master-data writer never writes them.
bool IsProtectedTable(const QString& table);

// The table of a master-data kind: its layout row "主表名" names an existing table that is not
// protected. Nothing otherwise.
std::optional<QString> MasterDataTable(WriterContext& ctx, const QString& wname);

// The kind's layout names maincheck as its head table and detailcheck as its line table.
bool IsDocumentKind(WriterContext& ctx, const QString& wname);

// The table of a lent or borrowed goods kind: its layout row "主表名" must name goodsinout.
bool IsLoanKind(WriterContext& ctx, const QString& wname);

}  // namespace records
