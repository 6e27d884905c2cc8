// The entry window TFwcheck itself: its settings, the show and the view lock, and its own operations.
#include "tfwcheck.h"

#include "client/forms/builtcontrols.h"
#include "client/session/connection.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfset.h"
#include "client/documents/documentcommands.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/labelprint.h"
#include "client/documents/printdocument.h"
#include "client/documents/wcheckshared.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/strings.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

TFwcheck* Fwcheck = nullptr;

using namespace documents::entry;
using namespace documents::wcheck;

TFwcheck::TFwcheck(QWidget* parent)
    : QDialog(parent),
      head_(std::make_unique<documents::HeadFields>(*this)),
      lines_(std::make_unique<documents::GridLines>(*this)),
      money_(std::make_unique<documents::MoneyFields>(*this)),
      showing_(std::make_unique<documents::EntryShow>(*this)),
      posting_(std::make_unique<documents::DocumentPosting>(*this)) {
  setObjectName(QStringLiteral("Fwcheck"));
  setWindowTitle(QStringLiteral("单据录入"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(733, 416);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ScrollBox1 = new QScrollArea(Panel1);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setFrameStyle(QFrame::NoFrame);
  ScrollBox1->setGeometry(5, 5, 617, 372);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("ScrollBox1Content"));
  ScrollBox1->setWidget(content_);
  ScrollBox1->setWidgetResizable(false);

  buildButtonPages();
  buildMenus();

  // Off until their handlers are wired: wireHandlers (saving, posting), wireFollowUps (the generated
  // documents), documents::wirePrinting and documents::wireLabels turn each on with its handler.
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton6, SpeedButton4, SpeedButton3, SpeedButton12,
                         SpeedButton13, SpeedButton9, SpeedButton10})
    b->setEnabled(false);
  for (QAction* a : {N4, N5, N6, N7}) a->setEnabled(false);

  connect(SpeedButton5, &QPushButton::clicked, this, [this] { close(); });
  connect(SpeedButton11, &QPushButton::clicked, this, [this] {
    if (mayClose()) closeQuietly();
  });
  connect(SpeedButton7, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton7Click(); }); });
  connect(SpeedButton8, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton8Click(); }); });
  connect(BitBtn1, &QPushButton::pressed, this, [this] { BitBtn1Press(); });
  connect(N3, &QAction::triggered, this, [this] { N3Click(); });
  connect(SpeedButton6, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton6Click(); }); });
  connect(N1, &QAction::triggered, this, [this] { client::guarded([this] { N1Click(); }); });
  connect(N2, &QAction::triggered, this, [this] { client::guarded([this] { N2Click(); }); });
  wireFollowUps();
  documents::wirePrinting(this);
  documents::wireLabels(this);
}

// The two button pages: 录入 while entering, 查看 while viewing.
void TFwcheck::buildButtonPages() {
  Notebook1 = new QStackedWidget(Panel1);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  Notebook1->setGeometry(2, 382, 727, 30);
  auto* entry = new QWidget;
  entry->setObjectName(QStringLiteral("录入"));
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("查看"));
  Notebook1->addWidget(entry);
  Notebook1->addWidget(view);
  auto button = [](QWidget* page, const QString& name, int left, const QString& caption, int width = 77) {
    auto* b = new QPushButton(caption, page);
    b->setObjectName(name);
    b->setGeometry(left, 4, width, 22);
    b->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
    b->setAutoDefault(false);
    return b;
  };
  SpeedButton1 = button(entry, QStringLiteral("SpeedButton1"), 3, QStringLiteral("存入草稿(&S)"));
  SpeedButton2 = button(entry, QStringLiteral("SpeedButton2"), 80, QStringLiteral("存盘继续(&C)"));
  SpeedButton6 = button(entry, QStringLiteral("SpeedButton6"), 157, QStringLiteral("删除一行(&D)"));
  SpeedButton4 = button(entry, QStringLiteral("SpeedButton4"), 234, QStringLiteral("审核入帐(&A)"));
  BitBtn1 = button(entry, QStringLiteral("BitBtn1"), 344, QStringLiteral("设置(&Z)"));
  BitBtn1->setFocusPolicy(Qt::StrongFocus);  // the Enter rules land on it after the last entry
  SpeedButton3 = button(entry, QStringLiteral("SpeedButton3"), 421, QStringLiteral("打印(&P)"));
  SpeedButton5 = button(entry, QStringLiteral("SpeedButton5"), 498, QStringLiteral("放弃退出(&Q)"));
  SpeedButton12 = button(entry, QStringLiteral("SpeedButton12"), 606, QStringLiteral("打印标签(&X)"));
  SpeedButton13 = button(entry, QStringLiteral("SpeedButton13"), 606, QStringLiteral("录入收款单(&L)"), 91);
  SpeedButton12->hide();
  SpeedButton13->hide();
  SpeedButton7 = button(view, QStringLiteral("SpeedButton7"), 3, QStringLiteral("上一单据(&U)"));
  SpeedButton8 = button(view, QStringLiteral("SpeedButton8"), 80, QStringLiteral("下一单据(&D)"));
  SpeedButton9 = button(view, QStringLiteral("SpeedButton9"), 157, QStringLiteral("红字反冲(&F)"));
  SpeedButton10 = button(view, QStringLiteral("SpeedButton10"), 234, QStringLiteral("打印(&P)"));
  SpeedButton11 = button(view, QStringLiteral("SpeedButton11"), 311, QStringLiteral("退出(&Q)"));
}

void TFwcheck::buildMenus() {
  PopupMenu1 = new QMenu(this);
  N1 = PopupMenu1->addAction(QStringLiteral("单据主表设置"));
  N2 = PopupMenu1->addAction(QStringLiteral("单据细表设置"));
  PopupMenu2 = new QMenu(this);
  N3 = PopupMenu2->addAction(QStringLiteral("删除一行"));
  PopupMenu3 = new QMenu(this);
  N4 = PopupMenu3->addAction(QStringLiteral("生成收款单"));
  N5 = PopupMenu3->addAction(QStringLiteral("生成加工检测单"));
  PopupMenu4 = new QMenu(this);
  N6 = PopupMenu4->addAction(QStringLiteral("普通打印"));
  N7 = PopupMenu4->addAction(QStringLiteral("特殊打印"));
  const QList<QAction*> items = {N1, N2, N3, N4, N5, N6, N7};
  for (int i = 0; i < items.size(); ++i) items[i]->setObjectName(QStringLiteral("N%1").arg(i + 1));
}

TFwcheck::~TFwcheck() {
  if (Fwcheck == this) Fwcheck = nullptr;
  // The dialog's own teardown hides it and commits an open cell: the window's handlers are gone by then.
  for (QWidget* w : std::as_const(built_))
    if (auto* g = qobject_cast<widgets::StringGrid*>(w)) g->itemDelegate()->disconnect(this);
}

int TFwcheck::tagOf(const QWidget* w) { return forms::builtTag(w); }

QWidget* TFwcheck::controlByTag(int ord) const { return forms::builtByTag(built_, ord); }

QWidget* TFwcheck::builtControl(const QString& name) const { return forms::builtByName(built_, name); }

widgets::StringGrid* TFwcheck::grid() const {
  return qobject_cast<widgets::StringGrid*>(builtControl(WriteName == kAssembly ? QStringLiteral("mystringgrid1") : QStringLiteral("mystringgrid")));
}

QWidget* TFwcheck::add(QWidget* w, int tag, const QString& name) { return forms::addBuilt(built_, content_, w, tag, name); }

void TFwcheck::ClearBuilt() { forms::dropBuilt(built_, this); }

void TFwcheck::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  client::guarded([this] { FormShow(); });
}

int TFwcheck::exec() {
  // Without head items the window would show nothing, and a save in 修改 would store the lines as none.
  if (!forms::isOpenableKind(forms::writesetPath(client::sessionRoot()), WriteName)) {
    ui::information(QStringLiteral("此类单据的录入格式尚未提供。"), parentWidget());
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

void TFwcheck::FormShow() {
  wname0_ = WriteName;
  const bool view = DoType == QStringLiteral("查看");
  LinePointRates.clear();
  LineDiscountable.clear();
  lines().forgetTypedLines();
  ComposedDescription.clear();
  head().forgetSameNameAnswers();
  showing().showKindButtons();
  showing().readSettings();
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
  showing().fitToScreenWidth(screen);
  showing().forgetGridColumns();
  // A new sale has heard nothing yet; the new sale told and now shown stored is the same sale.
  if (DoType == QStringLiteral("添加")) MemberDiscountTold = false;
  else if (MemberDiscountTold && MemberDiscountToldFor == 0) MemberDiscountToldFor = DocId;
  if (WriteName == kRetail) showing().readRetailSettings(view);
  showing().readWholesaleSettings(view);
  showing().lockOrderQuantities();
  openSettings(ClientDataSet2, QStringLiteral("打折配置"));
  PointsDiscountFloor = db::parseNumber(setting(ClientDataSet2, QStringLiteral("积分变为零的条件：折扣小于")).value_or(QString()).trimmed()).value_or(0);
  BuildLayout();
  lines().pricedForPartner(Qmcheck.has(QStringLiteral("customerid")) ? db::valueInteger(Qmcheck.value(QStringLiteral("customerid"))) : 0);
  if (!placed_) move(x(), (screen.height() - frameGeometry().height()) / 2 + screen.top());
  placed_ = true;
  showing().showCaption(view);
  if (view) showing().lockForView();
  Notebook1->setCurrentIndex(view ? 1 : 0);
  // Orders and templates are not posted from here.
  if (WriteName.contains(QStringLiteral("订单"))) SpeedButton4->setEnabled(false);
  if (Qmcheck.text(QStringLiteral("djtype")).contains(QStringLiteral("模板"))) {
    for (QPushButton* b : {SpeedButton4, SpeedButton2, SpeedButton3, BitBtn1}) b->setEnabled(false);
  }
  GridWidthAtShow = grid() ? grid()->colWidthSum() : 0;
  loadedState_ = documentState();
}

// --- the window's own operations ---

void TFwcheck::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // An open cell editor or picker took its own Esc; here the window is left.
    if (mayClose()) closeQuietly();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFwcheck::holdsNothing() const {
  if (Qmcheck.has(QStringLiteral("customerid")) && db::valueInteger(Qmcheck.value(QStringLiteral("customerid"))) != 0) return false;
  if (!forms::builtText(builtControl(QStringLiteral("khname"))).trimmed().isEmpty()) return false;
  for (QWidget* w : built_)
    if (auto* g = qobject_cast<widgets::StringGrid*>(w))
      for (int r = 1; r < g->rowCount(); ++r)
        if (!g->cell(0, r).isEmpty()) return false;
  return true;
}

// What the clerk typed: the head buffer, the texts of the head editors and the lines.
QString TFwcheck::documentState() const {
  QString state = forms::recordText(Qmcheck);
  for (QWidget* w : built_) {
    state += QChar(0x1f);
    if (auto* g = qobject_cast<widgets::StringGrid*>(w)) {
      for (int r = 1; r < g->rowCount(); ++r)
        for (int c = 0; c < g->colCount(); ++c) state += g->cell(c, r) + QChar(0x1e);
    } else {
      state += forms::builtText(w);
    }
  }
  return state;
}

// A document changed since it was loaded is not thrown away by a key or the close box: the clerk
// saves it as 存入草稿 does, leaves it, or goes on; 放弃退出 leaves without asking.
bool TFwcheck::mayClose() {
  if (DoType != QStringLiteral("添加") && DoType != QStringLiteral("修改")) return true;
  if (!Qmcheck.isOpen() || !Layout || documentState() == loadedState_) return true;
  // A document without lines or customer is not stored by a key pressed in passing: 不保存 is the default.
  const ui::Button answer = ui::askSaveChanges(QStringLiteral("单据已经修改，是否保存？"), this,
                                               holdsNothing() ? ui::Button::Discard : ui::Button::Save);
  if (answer == ui::Button::Discard) return true;
  if (answer != ui::Button::Save) return false;
  bool saved = false;  // as 存入草稿: a refused save keeps the window open
  client::guarded([&] { saved = SaveDocument(); });
  if (saved) Changed = true;
  return saved;
}

void TFwcheck::closeQuietly() {
  quietClose_ = true;
  close();
  quietClose_ = false;
}

bool TFwcheck::eventFilter(QObject* watched, QEvent* event) {
  if (handlerEvent(watched, event)) return true;
  return QDialog::eventFilter(watched, event);
}

void TFwcheck::closeEvent(QCloseEvent* event) {
  // The close box; the window's own closes (after a save, a post, 放弃退出) do not ask.
  if (event->spontaneous() && !quietClose_ && isVisible() && !mayClose()) {
    event->ignore();
    return;
  }
  FormClose();
  QDialog::closeEvent(event);
}

void TFwcheck::done(int result) {
  if (!closing_) {
    closing_ = true;
    FormClose();
  }
  QDialog::done(result);
}

void TFwcheck::FormClose() {
  widgets::StringGrid* g = grid();
  if (!g || !Layout) return;
  if (g->colWidthSum() == GridWidthAtShow) return;
  QList<QPair<QString, int>> widths;
  for (int c = 2; c < g->colCount(); ++c) widths << qMakePair(g->cell(c, 0), g->colWidth(c));
  forms::storeLineWidths(forms::writesetPath(client::sessionRoot()), WriteName, widths);
  GridWidthAtShow = g->colWidthSum();
}

void TFwcheck::BitBtn1Press() {
  if (client::sessionRefuses(QStringLiteral("单据录入设置权限"), true)) return;
  if (built_.isEmpty()) return;
  PopupMenu1->popup(BitBtn1->mapToGlobal(QPoint(0, BitBtn1->height())));
}

namespace {
// The layout chooser on one part of the kind; true when it saved a new choice.
bool chooseLayoutItems(QWidget* parent, const QString& wname, const QString& part) {
  TFset set(parent);
  set.SetKind = QStringLiteral("录入");
  set.LayoutName = wname;
  set.WritesetPart = part;
  set.exec();
  return set.Saved;
}
}  // namespace

void TFwcheck::N1Click() {
  if (!chooseLayoutItems(this, WriteName, QStringLiteral("主表"))) return;
  rebuildCentred();
}

void TFwcheck::N2Click() {
  if (!chooseLayoutItems(this, WriteName, QStringLiteral("细表"))) return;
  rebuildCentred();
}

void TFwcheck::rebuildCentred() {
  ClearBuilt();
  FormShow();
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
  move(screen.left() + (screen.width() - frameGeometry().width()) / 2, screen.top() + (screen.height() - frameGeometry().height()) / 2);
}

void TFwcheck::N3Click() {
  if (built_.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("当前行被删除后将不可恢复，是否真的删除？"), this)) return;
  auto* g = qobject_cast<widgets::StringGrid*>(QApplication::focusWidget());
  if (!g) g = qobject_cast<widgets::StringGrid*>(QApplication::focusWidget() ? QApplication::focusWidget()->parentWidget() : nullptr);
  if (!g) return;
  const int row = g->row();
  if (row < 1) return;
  for (int c = 0; c < g->colCount(); ++c)
    if (c != 1) g->setCell(c, row, QString());
}

void TFwcheck::SpeedButton7Click() {
  Panel1->setFocus();
  if (built_.isEmpty()) return;
  // The nearest posted document before this one; ids of deleted drafts are passed over.
  ClientDataSet1.open(client::connection(), 1,
                      QStringLiteral("select id,djtype from maincheck where ifcheck='true' and id<? order by id desc limit 1"), {DocId});
  if (ClientDataSet1.rowCount() == 0) return;
  showNeighbour(ClientDataSet1.text(0, QStringLiteral("id")).toLongLong(), ClientDataSet1.text(0, QStringLiteral("djtype")));
}

void TFwcheck::SpeedButton8Click() {
  Panel1->setFocus();
  if (built_.isEmpty()) return;
  // The nearest posted document after this one: an id without a row (a deleted draft) does not end
  // the search, only the end of the table does.
  ClientDataSet1.open(client::connection(), 1,
                      QStringLiteral("select id,djtype from maincheck where ifcheck='true' and id>? order by id limit 1"), {DocId});
  if (ClientDataSet1.rowCount() == 0) return;
  showNeighbour(ClientDataSet1.text(0, QStringLiteral("id")).toLongLong(), ClientDataSet1.text(0, QStringLiteral("djtype")));
}

void TFwcheck::showNeighbour(qint64 id, const QString& type) {
  if (client::sessionRefuses(documentRight(type, QStringLiteral("录入")), true)) return;
  ClearBuilt();
  DocId = id;
  WriteName = wname0_;
  FormShow();
}
