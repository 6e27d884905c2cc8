/*
 * Implements one window that serves as several different dialogs, chosen by the text in
 * DialogKind. The opener sets DialogKind and Inputs and shows the window; the first showing runs
 * BuildControls, which fills a group box with the inputs of that kind and enters them by name in
 * controls_. The OK button, or Enter in an input marked for it, leads to OkClick, which branches
 * on the same DialogKind, fetches the inputs by name, appends their values to Results and accepts.
 * DialogKind must therefore be set before the first showing and stay unchanged afterwards. The
 * sign-in kind differs: it reports each entry to the server and stays open.
 */
#include "tfdialog.h"

#include "datebutton.h"
#include "dialogkinds.h"

#include "client/commands/windowlinks.h"
#include "client/session/failures.h"
#include "client/session/programend.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "common/fonts.h"
#include "common/replies.h"
#include "common/strings.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QCborArray>
#include <QCborMap>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTime>
#include <QTimer>

TFdialog* Fdialog = nullptr;

namespace {

// These texts are compared whole with DialogKind, and except for kPrintItemKind they are also
// shown as the window title, so rewording one changes which openers it matches as well as what the
// user reads.
const QString kLoginKind = QStringLiteral("用户登录");
const QString kDateKind = QStringLiteral("当前日期");
const QString kAccountSetKind = QStringLiteral("选择帐套");
const QString kPasswordKind = QStringLiteral("修改密码");
const QString kPrintItemKind = QStringLiteral("打印项目名称");
const QString kSignInKind = QStringLiteral("职员签到");

// Shown only when the server refuses a login without sending a text of its own.
const QString kWrongPassword = QStringLiteral("密码不正确，请重新输入。");

// Sizes in the layout rules are those of a classic dialog's outer frame; Qt sizes the client area.
constexpr int kFrameWidth = 6;
// Taken off an outer height before Qt gets it: the design size 292 x 162 becomes a client area of
// 286 x 143.
constexpr int kFrameHeight = 19;
constexpr int kDesignWidth = 292;
constexpr int kDesignHeight = 162;

// The first pixel past the widget, x plus width, so adding 3 leaves a gap of exactly 3 pixels;
// QRect::right() would give one less.
int right(const QWidget* w) { return w->x() + w->width(); }
int bottom(const QWidget* w) { return w->y() + w->height(); }

// The rooms below the dialogs (printing) ask for one by its kind through this link.
const client::WindowLink kDialogLink(QStringLiteral("TFdialog"), [](client::WindowRequest& r) {
  // The dialog lives on the stack for this one request, so its outcome must be copied out before
  // the lambda ends. The result of exec() is not passed on. The print item branch of OkClick fills
  // Results without setting Confirmed, so there a non-empty Results is what tells a confirmed
  // dialog from a cancelled one.
  TFdialog dialog(r.parent);
  dialog.DialogKind = r.kind;
  dialog.exec();
  r.saved = dialog.Confirmed;
  r.results = dialog.Results;
});

}  // namespace

// previous_ takes the old Fdialog before the body overwrites it, so nested dialogs form a chain
// that the destructors unwind.
TFdialog::TFdialog(QWidget* parent) : QDialog(parent), previous_(Fdialog) {
  Fdialog = this;
  setWindowTitle(QStringLiteral("对话框"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  // Set in pixels because the layout is computed in pixels; a point size would grow with the
  // screen's DPI and move the labels against the fixed offsets.
  f.setPixelSize(12);
  setFont(f);
  resize(kDesignWidth - kFrameWidth, kDesignHeight - kFrameHeight);
}

// Restores the earlier dialog only if this one is still current; a dialog freed out of order
// leaves the newer reference alone.
TFdialog::~TFdialog() {
  if (Fdialog == this) Fdialog = previous_;
}

// Password echo hides the text; the style sheet picks the mask character by its code, 42 being the
// asterisk.
void TFdialog::maskWithStars(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

// Keys are stored in lower case, so MaskEdit1 and maskedit1 find the same input. An unknown name
// gives null, which callers that cast and use the result directly rely on not happening.
QWidget* TFdialog::control(const QString& name) const { return controls_.value(name.toLower()); }

// Showing builds the kind's controls first, so that they appear with the window.
void TFdialog::setVisible(bool visible) {
  if (visible && !built_) {
    // Set before building, so that hiding and showing again, or a build that fails halfway, never
    // adds a second set of controls.
    built_ = true;
    client::guarded([this] { BuildControls(); });
  }
  QDialog::setVisible(visible);
}

// Picks the builder for DialogKind. The fixed kinds are tested before the layout table, so a table
// entry with the same text as one of them would not be reached. It sets built_ itself, so a caller
// may build ahead of showing without the controls being built twice.
void TFdialog::BuildControls() {
  built_ = true;
  if (DialogKind == kLoginKind)
    buildLogin();
  else if (DialogKind == kAccountSetKind)
    buildChooseAccountSet();
  else if (DialogKind == kPasswordKind)
    buildChangePassword();
  else if (DialogKind == kDateKind)
    buildCurrentDate();
  else if (DialogKind == kPrintItemKind)
    buildPrintItem();
  else if (DialogKind == kSignInKind)
    buildSignIn();
  else if (const dialogs::Layout* layout = dialogs::findLayout(DialogKind))
    buildLayout(*layout);
  // Any other text builds nothing: an empty window at the design size that only Esc or the close
  // box leaves.
}

// Must come first in a builder: group_ becomes the parent of the labels, edits and memos added
// after it, and finish() sizes it and places the buttons by it.
QGroupBox* TFdialog::addGroupBox(const QString& prompt) {
  group_ = new QGroupBox(prompt, this);
  group_->move(10, 10);
  return group_;
}

QLabel* TFdialog::addLabel(const QString& text, int left, int top) {
  auto* label = new QLabel(text, group_);
  label->adjustSize();
  label->move(left, top);
  return label;
}

// Places the edit 3 pixels right of its label and 4 higher, as the edit is taller than the text: a
// label at y 30 gives an edit at y 26. The label must already have its final size and position.
QLineEdit* TFdialog::addEdit(const QString& name, QLabel* label, int width) {
  auto* edit = new QLineEdit(group_);
  edit->setObjectName(name);
  edit->setGeometry(right(label) + 3, label->y() - 4, width, edit->sizeHint().height());
  controls_.insert(name.toLower(), edit);
  return edit;
}

QPlainTextEdit* TFdialog::addMemo(const QString& name, int left, int top, int width) {
  auto* memo = new QPlainTextEdit(group_);
  memo->setObjectName(name);
  memo->setGeometry(left, top, width, kMemoHeight);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab has to leave the memo, since Enter in it starts a new line unless the memo is passed to
  // registerInput.
  memo->setTabChangesFocus(true);
  controls_.insert(name.toLower(), memo);
  return memo;
}

// Lets eventFilter see the input's keys. With enterRunsOk, Enter confirms the dialog; without it,
// Enter moves on to the next input. The last field of a form is usually the one that confirms.
void TFdialog::registerInput(QWidget* input, bool enterRunsOk) {
  input->installEventFilter(this);
  if (enterRunsOk) okOnEnter_.insert(input);
}

bool TFdialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (okOnEnter_.contains(watched))
        OkClick();
      else
        focusNextChild();
      // Consumed, so that neither the input nor QDialog handles the same Enter a second time.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Closes a layout: sizes the group box, puts both buttons under it and fits the window around
// them. Call it after the inputs are placed, since the sizes passed in come from their edges. It
// returns the cancel button, so a caller can place more beside it.
QPushButton* TFdialog::finish(int groupWidth, int groupHeight, int extraWidth) {
  group_->resize(groupWidth, groupHeight);
  auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
  auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
  for (QPushButton* b : {ok, cancel}) {
    // Without auto-default and focus the buttons stay out of the keyboard path: focusNextChild
    // skips them, and clicking one leaves the focus in the input.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  ok->setGeometry(group_->x(), bottom(group_) + 5, 65, 22);
  cancel->setGeometry(right(ok) + 3, ok->y(), 65, 22);
  connect(ok, &QPushButton::clicked, this, &TFdialog::OkClick);
  connect(cancel, &QPushButton::clicked, this, &TFdialog::CancelClick);
  // The 29 counts 19 for the frame, which placeWindow takes off again, and so leaves 10 pixels
  // free below the buttons.
  placeWindow(groupWidth + extraWidth, bottom(ok) + 29);
  return cancel;
}

// Takes outer sizes: the frame is subtracted for Qt's client area, but centring uses the full
// outer size. Without a primary screen the window keeps its position.
void TFdialog::placeWindow(int outerWidth, int outerHeight) {
  setFixedSize(outerWidth - kFrameWidth, outerHeight - kFrameHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - outerWidth) / 2, (s.height() - outerHeight) / 2);
  }
}

// Enter in the name list moves to the password, and Enter in the password logs in.
void TFdialog::buildLogin() {
  setWindowTitle(kLoginKind);
  addGroupBox(QStringLiteral("请输入用户名和密码"));
  QLabel* nameLabel = addLabel(QStringLiteral("用户全名"), 10, 30);
  auto* names = new QComboBox(group_);
  names->setObjectName(QStringLiteral("combobox1"));
  names->setGeometry(right(nameLabel) + 3, nameLabel->y() - 4, 150, names->sizeHint().height());
  controls_.insert(QStringLiteral("combobox1"), names);
  registerInput(names, false);

  QLabel* passwordLabel = addLabel(QStringLiteral("用户密码"), 10, bottom(names) + 10);
  QLineEdit* password = addEdit(QStringLiteral("MaskEdit1"), passwordLabel, 150);
  maskWithStars(password);
  registerInput(password, true);
  // The layout is finished before the server is asked for names, so a request that throws still
  // leaves a complete window, with an empty list.
  finish(right(password) + 10, bottom(password) + 10);

  // The names come from the server, in the order of the user list (number, then id).
  const QCborMap reply = client::requestBeforeLogin(QStringLiteral("usernames"));
  // Element 1 of a row is the name to show. A reply without rows reads as an empty array and adds
  // nothing, which is why the index is set only when there are items.
  for (const QCborValue& row : reply.value(QStringLiteral("rows")).toArray())
    names->addItem(row.toArray().at(1).toString());
  if (names->count() > 0) names->setCurrentIndex(0);
  password->setFocus();
}

// The edit is read-only, so the date changes only through the picker and keeps the yyyy-MM-dd
// form. It starts at today, so Enter alone confirms today's date.
void TFdialog::buildCurrentDate() {
  setWindowTitle(kDateKind);
  addGroupBox(QStringLiteral("请输入当前日期"));
  QLabel* label = addLabel(kDateKind, 10, 27);
  auto* edit = new QLineEdit(group_);
  edit->setObjectName(QStringLiteral("edit1"));
  edit->setReadOnly(true);
  edit->setGeometry(right(label) + 3, 23, client::dateEditWidth(edit, 90), 20);
  edit->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  controls_.insert(QStringLiteral("edit1"), edit);
  registerInput(edit, true);

  auto* picker = new client::DateButton(group_);
  picker->setObjectName(QStringLiteral("DateTimePicker2"));
  picker->setGeometry(right(edit), 23, 22, 20);
  controls_.insert(QStringLiteral("datetimepicker2"), picker);
  connect(picker, &client::DateButton::dateChanged, this, [edit](const QDate& d) {
    edit->setFocus();
    // The focus has gone back to the edit, where Enter confirms the date just picked.
    edit->setText(d.toString(QStringLiteral("yyyy-MM-dd")));
  });

  group_->resize(right(picker) + 10, 23 + picker->height() + 10);
  // One button only: Esc or the close box leave without a date.
  auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
  ok->setAutoDefault(false);
  ok->setFocusPolicy(Qt::NoFocus);
  ok->setGeometry(right(group_) - 65, bottom(group_) + 5, 65, 22);
  connect(ok, &QPushButton::clicked, this, &TFdialog::OkClick);
  // The box starts at x 10 and the frame takes 6 of the 25, which leaves 9 pixels to the right of
  // the box.
  placeWindow(group_->width() + 25, bottom(ok) + 29);
  edit->setFocus();
}

// Inputs holds the remembered account set name at 0 and the state of the check box at 1; a missing
// entry reads as empty, so the box is then unticked.
void TFdialog::buildChooseAccountSet() {
  setWindowTitle(kAccountSetKind);
  addGroupBox(QStringLiteral("请选择需要进入的帐套"));
  QLabel* label = addLabel(QStringLiteral("帐套名称"), 10, 30);
  auto* names = new QComboBox(group_);
  names->setObjectName(QStringLiteral("combobox1"));
  names->setGeometry(right(label) + 3, label->y() - 4, 270, names->sizeHint().height());
  controls_.insert(QStringLiteral("combobox1"), names);
  registerInput(names, true);

  auto* bevel = new QFrame(group_);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(10, bottom(names) + 15, right(names) - 10, 7);

  auto* next = new QCheckBox(QStringLiteral("下次登录时先选择帐套"), group_);
  next->setObjectName(QStringLiteral("checkbox1"));
  next->setGeometry(10, bottom(bevel) + 7, std::max(137, next->sizeHint().width()), next->sizeHint().height());
  next->setChecked(Inputs.value(1) == QLatin1String("true"));
  controls_.insert(QStringLiteral("checkbox1"), next);

  finish(right(names) + 10, bottom(next) + 5);

  // The shop may want the name typed rather than chosen; the server answers this also before a login.
  const bool typed = client::requestBeforeLogin(QStringLiteral("accountsetoptions"))
                         .value(QStringLiteral("manualName"))
                         .toBool();
  if (typed) {
    // The box starts blank and the list of sets is not requested, so the user gets no names to
    // choose from.
    names->setEditable(true);
    names->setCurrentText(QString());
  } else {
    const QStringList sets =
        common::reply::ReadNameList(client::callBeforeLogin(QStringLiteral("getzt")).value_or(QString()));
    names->addItems(sets);
    // An exact match is needed; a name no longer in the list gives -1, and the first set is
    // selected instead.
    const int remembered = sets.indexOf(Inputs.value(0));
    if (!sets.isEmpty()) names->setCurrentIndex(remembered >= 0 ? remembered : 0);
  }
  names->setFocus();
}

// Only collects the two passwords: OkClick hands them to the opener, old one first, without
// checking them here.
void TFdialog::buildChangePassword() {
  setWindowTitle(kPasswordKind);
  addGroupBox(QStringLiteral("请输入旧密码和新密码"));
  QLabel* oldLabel = addLabel(QStringLiteral("旧密码"), 10, 30);
  QLineEdit* oldPassword = addEdit(QStringLiteral("edit1"), oldLabel, 150);
  maskWithStars(oldPassword);
  registerInput(oldPassword, false);
  QLabel* newLabel = addLabel(QStringLiteral("新密码"), 10, bottom(oldPassword) + 10);
  QLineEdit* newPassword = addEdit(QStringLiteral("edit2"), newLabel, 150);
  maskWithStars(newPassword);
  registerInput(newPassword, true);
  finish(right(newPassword) + 10, bottom(newPassword) + 10);
  oldPassword->setFocus();
}

// The title differs from DialogKind here, so the window title cannot serve to recognise the kind.
// The memo is not registered for Enter, which lets the content have several lines.
void TFdialog::buildPrintItem() {
  setWindowTitle(QStringLiteral("新项目名称"));
  addGroupBox(QStringLiteral("请输入项目名称及内容"));
  QLabel* nameLabel = addLabel(QStringLiteral("项目名称"), 10, 30);
  QLineEdit* name = addEdit(QStringLiteral("edit1"), nameLabel, 150);
  registerInput(name, false);
  QLabel* contentLabel = addLabel(QStringLiteral("项目内容"), 10, bottom(name) + 15);
  QPlainTextEdit* memo = addMemo(QStringLiteral("memo2"), right(contentLabel) + 3, contentLabel->y() - 4, 570);
  finish(right(memo) + 10, bottom(memo) + 10);
  name->setFocus();
}

// The sign-in stays open for the next person: a card reader types the number and Enter.
void TFdialog::buildSignIn() {
  setWindowTitle(kSignInKind);
  addGroupBox(QStringLiteral("请输入班时名称和签到卡号"));
  QLabel* timeLabel = addLabel(QStringLiteral("当前时间："), 10, 30);
  auto* clock = new QLabel(group_);
  clock->setObjectName(QStringLiteral("dqtime"));
  clock->move(right(timeLabel) + 3, 30);
  controls_.insert(QStringLiteral("dqtime"), clock);
  // Fills and sizes the clock label at once, because the line below is placed by its bottom edge
  // and the timer first fires a second later. The label must already be in controls_, where
  // ClockTimer looks it up.
  ClockTimer();
  auto* bevel = new QFrame(group_);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(7, bottom(clock) + 1, 207, 7);

  QLabel* shiftLabel = addLabel(QStringLiteral("班时名称"), 10, bottom(bevel) + 15);
  auto* shifts = new QComboBox(group_);
  shifts->setObjectName(QStringLiteral("combobox1"));
  shifts->setGeometry(right(shiftLabel) + 3, shiftLabel->y() - 4, 150, shifts->sizeHint().height());
  shifts->addItems({QStringLiteral("上午上班"), QStringLiteral("上午下班"), QStringLiteral("下午上班"),
                   QStringLiteral("下午下班"), QStringLiteral("晚上上班"), QStringLiteral("晚上下班")});
  shifts->setCurrentIndex(0);
  controls_.insert(QStringLiteral("combobox1"), shifts);
  registerInput(shifts, false);
  QLabel* cardLabel = addLabel(QStringLiteral("签到卡号"), 10, bottom(shifts) + 10);
  QLineEdit* card = addEdit(QStringLiteral("MaskEdit1"), cardLabel, 150);
  maskWithStars(card);
  registerInput(card, true);
  finish(right(card) + 10, bottom(card) + 10);
  // The buttons are recognised by the captions finish() gave them, so a changed caption there must
  // be changed here too. They are direct children of the dialog, not of the group box.
  for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    if (b->text() == QStringLiteral("确定(&O)")) b->setText(QStringLiteral("签到(&Q)"));
    if (b->text() == QStringLiteral("取消(&C)")) b->setText(QStringLiteral("退出(&C)"));
  }
  Timer1 = new QTimer(this);
  connect(Timer1, &QTimer::timeout, this, &TFdialog::ClockTimer);
  Timer1->start(1000);
  card->setFocus();
}

void TFdialog::ClockTimer() {
  if (auto* clock = qobject_cast<QLabel*>(control(QStringLiteral("dqtime")))) {
    clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    clock->adjustSize();
  }
}

// Sends one sign-in and leaves the dialog open whatever the answer; an empty shift or card number
// stops it before the server is called.
void TFdialog::signIn() {
  auto* shifts = static_cast<QComboBox*>(control(QStringLiteral("combobox1")));
  auto* card = static_cast<QLineEdit*>(control(QStringLiteral("MaskEdit1")));
  if (shifts->currentText().isEmpty()) {
    ui::information(QStringLiteral("请选择班时。"), this);
    return;
  }
  if (card->text().isEmpty()) {
    ui::information(QStringLiteral("请输入签到卡号。"), this);
    card->setFocus();
    return;
  }
  // The fields go in the order date, time, card, shift, parted by a bar, for instance a date
  // followed by 08:00:05|1234|上午上班. The date is the session's work date, while the time is this
  // computer's clock.
  const QString text = QStringList{client::sessionWorkDate(), QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                                   card->text(), shifts->currentText()}
                           .join(QLatin1Char('|'));
  // No answer is treated like the answer "false"; any other reply is shown to the user as it came.
  const QString reply = client::connection().call(QStringLiteral("zyqd"), {text}).value_or(QStringLiteral("false"));
  ui::information(reply == QLatin1String("false") ? QStringLiteral("操作失败。") : reply, this);
  // The number stays, selected, so that the next swipe replaces it rather than adding to it.
  card->setFocus();
  card->selectAll();
}

void TFdialog::CancelClick() { reject(); }

// Each kind checks its inputs before it appends to Results, so a refused attempt leaves nothing
// behind and the next one does not add a second set of values. The returns leave only the lambda.
void TFdialog::OkClick() {
  client::guarded([this] {
    if (DialogKind == kLoginKind) {
      // The unchecked casts here and below rest on the builder of the same kind having registered
      // these names with these widget types.
      auto* names = static_cast<QComboBox*>(control(QStringLiteral("combobox1")));
      auto* password = static_cast<QLineEdit*>(control(QStringLiteral("MaskEdit1")));
      QCborMap request;
      request.insert(QStringLiteral("name"), names->currentText());
      request.insert(QStringLiteral("password"), password->text());
      try {
        // The server checks the password and binds the user to this connection.
        client::requestBeforeLogin(QStringLiteral("login"), request);
        // Reached only after the server accepted the login, since a refusal throws past it.
        client::loggedIn();
      } catch (const transport::ServerError& e) {
        // Failures other than a refusal go on to the guard around the lambda and do not count as a
        // try.
        if (e.kind() != QLatin1String(transport::kind::Refused)) throw;
        // Only a wrong password is one of the tries; a try the server did not check (others of the
        // name under way, a wait after failures) is not. A server that names no cause: every refusal.
        const bool wrong = e.cause().isEmpty() || e.cause() == QLatin1String(transport::cause::WrongPassword);
        // The counter rises only when wrong is true, as && stops before it otherwise. The try that
        // reaches kLoginTries ends the program without a message; earlier ones show the text
        // below.
        if (wrong && ++FailedLogins >= kLoginTries) {
          client::endProgram();
          return;
        }
        // The server's own text: a wrong password, how long a name must wait after many, or that
        // other logins of the name are being checked.
        ui::information(e.message().isEmpty() ? kWrongPassword : e.message(), this);
        // Selected, so that the next try replaces the wrong password instead of adding to it.
        password->setFocus();
        password->selectAll();
        return;
      }
      Results << names->currentText();
      accept();
    } else if (DialogKind == kDateKind) {
      Results << static_cast<QLineEdit*>(control(QStringLiteral("edit1")))->text();
      accept();
    } else if (DialogKind == kAccountSetKind) {
      // Same order as Inputs, name first and then the check box, so the opener can store both and
      // pass them in again next time.
      Results << static_cast<QComboBox*>(control(QStringLiteral("combobox1")))->currentText()
              << common::reply::Status(static_cast<QCheckBox*>(control(QStringLiteral("checkbox1")))->isChecked());
      accept();
    } else if (DialogKind == kPasswordKind) {
      Results << static_cast<QLineEdit*>(control(QStringLiteral("edit1")))->text()
              << static_cast<QLineEdit*>(control(QStringLiteral("edit2")))->text();
      Confirmed = true;
      accept();
    } else if (DialogKind == kPrintItemKind) {
      auto* name = static_cast<QLineEdit*>(control(QStringLiteral("edit1")));
      auto* memo = static_cast<QPlainTextEdit*>(control(QStringLiteral("memo2")));
      if (name->text().isEmpty()) {
        ui::information(QStringLiteral("请输入打印项目名称。"), this);
        name->setFocus();
        return;
      }
      if (memo->toPlainText().isEmpty()) {
        ui::information(QStringLiteral("请输入打印项目的内容。"), this);
        memo->setFocus();
        return;
      }
      // The print layout stores the memo's lines ended by CR LF.
      Results << name->text() << dialogs::crlfLines(memo->toPlainText());
      accept();
    } else if (DialogKind == kSignInKind) {
      signIn();
    } else if (layout_) {
      confirmLayout(*layout_);
    }
    // A kind that no layout names confirms nothing: only cancelling closes it.
  });
}
