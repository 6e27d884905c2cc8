/*
 * Asks for the server's address and accepts it only after a live connection. FormShow fills the
 * fields from the public members, so the caller sets those before showing the window; pressing OK
 * parses the entry, picks the certificate to expect, connects, and writes the members back only on
 * success. A changed certificate ends that press but leaves its fingerprint and server in
 * refusedFingerprint_ and refusedServer_, which the next press checks against what the operator
 * types. Every failure keeps the window open with the public members untouched.
 */
#include "tfdatapathset.h"

#include "client/session/clientini.h"
#include "client/session/failures.h"
#include "client/session/programend.h"
#include "client/session/connection.h"
#include "client/session/tdata.h"

#include "common/fonts.h"
#include "platform/transport/tls.h"
#include "platform/ui/messages.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <utility>

namespace {

// "address:port" names a server on another port than the workstation's; a plain address keeps it.
std::pair<QString, quint16> serverAddressAndPort(const QString& text, quint16 port) {
  const int colon = int(text.lastIndexOf(QLatin1Char(':')));
  if (colon <= 0 || text.indexOf(QLatin1Char(':')) != colon) return {text, port};
  bool ok = false;
  const uint n = text.mid(colon + 1).toUInt(&ok);
  // The range is tested before the cast because quint16 would wrap 70000 to 4464. A bad port
  // leaves the whole text, colon included, as the address.
  if (!ok || n == 0 || n > 65535) return {text, port};
  return {text.left(colon), quint16(n)};
}

// Lower case makes "SRV" and "srv" on port 211 the same server when a refusal is matched with the
// next try.
QString serverKey(const QString& address, quint16 port) { return address.toLower() + QLatin1Char(':') + QString::number(port); }

QString newServerMessage(const QString& address, quint16 port, const QString& fingerprint) {
  return QStringLiteral("已记录新的服务器：%1（端口%2）。\n证书指纹：%3\n"
                        "请与服务器启动时和服务器窗口中显示的证书指纹核对，不一致时请勿登录，并通知系统管理员。")
      .arg(address)
      .arg(port)
      .arg(transport::shortFingerprint(fingerprint));
}

QString acceptedMessage(const QString& address, quint16 port, const QString& fingerprint) {
  return QStringLiteral("已记录服务器%1（端口%2）的新证书。\n证书指纹：%3")
      .arg(address)
      .arg(port)
      .arg(transport::shortFingerprint(fingerprint));
}

QString changedMessage(const QString& address, quint16 port, const QString& recorded, const QString& presented) {
  return QStringLiteral("服务器%1（端口%2）的证书与本机记录的不同，已拒绝连接，没有发送任何数据。\n"
                        "本机记录的证书指纹：%3\n服务器现在的证书指纹：%4\n"
                        "如确认服务器已更换证书，请在“新证书指纹”中输入服务器启动时或服务器窗口中显示的证书指纹，再按确定。")
      .arg(address)
      .arg(port)
      .arg(transport::shortFingerprint(recorded), transport::shortFingerprint(presented));
}

const QString kFingerprintMismatch =
    QStringLiteral("输入的证书指纹与服务器现在的证书不符，请核对服务器显示的证书指纹后重新输入。");

}  // namespace

TFdatapathset::TFdatapathset(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("服务器地址设置"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  QFont f(common::defaultFontFamily());
  f.setPixelSize(12);
  setFont(f);
  setFixedSize(337, 191);

  auto* group = new QGroupBox(QStringLiteral("请输入服务器的IP地址或域名"), this);
  group->setGeometry(10, 8, 317, 140);
  RadioButton1 = new QRadioButton(QStringLiteral("使用IP地址连接"), group);
  RadioButton1->setGeometry(16, 22, 200, 20);
  RadioButton1->setChecked(true);
  auto* ipLabel = new QLabel(QStringLiteral("服务器的IP地址"), group);
  ipLabel->setGeometry(32, 50, 96, 20);
  Edit1 = new QLineEdit(group);
  Edit1->setGeometry(130, 48, 170, 22);
  RadioButton2 = new QRadioButton(QStringLiteral("使用域名连接"), group);
  RadioButton2->setGeometry(16, 80, 200, 20);
  auto* hostLabel = new QLabel(QStringLiteral("服务器的域名"), group);
  hostLabel->setGeometry(32, 108, 96, 20);
  Edit2 = new QLineEdit(group);
  Edit2->setGeometry(130, 106, 170, 22);

  Label3 = new QLabel(QStringLiteral("新证书指纹"), this);
  Label3->setGeometry(42, 156, 96, 20);
  Edit3 = new QLineEdit(this);
  Edit3->setGeometry(140, 154, 187, 22);
  // The fingerprint row overlaps the buttons' first position (y 158), so it stays hidden until
  // showFingerprintPrompt has moved them down.
  Label3->hide();
  Edit3->hide();

  SpeedButton7 = new QPushButton(QStringLiteral("确定(&O)"), this);
  SpeedButton1 = new QPushButton(QStringLiteral("取消(&C)"), this);
  SpeedButton7->setGeometry(170, 158, 75, 24);
  SpeedButton1->setGeometry(252, 158, 75, 24);
  // Without focus the buttons leave the cursor in the edit when clicked, and without auto-default
  // Return does not press them; eventFilter handles that key.
  for (QPushButton* b : {SpeedButton7, SpeedButton1}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  Edit1->installEventFilter(this);
  Edit2->installEventFilter(this);
  Edit3->installEventFilter(this);
  connect(RadioButton1, &QRadioButton::clicked, this, &TFdatapathset::RadioButton1Click);
  connect(RadioButton2, &QRadioButton::clicked, this, &TFdatapathset::RadioButton2Click);
  connect(SpeedButton7, &QPushButton::clicked, this, &TFdatapathset::SpeedButton7Click);
  connect(SpeedButton1, &QPushButton::clicked, this, &TFdatapathset::SpeedButton1Click);
}

void TFdatapathset::showEvent(QShowEvent* event) {
  FormShow();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }
  QDialog::showEvent(event);
}

void TFdatapathset::FormShow() {
  // With any other mode, an empty one included, nothing is filled in: a new window keeps the IP
  // choice checked and both edits empty and enabled.
  if (ConnectMode != client::kModeIp && ConnectMode != client::kModeHost) return;
  const bool ip = ConnectMode == client::kModeIp;
  (ip ? RadioButton1 : RadioButton2)->setChecked(true);
  // setChecked does not emit clicked, so the radio button slots do not run here and the edits have
  // to be switched by hand.
  Edit1->setEnabled(ip);
  Edit2->setEnabled(!ip);
  Edit1->setText(IpAddress);
  Edit2->setText(HostName);
  (ip ? Edit1 : Edit2)->setFocus();
}

void TFdatapathset::RadioButton1Click() {
  Edit1->setEnabled(true);
  Edit2->setEnabled(false);
  Edit1->setFocus();
}

void TFdatapathset::RadioButton2Click() {
  Edit2->setEnabled(true);
  Edit1->setEnabled(false);
  Edit2->setFocus();
}

// Grows the window by 30 pixels and moves the buttons to y 188, below the new row. A second
// refusal finds the row visible and changes nothing.
void TFdatapathset::showFingerprintPrompt() {
  if (Edit3->isVisible()) return;
  setFixedSize(337, 221);
  SpeedButton7->move(SpeedButton7->x(), 188);
  SpeedButton1->move(SpeedButton1->x(), 188);
  Label3->show();
  Edit3->show();
}

void TFdatapathset::SpeedButton7Click() {
  const bool ip = RadioButton1->isChecked();
  QLineEdit* edit = ip ? Edit1 : Edit2;
  bool open = false;
  // The current Port is the default, so an entry without a port keeps the one from the settings or
  // from the last success.
  const auto [address, port] = serverAddressAndPort(edit->text().trimmed(), Port);
  client::ClientIni ini(Root);
  transport::ClientTrust trust;
  trust.plain = ini.plainConnection();
  trust.pinnedFingerprint = ini.recordedFingerprint(address, port);
  // The operator accepts a changed certificate by typing the short fingerprint the server shows.
  const QString typed = transport::normalizedFingerprint(Edit3->text());
  // Typed text counts as consent only for the server that was refused. After a refusal by
  // "srv:211", changing the address to "srv2" makes this an ordinary try and the typed fingerprint
  // is ignored.
  const bool accepting = Edit3->isVisible() && !typed.isEmpty() && refusedServer_ == serverKey(address, port);
  if (accepting) {
    // Both sides are normalized, so differences in the way the short form is written do not
    // matter. A mismatch returns before any connection is tried.
    if (typed != transport::normalizedFingerprint(transport::shortFingerprint(refusedFingerprint_))) {
      ui::information(kFingerprintMismatch, this);
      Edit3->setFocus();
      Edit3->selectAll();
      return;
    }
    // The full refused fingerprint is pinned, not the short form that was typed.
    trust.pinnedFingerprint = refusedFingerprint_;
  }
  // Has to come before connectTo, so that this try runs under the pin just chosen.
  client::connection().setTrust(trust);
  try {
    ::data->connectTo(address, port);
    open = client::connection().isConnected();
  } catch (const transport::CertificateChangedError& e) {
    // Maybe an impostor: nothing went to it, and the address message would mislead.
    refusedFingerprint_ = e.presented();
    refusedServer_ = serverKey(address, port);
    showFingerprintPrompt();
    // Text typed for an earlier certificate must not be compared with the one refused now.
    Edit3->clear();
    ui::information(changedMessage(address, port, e.recorded(), e.presented()), this);
    Edit3->setFocus();
    return;
  } catch (const client::ServerBusyError&) {
    // The address is right: the server turned every try back at its door.
    ui::information(client::kServerBusy, this);
    edit->setFocus();
    return;
  } catch (const std::exception&) {
    // Any other failure ends in the address message below.
    open = false;
  }
  // The probe after connecting may have ended the program already.
  if (client::programEnding()) return;
  // Also reached when connectTo returned without an exception but left no open connection.
  if (!open) {
    ui::information(ip ? QStringLiteral("服务器的IP地址设置不正确，请重新设置。")
                       : QStringLiteral("服务器的域名设置不正确，请重新设置。"),
                    this);
    edit->setFocus();
    return;
  }
  const QString fingerprint = client::connection().serverFingerprint();
  // A certificate the system trusts, or one equal to the record, passes silently. A first meeting
  // has no matching record and is stored, as is a new certificate the operator has just accepted.
  if (!fingerprint.isEmpty() && !client::connection().systemTrusted() &&
      fingerprint != ini.recordedFingerprint(address, port)) {
    ini.recordFingerprint(address, port, fingerprint);
    ui::information(accepting ? acceptedMessage(address, port, fingerprint) : newServerMessage(address, port, fingerprint), this);
  }
  // Only the chosen kind of address is replaced; the other keeps its old value for the next show.
  if (ip)
    IpAddress = address;
  else
    HostName = address;
  Port = port;
  ConnectMode = ip ? client::kModeIp : client::kModeHost;
  Confirmed = true;
  accept();
}

void TFdatapathset::SpeedButton1Click() { reject(); }

bool TFdatapathset::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return and the keypad's Enter act as OK from each of the three edits. Consuming the key
    // keeps QDialog from handling it as well.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      SpeedButton7Click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
