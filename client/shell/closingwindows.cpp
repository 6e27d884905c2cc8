/*
 * Builds five modal dialogs on one shared layout and registers them, plus one flow without a
 * window, with the command table. A command creates a fresh dialog, runs it and deletes it. The
 * action button goes through the failure guard into the dialog's SpeedButton1Click, which asks its
 * questions, calls the server and ends in runCleanUp for the two clean-ups or in showReply for the
 * other three. Replies are plain text, and a call that yields no value is turned into "false"
 * before it is compared. The base constructor computes extraTop(), which derived constructors then
 * use to place their own controls.
 */
#include "closingwindows.h"

#include "client/commands/commandtable.h"

#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "common/fonts.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace client {

namespace {

// Plays three parts: the server's failure reply, the substitute for a call without a value, and
// the argument sent for an unticked box.
const QString kFalse = QStringLiteral("false");
const QString kFailed = QStringLiteral("操作失败。");
// The value of yf that marks the month still open; openMonthStart looks its row up by this text.
const QString kOpenMonth = QStringLiteral("本月");

constexpr int kWidth = 380;
constexpr int kLineHeight = 20;
constexpr int kButtonHeight = 25;

// Each click runs as a handler of its own: what fails goes to the failure handler.
void connectAction(QPushButton* button, const std::function<void()>& action) {
  // The button is also the context object, so the connection ends with it. The lambda holds its
  // own copy of the action.
  QObject::connect(button, &QPushButton::clicked, button, [action] { guarded(action); });
}

// The main widget is the parent, which keeps the dialog above it; the dialog is deleted as soon as
// exec returns, so nothing typed or ticked is carried into the next opening.
template <typename Window>
void openModal(Shell& main) {
  auto* w = new Window(main.mainWidget());
  w->exec();
  delete w;
}

}  // namespace

// Lays the window out from top to bottom, each position following from the number of lines. With
// four lines the panel is 16 + 4 * 20 = 96 high and the extra room starts at 8 + 96 + 8 = 112.
// With an extraHeight of 86 the buttons stand at 198 and the window is 198 + 25 + 10 = 233 high.
MaintenanceWindow::MaintenanceWindow(const QString& caption, const QStringList& lines, const QString& action,
                                     int extraHeight, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  // CustomizeWindowHint switches off the default title bar hints, so the bar has just the parts
  // named here.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  QFont f(common::defaultFontFamily());
  // Sized in pixels like the geometry below, so that text and fixed label heights keep their
  // proportion.
  f.setPixelSize(12);
  setFont(f);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setFocusPolicy(Qt::StrongFocus);  // the clean-ups focus the panel, so that no key runs the action
  const int panelHeight = 16 + int(lines.size()) * kLineHeight;
  Panel1->setGeometry(8, 8, kWidth - 16, panelHeight);
  int y = 8;
  for (const QString& line : lines) {
    auto* l = new QLabel(line, Panel1);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    l->setGeometry(12, y, kWidth - 40, kLineHeight);
    y += kLineHeight;
  }
  extraTop_ = 8 + panelHeight + 8;
  const int buttonsTop = extraTop_ + extraHeight;

  SpeedButton1 = new QPushButton(action, this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton2 = new QPushButton(QStringLiteral("退出(&C)"), this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  // Placed from the right edge: the action button at x = 380 - 196 = 184, the exit button at 282,
  // eight pixels apart.
  SpeedButton1->setGeometry(kWidth - 8 - 90 - 8 - 90, buttonsTop, 90, kButtonHeight);
  SpeedButton2->setGeometry(kWidth - 8 - 90, buttonsTop, 90, kButtonHeight);
  // Without auto-default, Enter in the dialog presses neither button; without focus, a click
  // leaves the keyboard where it was, for instance in the month's name field.
  for (QPushButton* b : {SpeedButton1, SpeedButton2}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  connectAction(SpeedButton1, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QPushButton::clicked, this, &MaintenanceWindow::SpeedButton2Click);
  setFixedSize(kWidth, buttonsTop + kButtonHeight + 10);
}

void MaintenanceWindow::showEvent(QShowEvent* event) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The window has a fixed size, so width() and height() are already final before it is shown.
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }
  QDialog::showEvent(event);
  // Comes after the base class has handled the event. TFyjc moves the focus on to its edit field
  // afterwards.
  Panel1->setFocus();
}

void MaintenanceWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

QString MaintenanceWindow::callWhileBusy(const QString& method, const QStringList& args) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setEnabled(false);
  // The destructor undoes both steps on a normal return and when the call throws. Without it a
  // failed call would leave the window disabled under a waiting cursor.
  struct Restore {
    MaintenanceWindow* w;
    ~Restore() {
      w->setEnabled(true);
      QApplication::restoreOverrideCursor();
    }
  } restore{this};
  // The result is computed before the guard's destructor runs, so the window is usable again by
  // the time the caller shows a message.
  return client::connection().call(method, args).value_or(kFalse);
}

void MaintenanceWindow::showReply(const QString& reply) {
  // Callers pass kFalse for a missing value too, so both cases end here and the user can try
  // again.
  if (reply == kFalse) {
    ui::information(kFailed, this);
    return;
  }
  ui::information(reply, this);
  accept();
}

bool MaintenanceWindow::confirmAll(const QStringList& questions) {
  // An empty list counts as agreement, since there is no question to refuse.
  for (const QString& q : questions)
    if (!ui::confirm(q, this)) return false;
  return true;
}

// The order matters: no call before the last Yes, and the closing message appears after
// callWhileBusy has enabled the window that is its parent.
void MaintenanceWindow::runCleanUp(const QStringList& questions, const QString& method, const QString& done) {
  if (!confirmAll(questions)) return;
  if (callWhileBusy(method) != QLatin1String("true")) return;
  ui::information(done, this);
  accept();
}

// Month-end --------------------------------------------------------------------------------------

TFyjc::TFyjc(QWidget* parent)
    : MaintenanceWindow(QStringLiteral("月结存"),
                        {QStringLiteral("月结存是对本月做一个结算，以便以后可以方便快捷"),
                         QStringLiteral("地查出每月的资产，销售收入，成本费用，利润等。"),
                         QStringLiteral("【注：月结存后日期小于当前日期的单据将不允许过帐。】"),
                         QStringLiteral("【月结存前请先进行数据备份。】")},
                        QStringLiteral("月结存(&Y)"), 3 * 26 + 8, parent) {
  setObjectName(QStringLiteral("Fyjc"));
  const int top = extraTop();
  // Rows are 26 pixels apart, so the captions start 2, 28 and 54 pixels below the panel's room;
  // the field and the two value labels on the right use the same offsets. Three rows plus 8 pixels
  // give the 86 passed to the base.
  auto row = [this, top](int i, const QString& caption) {
    auto* l = new QLabel(caption, this);
    l->setGeometry(16, top + 2 + i * 26, 120, 22);
  };
  row(0, QStringLiteral("请输入本月的名称："));
  row(1, QStringLiteral("本月开始日期："));
  row(2, QStringLiteral("本月结束日期："));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(136, top + 2, 120, 22);
  Label5 = new QLabel(this);
  Label5->setObjectName(QStringLiteral("Label5"));
  Label5->setGeometry(136, top + 2 + 26, 120, 22);
  Label7 = new QLabel(this);
  Label7->setObjectName(QStringLiteral("Label7"));
  Label7->setGeometry(136, top + 2 + 52, 120, 22);
  // Enter in the field does the same as the action button, and needs its own guard because it does
  // not pass through connectAction.
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { guarded([this] { SpeedButton1Click(); }); });
}

void TFyjc::showEvent(QShowEvent* event) {
  MaintenanceWindow::showEvent(event);
  // Guarded separately, so a failed read goes to the failure handler instead of leaving the event
  // handler.
  guarded([this] { FormShow(); });
  Edit1->setFocus();
}

std::optional<QString> TFyjc::openMonthStart() {
  const transport::OpenResult r =
      client::connection().open(1, QStringLiteral("select yf, qsdate from monthtable where yf = ?"), {kOpenMonth});
  // No row for the open month means that the books are still in the opening stage.
  if (r.rows.isEmpty()) return std::nullopt;
  // Column 1 is qsdate, the second one selected.
  return r.rows.at(0).value(1).toString();
}

// Fills in the proposal: the name is the first seven characters of the business date, so
// 2024-03-15 would give 2024-03. In the opening stage both date labels stay empty.
void TFyjc::FormShow() {
  const QString workDate = sessionWorkDate();
  const std::optional<QString> start = openMonthStart();
  Label5->setText(start.value_or(QString()));
  Label7->setText(start ? workDate : QString());
  Edit1->setText(workDate.left(7));
}

// Checks run from cheap to final: name, opening stage, dates, the user's consent, a name already
// used, and then the closing itself. Each failed check leaves the window open for a correction.
void TFyjc::SpeedButton1Click() {
  const QString name = Edit1->text();
  if (name.isEmpty()) {
    ui::information(QStringLiteral("请输入本月名称。"), this);
    return;
  }
  // Read again instead of taken from Label5, because the month may have been closed elsewhere
  // while this window was open.
  const std::optional<QString> start = openMonthStart();
  if (!start) {
    ui::information(QStringLiteral("系统现在为期初建帐阶段，不能进行月结存。"), this);
    return;
  }
  // Compares the dates as bytes, which is their order in time when both are written year first
  // with padded numbers. Equal dates pass, so a month can be closed on its first day.
  if (start->toUtf8() > sessionWorkDate().toUtf8()) {
    ui::information(QStringLiteral("当前日期小于本月起始日期，不能进行月结存。"), this);
    return;
  }
  if (!ui::confirm(QStringLiteral("月结存后，新增加的单据将作为下一个月的单据。是否真的进行月结存？"), this)) return;
  // The name travels as a parameter, so quotation marks in it are plain data. Typing 本月 itself is
  // refused here as well, because the open month's row carries that name.
  const transport::OpenResult used =
      client::connection().open(1, QStringLiteral("select id from monthtable where yf = ?"), {name});
  if (!used.rows.isEmpty()) {
    ui::information(QStringLiteral("不能使用和以前相同的月份名称进行结存。"), this);
    return;
  }
  showReply(client::connection().call(QStringLiteral("yjc"), {name}).value_or(kFalse));
}

// Clean-ups -------------------------------------------------------------------------------------

TFkhclear::TFkhclear(QWidget* parent)
    : MaintenanceWindow(QStringLiteral("零售客户清理"),
                        {QStringLiteral("零售客户清理将清除所有应收款和应付款都为零的零售客户。"),
                         QStringLiteral("（零售客户清理前请务必先进行数据备份。）"),
                         QStringLiteral("（零售客户清理需要一些时间，请耐心等待。）")},
                        QStringLiteral("清理(&E)"), 0, parent) {
  setObjectName(QStringLiteral("Fkhclear"));
}

void TFkhclear::SpeedButton1Click() {
  // The second question appears after a Yes to the first, and the server is called after both.
  runCleanUp({QStringLiteral("零售客户清理将清除所有应收款和应付款都为零的零售客户，被请除的数据将不可以恢复，"
                             "是否真的进行客户清理？"),
              QStringLiteral("请再次确认，是否真的进行客户清理？")},
             QStringLiteral("khclear"), QStringLiteral("零售客户清理完成。"));
}

TFerrorcl::TFerrorcl(QWidget* parent)
    : MaintenanceWindow(QStringLiteral("误差处理"),
                        {QStringLiteral("误差处理将对存在误差的数据值进行处理。"),
                         QStringLiteral("（误差处理前请先进行数据备份。）"),
                         QStringLiteral("（误差处理需要一些时间，请耐心等待。）")},
                        QStringLiteral("误差处理(&E)"), 0, parent) {
  setObjectName(QStringLiteral("Ferrorcl"));
}

void TFerrorcl::SpeedButton1Click() {
  runCleanUp({QStringLiteral("误差处理将对存在误差的数据值进行处理，是否真的进行误差处理？")}, QStringLiteral("errorcl"),
             QStringLiteral("误差处理完成。"));
}

// Year-end and rebuild --------------------------------------------------------------------------

TFnjc::TFnjc(QWidget* parent)
    : MaintenanceWindow(QStringLiteral("年结存"),
                        {QStringLiteral("年结存将结存所有的帐本数据，将现在的结存值作为新一年"),
                         QStringLiteral("的期初值，并清除本年的经营历程。"),
                         QStringLiteral("（结存前请务必先进行数据备份。）"),
                         QStringLiteral("（年结存需要一些时间，请耐心等待。）")},
                        QStringLiteral("年结存(&N)"), 0, parent) {
  setObjectName(QStringLiteral("Fnjc"));
}

void TFnjc::SpeedButton1Click() {
  // Both questions come before the hourglass; the reply is then shown as text, unlike the
  // clean-ups' fixed message.
  if (!confirmAll({QStringLiteral("年结存将把现在的结存值作为新一年的期初值，并清除本年的所有业务单据，是否真的进行年结存？"),
                   QStringLiteral("请再次确认，是否真的进行年结存？")}))
    return;
  showReply(callWhileBusy(QStringLiteral("njc")));
}

TFsystemreset::TFsystemreset(QWidget* parent)
    : MaintenanceWindow(QStringLiteral("系统重建"),
                        {QStringLiteral("系统重建将清除所有业务单据，并让系统进入期初建帐阶段。"),
                         QStringLiteral("您可以选择是否清除期初值。"),
                         QStringLiteral("（系统重建前请务必先进行数据备份。）"),
                         QStringLiteral("（系统重建需要一段时间，请耐心等待。）")},
                        QStringLiteral("系统重建(&R)"), 30, parent) {
  setObjectName(QStringLiteral("Fsystemreset"));
  CheckBox2 = new QCheckBox(QStringLiteral("清除期初值"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  // The 30 pixels of extra height passed to the base hold this 22-pixel box and a gap above the
  // buttons.
  CheckBox2->setGeometry(16, extraTop(), 160, 22);
}

void TFsystemreset::SpeedButton1Click() {
  // Read once, so that the question the user agrees to and the argument sent to the server cannot
  // differ.
  const bool clearOpening = CheckBox2->isChecked();
  const QString question = clearOpening ? QStringLiteral("系统重建将清除所有业务单据和期初值，是否真的进行系统重建？")
                                        : QStringLiteral("系统重建将清除所有业务单据，是否真的进行系统重建？");
  if (!confirmAll({question, QStringLiteral("请再次确认，是否真的进行系统重建？")})) return;
  showReply(callWhileBusy(QStringLiteral("xtcj"), {clearOpening ? QStringLiteral("true") : kFalse}));
}

// Commands --------------------------------------------------------------------------------------

void registerClosingWindows() {
  // Each text is the key under which the command table finds the window; the command's own data is
  // not used by these handlers.
  registerCommandWindow(QStringLiteral("TFyjc"), [](Shell& main, const Command&) { openModal<TFyjc>(main); });
  registerCommandWindow(QStringLiteral("TFnjc"), [](Shell& main, const Command&) { openModal<TFnjc>(main); });
  registerCommandWindow(QStringLiteral("TFsystemreset"),
                        [](Shell& main, const Command&) { openModal<TFsystemreset>(main); });
  registerCommandWindow(QStringLiteral("TFkhclear"), [](Shell& main, const Command&) { openModal<TFkhclear>(main); });
  registerCommandWindow(QStringLiteral("TFerrorcl"), [](Shell& main, const Command&) { openModal<TFerrorcl>(main); });
  // A flow without a dialog: the question and the reply both use the main window as parent.
  registerCommandFlow(QStringLiteral("反月结"), [](Shell& main, const Command&) {
    QWidget* parent = main.mainWidget();
    if (!ui::confirm(QStringLiteral("反月结将取消上次所做的月结存，建议反月结前先做个数据备份，是否真的进行反月结？"), parent))
      return;
    const QString reply = client::connection().call(QStringLiteral("fyj")).value_or(kFalse);
    // Translates "false" as showReply does, but there is no window to close or keep.
    ui::information(reply == kFalse ? kFailed : reply, parent);
  });
}

}  // namespace client
