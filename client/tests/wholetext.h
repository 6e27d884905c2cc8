// Whether an edit shows its whole text as the user sees it: with the cursor at the end, the text has
// not scrolled, so its first character still stands at the left edge.
#pragma once

#include "client/dialogs/datebutton.h"

#include <QLineEdit>
#include <QList>
#include <QWidget>

inline bool showsWholeText(QLineEdit* e) {
  e->setCursorPosition(int(e->text().size()));
  e->grab();  // the edit works out its scrolling when it paints
  return e->cursorPositionAt(QPoint(e->contentsRect().left() + 4, e->height() / 2)) == 0;
}

// The date edits of a window: every line edit with a date button right beside it.
inline QList<QLineEdit*> dateEdits(QWidget* window) {
  QList<QLineEdit*> out;
  for (auto* b : window->findChildren<client::DateButton*>())
    for (auto* e : window->findChildren<QLineEdit*>())
      if (e->parentWidget() == b->parentWidget() && e->y() == b->y() && e->x() + e->width() == b->x()) out << e;
  return out;
}
