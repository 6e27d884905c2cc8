// Holds the print layouts (printset) to the rules the print window and the report builder rely on.
#pragma once

#include <QString>
#include <QStringList>

namespace layoutcheck {

// Checks printset.db in dataDir: known row kinds, item kinds their part prints, flags, paper names
// and orientations, font styles, the 50 characters that captions and identities pass through, and
// (with writeset.db beside it) a row in both layouts of a type for every shown item of its entry layout,
// and a table row in each master-data list layout for every column its list shows.
// One line per problem, empty when everything holds.
QStringList checkPrintset(const QString& dataDir);

// The query kinds the main window's commands open in the query window: the kind of every row of the
// command table (data/client/commands.tsv) whose window is TFquery, each once, in file order.
QStringList commandQueryKinds(const QString& commandTable);

// The layout a query kind prints through: the kind less its last two characters, seven statistics
// kinds whole, followed by 打印.
QString queryPrintLayoutName(const QString& kind);

// The detail kinds whose window carries 打印(&P), and the layout each prints through: the kind less
// its last two characters, 职员回款详情 and 客户回款详情 whole, followed by 打印.
const QStringList& printedDetailKinds();
QString detailPrintLayoutName(const QString& kind);

// Every layout name the windows use has rows in printset.db of dataDir: the layout of each query kind
// the commands open, and of each printed detail kind that ships its definition (readset.db beside it).
// One line per layout missing, naming the kind.
QStringList checkPrintLayoutNames(const QString& dataDir, const QString& commandTable);

}  // namespace layoutcheck
