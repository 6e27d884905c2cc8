/*
 * Draws the guide as a fixed picture of lines, captions and buttons, and keeps its check box in
 * step with one row of the server's settings table. The row is read on show and read again on
 * closing, when done() stores the box before the dialog goes away. Clicks take one of two paths:
 * openWindow runs a window's registered opener directly, while the maintenance steps click items
 * of the main window. Button clicks, loading and storing run inside client::guarded.
 */
#include "tfflow.h"

#include "client/commands/commandtable.h"
#include "navigator.h"

#include "client/session/failures.h"
#include "client/session/programend.h"
#include "client/session/session.h"
#include "client/session/shell.h"
#include "client/session/connection.h"
#include "common/fonts.h"
#include "common/replies.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>


namespace {

const QString kGroup = QStringLiteral("启动显示");
const QString kName = QStringLiteral("操作流程");
const QColor kWindowColour(234, 234, 234);  // 15395562

// Sized in pixels, not points, because the whole picture is laid out in fixed pixel coordinates.
QFont pixelFont(int pixels) {
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(pixels);
  return f;
}

// A line of the flow picture, drawn as a sunken bevel.
void line(QWidget* parent, int x, int y, int width, int height) {
  auto* l = new QFrame(parent);
  // The longer side decides the direction: 65 by 2 is a horizontal line, 2 by 106 a vertical one.
  l->setFrameStyle((width >= height ? QFrame::HLine : QFrame::VLine) | QFrame::Sunken);
  l->setGeometry(x, y, width, height);
}

void label(QWidget* parent, const QString& text, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->setFont(pixelFont(12));
  l->move(x, y);
}

// The lines of the flow and their captions; drawn first, so that the buttons lie above their ends.
void drawFlowLines(QWidget* box) {
  // The ends follow the button table in addButtons: 开始 ends at x 34 + 34 = 68, and 68 + 65 = 133
  // is the left edge of 基本信息. Moving a button means moving its lines too.
  line(box, 68, 41, 65, 2);    // 开始 - 基本信息
  line(box, 215, 41, 62, 2);   // 基本信息 - 期初建帐
  line(box, 359, 41, 62, 2);   // 期初建帐 - 业务录入
  line(box, 503, 41, 62, 2);   // 业务录入 - 业务草稿
  // Runs from the bottom of the upper buttons (15 + 54 = 69) to the top of 业务查询 (69 + 106 = 175).
  line(box, 461, 69, 2, 106);  // 业务录入 down to 业务查询
  line(box, 605, 69, 2, 134);  // 业务草稿 down ...
  line(box, 504, 201, 103, 2); // ... and back to 业务查询
  line(box, 360, 201, 62, 2);  // 业务查询 left to the maintenance steps
  line(box, 359, 144, 2, 130);
  // Three arms leave the vertical line at x 359 for the right edges of the maintenance buttons
  // (221 + 82 = 303), each at about half the height of its button.
  for (int y : {144, 208, 272}) line(box, 303, y, 58, 2);
  label(box, QStringLiteral("审核"), 466, 114);
  label(box, QStringLiteral("审核"), 521, 186);
  label(box, QStringLiteral("存盘"), 521, 21);
}

// The steps of the work in blue on a sunken panel at the left.
void addStepList(QWidget* box) {
  auto* steps = new QFrame(box);
  steps->setObjectName(QStringLiteral("Panel1"));
  steps->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  steps->setGeometry(7, 118, 141, 177);
  int y = 10;
  for (const char* text : {"操作步骤：", "1、录入基本信息", "2、录入期初数据", "3、录入业务单据", "4、查询所需的业务数据",
                           "5、对数据进行维护"}) {
    auto* l = new QLabel(QString::fromUtf8(text), steps);
    l->setFont(pixelFont(12));
    QPalette blue = l->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(blue);
    l->setGeometry(8, y, 130, 18);
    // Six rows from y 10 in steps of 26 put the last at 140 and its end at 158, inside the panel's
    // 177.
    y += 26;
  }
}

// The settings row's name as stored (looked for without regard to case); empty when there is none.
struct GuideRow {
  // Tells a missing row from one with an empty value; FormClose writes only when a row exists.
  bool found = false;
  QString name;
  QString value;
};
// Fetches the whole group and compares the names here, so case is ignored whatever the database
// does. With several matches the lowest id wins.
GuideRow readRow() {
  const transport::OpenResult r =
      client::connection().open(1, QStringLiteral("select name, f_value from systemset where mkey=? order by id"), {kGroup});
  for (const QVariantList& row : r.rows) {
    const QString name = row.value(0).toString();
    if (name.compare(kName, Qt::CaseInsensitive) == 0) return {true, name, row.value(1).toString()};
  }
  return {};
}

}  // namespace

TFflow::TFflow(client::Shell& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName(QStringLiteral("Fflow"));
  setWindowTitle(QStringLiteral("操作向导"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
  setFixedSize(676, 381);
  setFont(pixelFont(12));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kWindowColour);
  setPalette(pal);
  setAutoFillBackground(true);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setGeometry(rect());
  ScrollBox1->setFrameStyle(QFrame::NoFrame);
  // Created without a parent because setWidget hands it to the scroll area, which then owns it. It
  // is as large as the dialog, so nothing needs scrolling.
  auto* box = new QWidget;
  box->setFixedSize(676, 381);
  box->setPalette(pal);
  box->setAutoFillBackground(true);
  ScrollBox1->setWidget(box);

  drawFlowLines(box);
  addButtons(box);
  addStepList(box);

  CheckBox1 = new QCheckBox(QStringLiteral("启动时显示"), box);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(13, 345, 120, 22);

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TFflow::addButtons(QWidget* box) {
  struct Button {
    const char* name;
    const char* caption;
    const char* icon;
    int x, y, width;
    // Null for a picture without an action, as 开始 is.
    void (TFflow::*click)();
  };
  static const Button buttons[] = {
      {"OutlookBtn38", "开始", "start", 34, 15, 34, nullptr},
      {"OutlookBtn1", "基本信息", "info", 133, 15, 82, &TFflow::OutlookBtn1Click},
      {"OutlookBtn2", "期初建帐", "ledger", 277, 15, 82, &TFflow::OutlookBtn2Click},
      {"OutlookBtn3", "业务录入", "entry", 421, 15, 82, &TFflow::OutlookBtn3Click},
      {"OutlookBtn4", "业务草稿", "draft", 565, 15, 82, &TFflow::OutlookBtn4Click},
      {"OutlookBtn5", "业务查询", "search", 422, 175, 82, &TFflow::OutlookBtn5Click},
      {"OutlookBtn6", "年结存", "calendar", 221, 118, 82, &TFflow::OutlookBtn6Click},
      {"OutlookBtn7", "月结存", "calendar", 221, 182, 82, &TFflow::OutlookBtn7Click},
      {"OutlookBtn8", "数据备份", "disk", 221, 246, 82, &TFflow::OutlookBtn8Click},
      {"OutlookBtn9", "退出", "exit", 565, 314, 82, &TFflow::OutlookBtn9Click},
  };
  // The name given to each button is the one button() later looks for.
  for (const Button& b : buttons) {
    auto* button = new client::TOutlookBtn(QLatin1String(b.name), QString::fromUtf8(b.caption), QLatin1String(b.icon),
                                           Qt::black, box);
    button->setFont(pixelFont(14));
    button->setGeometry(b.x, b.y, b.width, 54);
    button->setAutoRaise(false);
    // The lambda copies the member pointer and calls it through client::guarded, so an OutlookBtn
    // method needs no guard of its own when clicked.
    if (b.click) connect(button, &QToolButton::clicked, this, [this, click = b.click] { client::guarded([&] { (this->*click)(); }); });
  }
}

// Searches all levels below the dialog, which is needed because the buttons sit inside the scroll
// area's box. An unknown name gives null.
QToolButton* TFflow::button(const QString& name) const { return findChild<QToolButton*>(name); }

void TFflow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  client::guarded([this] { FormShow(); });
}

void TFflow::FormShow() {
  const GuideRow row = readRow();
  // Only the exact text "true" checks the box; a missing row or any other value, "True" included,
  // clears it.
  CheckBox1->setChecked(row.found && row.value == QLatin1String("true"));
}

void TFflow::FormClose() {
  // Read afresh, so a row removed while the guide was open is not written.
  const GuideRow row = readRow();
  if (!row.found) return;  // nothing creates the row
  // Uses the name as stored, not kName, because the two may differ in case.
  client::KeepSetting(kGroup, row.name, common::reply::Status(CheckBox1->isChecked()), this);
}

// QDialog brings accept, reject and the close box here, which makes this the one place to store
// the check box. Storing comes before the base call, while the dialog is still open.
void TFflow::done(int result) {
  // At the program's end the modal windows are closed without asking the server anything.
  if (!closing_ && !client::programEnding()) {
    // Set before FormClose, so that a second done() arriving during the store does not store
    // again. It is never reset, so done() stores at most once for each dialog object.
    closing_ = true;
    client::guarded([this] { FormClose(); });
  }
  QDialog::done(result);
}

// The kind tells apart steps that share a window: 基本信息 and 期初建帐 both open TFworkinfo, with
// different kinds. Fields of the command other than window and kind keep their defaults.
void TFflow::openWindow(const QString& window, const QString& kind) {
  const client::CommandHandler* opener = client::commandWindow(window);
  if (!opener) return;
  client::Command command;
  command.window = window;
  command.kind = kind;
  const client::CommandHandler run = *opener;  // a copy: the window may change the registrations
  run(main_, command);
}

void TFflow::OutlookBtn1Click() { openWindow(QStringLiteral("TFworkinfo"), QStringLiteral("基本信息录入")); }
void TFflow::OutlookBtn2Click() { openWindow(QStringLiteral("TFworkinfo"), QStringLiteral("期初建帐")); }
void TFflow::OutlookBtn3Click() { openWindow(QStringLiteral("TFworkinfo"), QStringLiteral("业务录入")); }
void TFflow::OutlookBtn4Click() { openWindow(QStringLiteral("TFcheckinfo"), QStringLiteral("业务草稿")); }
void TFflow::OutlookBtn5Click() { openWindow(QStringLiteral("TFworkinfo"), QStringLiteral("业务查询")); }
// The maintenance steps click the main window's items, whose own state and rights decide.
void TFflow::OutlookBtn6Click() { main_.PerformClick(QStringLiteral("N35")); }
// Control names, not captions, select the item here, so they must match the main window's menu.
void TFflow::OutlookBtn7Click() { main_.PerformClick(QStringLiteral("N34")); }
void TFflow::OutlookBtn8Click() { main_.PerformClick(QStringLiteral("N134")); }
// Closing goes through done(), so this button stores the check box as well.
void TFflow::OutlookBtn9Click() { close(); }
