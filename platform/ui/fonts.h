// Applies the font substitution table to the running application.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace ui {

// Registers the substitutes of the system's font names (name, installed families in order of
// preference) and makes defaultFamily the application font at the given point size. The caller owns
// the table, so that windows and print read the same one.
void installFonts(const std::vector<std::pair<QString, QStringList>>& substitutions, const QString& defaultFamily,
                  int pointSize = 9);

}  // namespace ui
