#include "tfabout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFabout::TFabout(QWidget* parent, const QString& name, const QString& version) : QDialog(parent) {
  const QString program = name.isEmpty() ? QApplication::applicationName() : name;
  const QString ver = version.isEmpty() ? QApplication::applicationVersion() : version;
  setWindowTitle(QStringLiteral("关于"));

  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
  auto* title = new QLabel(program, this);
  QFont big = title->font();
  big.setPointSize(big.pointSize() + 3);
  big.setBold(true);
  title->setFont(big);
  auto* versionLabel = new QLabel(QStringLiteral("版本 ") + ver, this);

  auto* text = new QVBoxLayout;
  text->addWidget(title);
  text->addWidget(versionLabel);
  text->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(text, 1);

  okButton = new QPushButton(QStringLiteral("确认"), this);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}
