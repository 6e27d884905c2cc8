// Holds the document details (进货明细查询 …) to what 明细帐 and the drill-down hand them: the condition
// tail cut from the source kind's statement, the row's values by header caption, the document id.
#pragma once

#include <QString>
#include <QStringList>

namespace layoutcheck {

// The document-detail kinds with the query kind whose rows open them.
struct DetailSource {
  QString detail{}, source{};
};
const QList<DetailSource>& documentDetails();

// Checks readset.db in dataDir: each document detail ships; its FROM list is its source's (the
// borrow details name the tables of the borrow tail, the receivable and payable document details
// maincheck alone); maincheck.id is its first result column; the running columns have the hidden
// fields they read (sl, je, sfmoney) and the two document details the header's 成交金额; every
// header caption is one the transfer fills from the source's conditions or columns. One line per
// problem, empty when everything holds.
QStringList checkDocumentDetails(const QString& dataDir);

}  // namespace layoutcheck
