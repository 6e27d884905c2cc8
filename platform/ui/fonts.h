// Applies the font substitution table to the running application.
#pragma once

namespace ui {

// Registers the substitutes of the system's font names and makes the default family the
// application font at the given point size.
void installFonts(int pointSize = 9);

}  // namespace ui
