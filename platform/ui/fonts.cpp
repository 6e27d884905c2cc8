/*
 * Puts each name's substitute families into Qt's process-wide substitution table, then sets the
 * application font, which can resolve through that table.
 */
#include "fonts.h"

#include <QApplication>
#include <QFont>

namespace ui {

void installFonts(const std::vector<std::pair<QString, QStringList>>& substitutions, const QString& defaultFamily,
                  int pointSize) {
  for (const auto& [name, families] : substitutions) QFont::insertSubstitutions(name, families);
  QFont font(defaultFamily, pointSize);
  QApplication::setFont(font);
}

}  // namespace ui
