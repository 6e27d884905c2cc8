// Holds the print layouts (printset) to the rules the print window and the report builder rely on.
#pragma once

#include <QString>
#include <QStringList>

namespace layoutcheck {

// Checks printset.db in dataDir: known row kinds, item kinds their part prints, flags, paper names
// and orientations, font styles, the 50 characters that captions and identities pass through, and
// (with writeset.db beside it) a row in both layouts of a type for every shown item of its entry layout.
// One line per problem, empty when everything holds.
QStringList checkPrintset(const QString& dataDir);

}  // namespace layoutcheck
