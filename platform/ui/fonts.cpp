#include "fonts.h"

#include "common/fonts.h"

#include <QApplication>
#include <QFont>

namespace ui {

void installFonts(int pointSize) {
  for (const auto& [name, families] : common::fontSubstitutions()) QFont::insertSubstitutions(name, families);
  QFont font(common::defaultFontFamily(), pointSize);
  QApplication::setFont(font);
}

}  // namespace ui
