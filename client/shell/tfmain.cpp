#include "tfmain.h"

#include "maintoolbars.h"
#include "navigator.h"
#include "programname.h"
#include "smsaccount.h"

#include "client/commands/commandtable.h"
#include "client/session/programend.h"
#include "client/session/tdata.h"
#include "common/fonts.h"
#include "platform/ui/messages.h"
#include "platform/ui/tfabout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>

TFmain* Fmain = nullptr;

namespace {

const QString kBackupQuestion = QStringLiteral("是否让系统自动备份数据。");
constexpr int kToolbarsHeight = shell::kMainToolbarHeight + shell::kSecondToolbarHeight;

void registerAboutWindow() {
  client::registerCommandWindow(QStringLiteral("TFabout"), [](client::Shell& main, const client::Command&) {
    TFabout about(main.mainWidget(), shell::kProgramTitle, shell::kProgramVersion);
    about.exec();
  });
}

// The backup items' flows run on the main window; the right is tested by the command table first.
void registerBackupFlows() {
  const auto flow = [](void (TFmain::*click)()) {
    return [click](client::Shell& main, const client::Command&) {
      if (auto* w = dynamic_cast<TFmain*>(&main)) (w->*click)();
    };
  };
  client::registerCommandFlow(QStringLiteral("数据备份"), flow(&TFmain::N134Click));
  client::registerCommandFlow(QStringLiteral("备份配置文件"), flow(&TFmain::N232Click));
}

}  // namespace

TFmain::TFmain(const QString& root, QWidget* parent)
    : QMainWindow(parent),
      client::Session(root),
      commands_(this, *this, *this),
      status_(statusBar()),
      login_(this, *this, *this, status_),
      backups_(this, *this) {
  if (!Fmain) Fmain = this;
  setShell(this);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(800, 600);
  login_.showCaption(QString());

  commands_.addOwn(QStringLiteral("N153"), [this] { N153Click(); });
  commands_.addOwn(QStringLiteral("N212"), [this] { N212Click(); });
  commands_.addOwn(QStringLiteral("N216"), [this] { N216Click(); });
  commands_.addOwn(QStringLiteral("N136"), [this] { N136Click(); });
  registerAboutWindow();
  shell::registerSmsAccountCommands();
  registerBackupFlows();

  // The goods popup comes first: commands run by caption find its items before the menu bar's.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  commands_.buildMenus(PopupMenu1);
  SystemMenu = commands_.menu(QStringLiteral("系统维护(&M) "));
  N153 = menuItem(QStringLiteral("N153"));
  N212 = menuItem(QStringLiteral("N212"));

  centre_ = new QWidget(this);
  setCentralWidget(centre_);
  const shell::MainToolbars bars = shell::buildMainToolbars(centre_);
  Panel1 = bars.Panel1;
  Panel2 = bars.Panel2;
  for (QToolButton* b : bars.buttons) commands_.addButton(b, true);
  navigator = new client::Navigator(centre_);
  for (QToolButton* b : navigator->commandButtons()) commands_.addButton(b, false);
  commands_.setNavigator(navigator);
  connect(navigator->button(QStringLiteral("OutlookBtn5")), &QToolButton::clicked, this, &TFmain::OutlookBtn5Click);
  UpdateCommands();
  // The window sees every key before the focused control.
  qApp->installEventFilter(this);
}

TFmain::~TFmain() {
  qApp->removeEventFilter(this);
  if (Fmain == this) Fmain = nullptr;
}

void TFmain::layoutCentre() {
  const int w = centre_->width();
  Panel1->setGeometry(0, 0, w, shell::kMainToolbarHeight);
  Panel2->setGeometry(0, shell::kMainToolbarHeight, w, shell::kSecondToolbarHeight);
  if (navigator->laidOut())
    navigator->resized(kToolbarsHeight, w, centre_->height());
  else
    navigator->place(kToolbarsHeight, w, centre_->height());
}

void TFmain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (QLayout* l = layout()) l->activate();  // the central area takes its new size first
  layoutCentre();
}

void TFmain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (navigator->laidOut()) return;
  // The first show lays the pages out for the size the window has now.
  if (QLayout* l = layout()) l->activate();
  layoutCentre();
  navigator->firstLayout();
}

bool TFmain::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w->window() != this || QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  // Claiming the override keeps Alt+R from opening the menu of that letter.
  if (!commands_.hotkey(key->key(), key->modifiers(), e->type() == QEvent::KeyPress)) return false;
  e->accept();
  return true;
}

void TFmain::OutlookBtn5Click() {
  QToolButton* b = navigator->button(QStringLiteral("OutlookBtn5"));
  PopupMenu1->popup(b->mapToGlobal(QPoint(b->width() / 2, b->height() / 2)));
}

void TFmain::N134Click() { backups_.backupDatabase(); }

void TFmain::N232Click() { backups_.backupLayouts(); }

bool TFmain::BackupOnExit() { return backups_.backupOnExit(); }

void TFmain::start() {
  // Sized to the screen before the first show, so that the navigator is laid out for it.
  if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
  showMaximized();
  FormShow();
  if (!client::programEnding()) FormActivate();
}

void TFmain::FormShow() {
  startingUp_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{startingUp_};
  login_.startUp();
}

bool TFmain::event(QEvent* e) {
  const bool handled = QMainWindow::event(e);
  // The start-up sequence runs its dialogs before the window counts as activated.
  if (e->type() == QEvent::WindowActivate && !startingUp_ && !client::programEnding()) FormActivate();
  return handled;
}

void TFmain::FormActivate() {
  if (client::programEnding()) return;
  if (UserName.isEmpty()) {
    client::endProgram();
    return;
  }
  if (!FirstActivation) return;
  FirstActivation = false;
  login_.firstActivation(N212);
}

bool TFmain::FormClose() {
  const ui::Button answer = ui::confirmYesNoCancel(kBackupQuestion, ui::Button::No, this);
  if (answer == ui::Button::Cancel) return false;
  // Without the right the program ends without an archive; a failed archive ends it too.
  if (answer == ui::Button::Yes && HasRight(QStringLiteral("数据备份权限"), false)) BackupOnExit();
  ::data->disconnect();
  client::endProgram();
  return true;
}

void TFmain::closeEvent(QCloseEvent* e) {
  if (client::programEnding() || FormClose())
    e->accept();
  else
    e->ignore();
}
