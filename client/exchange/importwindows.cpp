/*
 * Builds the two import dialogs on one shared base. Each subclass supplies only its ImportValues,
 * its caption and its panel texts; ImportWindow adds the hidden help button, wires the import
 * button and passes itself and its values to ImportRun on a click.
 */
#include "importwindows.h"

#include "client/session/failures.h"

#include <QLabel>
#include <QPushButton>

namespace exchange {

// values is kept as a reference, so the object passed in must outlive the window.
ImportWindow::ImportWindow(const ImportValues& values, const QString& caption, const PanelTexts& texts, QWidget* parent)
    : ExchangeWindow(caption, QStringLiteral("导入数据(&I)"), texts, parent), values_(values) {
  SpeedButton6 = new QPushButton(QStringLiteral("帮助(&H)"), this);
  SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
  SpeedButton6->setAutoDefault(false);
  SpeedButton6->setVisible(false);
  assemble(nullptr, SpeedButton6);
  connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
  setMinimumWidth(522);
}

// The notice is set on the first show only, before the window appears; hiding and showing it again
// leaves Label2 as it stands.
void ImportWindow::setVisible(bool visible) {
  if (visible && !shown_) {
    shown_ = true;
    Label2->setText(panelTexts().shown);
  }
  QDialog::setVisible(visible);
}

// ImportRun's answer is dropped here, so a refused import and a finished one end alike.
void ImportWindow::SpeedButton4Click() {
  client::guarded([this] { ImportRun(this, values_); });
  // A failure also leaves the window usable.
  setEnabled(true);
}

}  // namespace exchange

// The designated initializers must follow the order in which PanelTexts declares its fields.
TFgetfddata::TFgetfddata(QWidget* parent)
    : ImportWindow(exchange::branchPackageImport(), QStringLiteral("导入分店的数据"),
                   {.shown = QStringLiteral("注意：如果数据在分店的电脑上，请先使用拨号连接接通线路。"),
                    .connected = QStringLiteral("线路已经连通，现在您可以导入数据了。【数据文件应在分店的电脑上。】"),
                    .shortConnected = QStringLiteral("线路已经连通，现在可以导入数据了。")},
                   parent) {
  setObjectName(QStringLiteral("TFgetfddata"));
}

TFdralldata::TFdralldata(QWidget* parent)
    : ImportWindow(exchange::headOfficePackageImport(), QStringLiteral("导入总部的数据"),
                   {.shown = QStringLiteral("注意：如果数据在总部的电脑上，请先使用拨号连接接通线路。"),
                    .connected = QStringLiteral("线路已经连通，现在您可以导入数据了。【数据文件应在总部的电脑上。】"),
                    .shortConnected = QStringLiteral("线路已经连通，现在可以导入数据了。")},
                   parent) {
  setObjectName(QStringLiteral("TFdralldata"));
}
