// The entry window's actions around the record on screen: the documents, queries and lists that
// belong to it, the message-template helpers, printing the record and stepping through notices.
#include "recordprint.h"
#include "tfbaseinfo.h"
#include "tfwbaseinfo.h"

#include "client/commands/windowlinks.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/session/failures.h"
#include "client/session/notices.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "platform/db/numbers.h"
#include "platform/transport/dataset.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

// popup() returns at once, so code after a call runs while the menu is still open.
std::function<void(QMenu*, const QPoint&)> TFwbaseinfo::PopupAt = [](QMenu* menu, const QPoint& at) { menu->popup(at); };
// The queries opened from this file go through this function, so assigning another one redirects
// them together.
std::function<void(QWidget*, const QString&, const QString&)> TFwbaseinfo::OpenQuery = [](QWidget* parent, const QString& kind,
                                                                                         const QString& arg) {
  client::WindowRequest query{.parent = parent, .kind = kind, .arg = arg};
  client::openWindow(QStringLiteral("TFquery"), query);
};

namespace {

const QString kNotice = QStringLiteral("消息录入");
const QString kRetailSale = QStringLiteral("零售单录入");
const QString kReceipt = QStringLiteral("收款单录入");
const QString kPointsQuery = QStringLiteral("积分变化查询");
const QString kSmsQuery = QStringLiteral("短信收发记录查询");
const QString kGlassesQuery = QStringLiteral("配镜记录查询");
const QString kCommissionQuery = QStringLiteral("职员提成查询");
const QString kExamsQuery = QStringLiteral("职员验光次数查询");
const QString kMadeQuery = QStringLiteral("职员制镜数量查询");

bool refused(const QString& right) { return client::sessionRefuses(right, true); }

void openQuery(QWidget* parent, const QString& kind, const QString& arg) { TFwbaseinfo::OpenQuery(parent, kind, arg); }

// The memo's text with the line appended as a new last line.
void appendLine(QPlainTextEdit* memo, const QString& line) {
  // A line break is added only when the text is not empty and does not already end in one: "abc"
  // becomes "abc", a break and the line, while an empty memo gets no blank first line.
  // setPlainText replaces the whole document and resets the cursor, hence the move to the end
  // afterwards.
  QString text = memo->toPlainText();
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  memo->setPlainText(text + line);
  memo->moveCursor(QTextCursor::End);
}

// "yyyy-mm-01:yyyy-mm-31" of the pay line's month.
QString payMonthRange(const forms::RecordBuffer& record) {
  // The month is padded to two digits so that the dates have a fixed width: nf 2024 and yf 3 give
  // 2024-03-01:2024-03-31. The closing day is 31 whatever the month's length.
  QString month = record.text(QStringLiteral("yf"));
  if (month.size() == 1) month.prepend(QLatin1Char('0'));
  const QString ym = record.text(QStringLiteral("nf")) + QLatin1Char('-') + month + QLatin1Char('-');
  return ym + QStringLiteral("01:") + ym + QStringLiteral("31");
}

// Below the middle of the button, in the window's parent's coordinates.
QPoint popupPoint(const TFwbaseinfo& w, const QPushButton* b) {
  // For a window at 100,50 with an 80 by 30 button at 20,300 inside it, the point is 100+20+40 =
  // 160 across and 50+300+15+20 = 385 down.
  const QPoint at = b->mapTo(&w, QPoint(0, 0));
  return QPoint(w.x() + at.x() + b->width() / 2, w.y() + at.y() + b->height() / 2 + 20);
}

// A pay line queries the month of its member of staff; other kinds pop up the button's menu.
void payQueryOrMenu(TFwbaseinfo& w, const QString& right, const QString& kind, QPushButton* button, QMenu* menu) {
  // The right is asked for only on this path; when the menu is shown instead, checking is left to
  // the handlers of its entries.
  if (w.WriteName == QStringLiteral("工资录入")) {
    if (refused(right)) return;
    return openQuery(&w, kind, w.Qbaseinfo.text(QStringLiteral("Employeename")) + QLatin1Char(':') + payMonthRange(w.Qbaseinfo));
  }
  button->setDown(false);
  TFwbaseinfo::PopupAt(menu, popupPoint(w, button));
}

// A new document of the kind for the record's customer.
void openDocument(TFwbaseinfo& w, const QString& kind) {
  // The customer is passed as a column=value pair by id, for example customerid=12, not by the
  // number shown to the user.
  client::WindowRequest document{.parent = &w, .kind = kind, .mode = QStringLiteral("添加"),
                                 .values = QStringList{QStringLiteral("customerid=") + w.Qbaseinfo.text(QStringLiteral("id"))}};
  client::openWindow(QStringLiteral("TFwcheck"), document);
}

}  // namespace

void TFwbaseinfo::wireRelated() {
  // The menus are children of the window and the actions belong to the menus, so all of them go
  // when the window does.
  PopupMenu1 = new QMenu(this);
  N1 = PopupMenu1->addAction(QStringLiteral("开零售单"));
  N2 = PopupMenu1->addAction(QStringLiteral("开收款单"));
  PopupMenu2 = new QMenu(this);
  N3 = PopupMenu2->addAction(QStringLiteral("积分记录"));
  N4 = PopupMenu2->addAction(QStringLiteral("短信记录"));
  N5 = PopupMenu2->addAction(QStringLiteral("病历记录"));
  N6 = PopupMenu2->addAction(QStringLiteral("备注记录"));
  // Each handler runs inside client::guarded, and a new button or action should be wired through
  // this helper to get the same treatment. The handlers take no arguments, so the checked flag of
  // clicked and triggered is dropped. With this as the context object, the connections end with
  // the window.
  auto on = [this](auto* sender, auto signal, void (TFwbaseinfo::*handler)()) {
    connect(sender, signal, this, [this, handler] { client::guarded([this, handler] { (this->*handler)(); }); });
  };
  on(SpeedButton3, &QPushButton::clicked, &TFwbaseinfo::SpeedButton3Click);
  on(SpeedButton6, &QPushButton::clicked, &TFwbaseinfo::SpeedButton6Click);
  on(SpeedButton7, &QPushButton::clicked, &TFwbaseinfo::SpeedButton7Click);
  on(SpeedButton9, &QPushButton::clicked, &TFwbaseinfo::SpeedButton9Click);
  // This button is a second way to the medical records, sharing its handler with the menu entry
  // N5.
  on(SpeedButton8, &QPushButton::clicked, &TFwbaseinfo::N5Click);
  on(N1, &QAction::triggered, &TFwbaseinfo::N1Click);
  on(N2, &QAction::triggered, &TFwbaseinfo::N2Click);
  on(N3, &QAction::triggered, &TFwbaseinfo::N3Click);
  on(N4, &QAction::triggered, &TFwbaseinfo::N4Click);
  on(N5, &QAction::triggered, &TFwbaseinfo::N5Click);
  on(N6, &QAction::triggered, &TFwbaseinfo::N6Click);
}

bool TFwbaseinfo::NoticeView() const { return WriteName == kNotice && DoType == QStringLiteral("查看"); }

// --- pop-up menus and related records ---

void TFwbaseinfo::SpeedButton6Click() {
  // On a pay line this opens the 职员制镜数量查询 for that month; on other kinds it offers the sale and
  // receipt entries of PopupMenu1.
  payQueryOrMenu(*this, QStringLiteral("职员制镜数量查询权限"), kMadeQuery, SpeedButton6, PopupMenu1);
}

void TFwbaseinfo::SpeedButton7Click() {
  payQueryOrMenu(*this, QStringLiteral("职员验光次数查询权限"), kExamsQuery, SpeedButton7, PopupMenu2);
}

void TFwbaseinfo::N1Click() {
  // Once a sale was started from here, this window must not save over what it started.
  SaveExitLocked = true;
  SpeedButton1->setEnabled(false);
  if (refused(QStringLiteral("销售单录入权限"))) return;
  openDocument(*this, kRetailSale);
}

void TFwbaseinfo::N2Click() {
  if (refused(QStringLiteral("收款单录入权限"))) return;
  openDocument(*this, kReceipt);
}

void TFwbaseinfo::N3Click() {
  if (refused(QStringLiteral("客户销售查询权限"))) return;
  // The query's argument is number and name joined by a colon, the same form the glasses query
  // gets in SpeedButton5OtherClick.
  openQuery(this, kPointsQuery, Qbaseinfo.text(QStringLiteral("number")) + QLatin1Char(':') + Qbaseinfo.text(QStringLiteral("name")));
}

void TFwbaseinfo::N4Click() {
  if (refused(QStringLiteral("短信管理权限"))) return;
  const QString bp = Qbaseinfo.text(QStringLiteral("bp"));
  // The argument has three places: number, name and bp. With bp 555 it is "::555", leaving number
  // and name empty; without bp, number 0005 and name Li give "0005:Li:". 员工录入 uses the bp form
  // even when bp is empty, which gives "::".
  const QString arg = bp.isEmpty() && WriteName != QStringLiteral("员工录入")
                          ? QString(Qbaseinfo.text(QStringLiteral("number")) + QLatin1Char(':') + Qbaseinfo.text(QStringLiteral("name")) + QLatin1Char(':'))
                          : QString(QStringLiteral("::") + bp);
  openQuery(this, kSmsQuery, arg);
}

void TFwbaseinfo::N5Click() {
  TFbaseinfo list(this);
  list.WriteName = QStringLiteral("客户病历录入");
  // The parts are id, number and name, the order in which RecordStart::open reads them for this
  // kind. They must be set before exec(), which does not return until the list is closed.
  list.ContextArg = Qbaseinfo.text(QStringLiteral("id")) + QLatin1Char(':') + Qbaseinfo.text(QStringLiteral("number")) + QLatin1Char(':') +
                    Qbaseinfo.text(QStringLiteral("name"));
  list.exec();
}

void TFwbaseinfo::N6Click() {
  TFbaseinfo list(this);
  list.WriteName = QStringLiteral("客户备注录入");
  // Only id and name here: RecordStart::open takes the second part of this kind's context for the
  // window title.
  list.ContextArg = Qbaseinfo.text(QStringLiteral("id")) + QLatin1Char(':') + Qbaseinfo.text(QStringLiteral("name"));
  list.exec();
}

// --- SpeedButton5's other captions, the signature ---

// SpeedButton5 of the kinds other than the batch entry's.
void TFwbaseinfo::SpeedButton5OtherClick() {
  // The kind on screen decides what the button does; a kind not named in this method gets no
  // action.
  if (WriteName == QStringLiteral("零售客户录入")) {
    if (refused(QStringLiteral("客户销售查询权限"))) return;
    return openQuery(this, kGlassesQuery, Qbaseinfo.text(QStringLiteral("number")) + QLatin1Char(':') + Qbaseinfo.text(QStringLiteral("name")));
  }
  if (WriteName == QStringLiteral("工资录入")) {
    if (refused(QStringLiteral("职员销售统计权限"))) return;
    return openQuery(this, kCommissionQuery, Qbaseinfo.text(QStringLiteral("Employeename")) + QLatin1Char(':') + payMonthRange(Qbaseinfo));
  }
  if (WriteName == QStringLiteral("短信录入")) {
    // The cast gives null when the layout built no dxnr control or built one that is not a memo,
    // and the click then does nothing.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(builtControl(QStringLiteral("dxnr")))) {
      memo->setFocus();
      appendLine(memo, QStringLiteral("<xm>"));
    }
  }
}

void TFwbaseinfo::SpeedButton9Click() {
  // The caption selects the action and is compared in full, with its shortcut mark. Changing the
  // button's text elsewhere without changing it here would send the click down the signature path.
  if (SpeedButton9->text() == QStringLiteral("发送短信(&F)")) return SendRecordSms();
  if (WriteName != QStringLiteral("短信录入")) return;
  transport::ClientDataset row;
  row.open(client::connection(), 2, QStringLiteral("select * from systemset where mkey=? and name=?"),
           {QStringLiteral("短信配置"), QStringLiteral("短信签名")});
  // With no signature stored, the memo is left untouched.
  if (row.rowCount() == 0) return;
  if (auto* memo = qobject_cast<QPlainTextEdit*>(builtControl(QStringLiteral("dxnr")))) {
    memo->setFocus();
    appendLine(memo, row.text(0, QStringLiteral("f_value")));
  }
}

// --- printing, reply ---

void TFwbaseinfo::SpeedButton3Click() {
  // The button prints in every mode except viewing a notice, where it starts a reply.
  if (!NoticeView()) return PrintRecord();
  if (refused(QStringLiteral("消息发布权限"))) return;
  TFwbaseinfo reply(this);
  reply.WriteName = kNotice;
  reply.DoType = QStringLiteral("添加");
  // The sender of the notice on screen becomes the context of the new one, and RecordStart::open
  // writes that into jsr as the receiver.
  reply.ContextArg = Qbaseinfo.text(QStringLiteral("fsr"));
  reply.exec();
}

void TFwbaseinfo::PrintRecord() {
  // Without built controls there is nothing on screen to take the contents from.
  if (builtControls().isEmpty()) return;
  const QString layout = masterdata::RecordLayoutName(WriteName);
  QList<masterdata::RecordField> fields;
  for (const forms::LayoutItem& item : std::as_const(Fields)) {
    if (item.cfname.isEmpty()) continue;
    // The content starts as nullopt and stays so when the field has no control or one of a type
    // not handled below. That keeps it distinct from a control the user left empty.
    masterdata::RecordField f{item.ord, item.cfname, std::nullopt, false, false};
    if (QWidget* control = controlByTag(item.ord)) {
      f.hasControl = true;
      // Contents come from the controls, not from Qbaseinfo, so the print shows what is on screen,
      // including input not yet saved.
      if (auto* e = qobject_cast<QLineEdit*>(control)) f.content = e->text();
      else if (auto* c = qobject_cast<QComboBox*>(control)) f.content = c->currentText();
      else if (auto* m = qobject_cast<QPlainTextEdit*>(control)) {
        f.content = m->toPlainText();
        f.memo = true;
      }
    }
    fields << f;
  }
  // The layout is brought in line with the fields before the print window opens, since that window
  // is given only the layout's name and the memo lines.
  const std::optional<QStringList> memoLines = masterdata::BringRecordLayout(printing::sessionStore().layouts(), layout, fields);
  TFprintset window(this);
  window.LayoutName = layout;
  window.MemoLines = memoLines;
  window.exec();
}

// --- notices ---

void TFwbaseinfo::PreviousNoticeClick() {
  // Going back means there may again be something ahead, so the forward button is enabled before
  // the search.
  SpeedButton2->setEnabled(true);
  client::NoticeSearch search;
  search.from = RecordId;
  search.backwards = true;
  // Notice 1 is the lower limit of the backward search.
  search.bound = 1;
  const std::optional<qint64> found = client::NearestNotice(client::connection(), client::sessionUserName(), search);
  if (found) {
    // RecordId has to change before Rebuild(), because the record is opened by it. When nothing is
    // found, both it and the notice on screen stay as they are.
    RecordId = *found;
    Rebuild();
    SpeedButton2->setEnabled(true);
  }
  // Nothing lies before notice 1: the button would lead nowhere.
  if (!found || *found == 1) SpeedButton1->setEnabled(false);
}

void TFwbaseinfo::NextNoticeClick() {
  SpeedButton1->setEnabled(true);
  transport::ClientDataset counter;
  counter.open(client::connection(), 2, QStringLiteral("select * from systemset where mkey=? and name=?"), {QStringLiteral("标识"), QStringLiteral("news")});
  // The news counter gives the upper limit of the forward search; a missing or unreadable one
  // counts as 0.
  const qint64 last = counter.rowCount() > 0 ? db::parseInteger(counter.text(0, QStringLiteral("f_value"))).value_or(0) : 0;
  client::NoticeSearch search;
  search.from = RecordId;
  search.bound = last;
  const std::optional<qint64> found = client::NearestNotice(client::connection(), client::sessionUserName(), search);
  if (found) {
    RecordId = *found;
    Rebuild();
  }
  // With a last id of 57, landing on 57 disables the button at once. If 56 is the newest notice
  // the search can find for this user, the button stays enabled on 56, and the next click, finding
  // nothing, turns it off.
  if (!found || *found == last) SpeedButton2->setEnabled(false);
}
