// The flat picture buttons of the windows' button bars.
#pragma once

#include <QStyle>
#include <QToolButton>

namespace widgets {

// A flat button showing a glyph and its caption; it leaves the focus where it is.
inline QToolButton* speedButton(const QString& name, const QString& caption, QStyle::StandardPixmap glyph, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setIcon(parent->style()->standardIcon(glyph));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace widgets
