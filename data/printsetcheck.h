// Holds the print layouts (printset) to the rules the print window and the report builder rely on.
#pragma once

#include <QString>
#include <QStringList>

namespace layoutcheck {

// Checks printset.db in dataDir: known row kinds, item kinds their part prints, flags, paper names
// and orientations, font styles, and the 50 characters that captions and identities pass through.
// One line per problem, empty when everything holds.
QStringList checkPrintset(const QString& dataDir);

}  // namespace layoutcheck
