/*
 * Builds the whole dialog in the constructor: a group with icon, program name and version above a
 * row with the button. The layout fixes the size to the contents, and showEvent() then uses that
 * size to place the window.
 */
#include "tfabout.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TFabout::TFabout(QWidget* parent, const QString& name, const QString& version) : QDialog(parent) {
  // Empty arguments fall back to the application's values as they are now, so those must be set
  // before the dialog is built.
  const QString program = name.isEmpty() ? QApplication::applicationName() : name;
  const QString ver = version.isEmpty() ? QApplication::applicationVersion() : version;
  setWindowTitle(QStringLiteral("关于..."));
  // CustomizeWindowHint drops the default title bar hints, leaving just the title and the close
  // button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* group = new QGroupBox(QStringLiteral("关于"), this);
  auto* icon = new QLabel(group);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
  auto* title = new QLabel(program, group);
  QFont big = title->font();
  // A 9-point label font gives a 12-point title.
  big.setPointSize(big.pointSize() + 3);
  big.setBold(true);
  title->setFont(big);
  auto* versionLabel = new QLabel(QStringLiteral("版本 ") + ver, group);

  auto* text = new QVBoxLayout;
  text->addWidget(title);
  text->addWidget(versionLabel);
  text->addStretch();
  auto* inside = new QHBoxLayout(group);
  inside->addWidget(icon, 0, Qt::AlignTop);
  inside->addSpacing(12);
  inside->addLayout(text, 1);
  inside->setContentsMargins(14, 14, 24, 14);

  okButton = new QPushButton(QStringLiteral("确认"), this);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addSpacing(4);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Centred on the screen, not on the window that opened it.
void TFabout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Subtracting the dialog's own centre turns the screen's centre into a top-left corner: on a
  // free area of 1920x1040 at 0,0, a 300x200 dialog goes to 959-149, 519-99, that is 810,420.
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}
