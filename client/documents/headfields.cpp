// The head fields: picker buttons, date pickers, typed lookups on Enter and the exit of the lookup
// editors.
#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "common/replies.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>

using namespace documents::entry;

namespace {

const QStringList kCustomerKinds = {"零售客户选择", "批发客户选择", "供货商选择"};
const QStringList kSaleKinds = {"零售单录入", "零售订单录入", "批发单录入", "销售订单录入"};
bool retailKind(const QString& k) { return k == kRetail || k == QStringLiteral("零售订单录入"); }

QString textOf(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  return QString();
}
void setTextOf(QWidget* w, const QString& t) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
}

// Spellings are stored in capitals; a typed spelling matches in either case.
QString asciiUpper(QString t) {
  for (QChar& c : t)
    if (c.unicode() < 128) c = c.toUpper();
  return t;
}

void storeParam(const QString& wname, const QString& setname, int ord, const QString& param) {
  forms::storeParam(forms::writesetPath(client::sessionRoot()), wname, setname, ord, param);
}

}  // namespace

void documents::GridLines::storeLineParam(const forms::LayoutItem& item, const QString& param) {
  storeParam(w_.WriteName, QStringLiteral("细表字段"), item.ord, param);
  for (forms::LayoutItem& i : w_.Layout->lineItems)
    if (i.ord == item.ord) i.xzparam = param;
}

void TFwcheck::focusNext() { focusNextChild(); }

void TFwcheck::HeadButtonClick(QWidget* sender) {
  if (DoType == QStringLiteral("添加") || DoType == QStringLiteral("修改")) {
    head().pick(tagOf(sender), sender);
    return;
  }
  // Viewing the referenced record opens the master-data or a second entry window.
  if (DoType != QStringLiteral("查看")) return;
  const forms::LayoutItem* item = Layout->headByOrd(tagOf(sender));
  if (!item || textOf(controlByTag(item->ord)).isEmpty() || !item->isLookup()) return;
  const QString value = Qmcheck.text(item->lookup().at(1));
  if (value.isEmpty()) return;
  QString record;  // the master-data kind that shows a customer or a member of staff
  if (kCustomerKinds.contains(item->xzname)) {
    transport::ClientDataset customer;
    customer.open(client::connection(), 3, QStringLiteral("select * from customer where id=?"), {value.toLongLong()});
    const QString cls = customer.text(0, QStringLiteral("class"));
    for (const char* root : {"零售客户", "批发客户", "供货商"})  // the last match wins
      if (cls.contains(QString::fromUtf8(root))) record = QString::fromUtf8(root) + QStringLiteral("录入");
  }
  if (item->xzname == QStringLiteral("员工选择")) record = QStringLiteral("员工录入");
  if (!record.isEmpty()) {
    client::WindowRequest view{.parent = this, .kind = record, .mode = QStringLiteral("查看"), .id = value.toLongLong()};
    client::openWindow(QStringLiteral("TFwbaseinfo"), view);
    return;
  }
  QString kind;
  qint64 id = 0;
  if (item->xzname == QStringLiteral("应收单据选择")) kind = kWholesale, id = value.toLongLong();
  if (item->xzname == QStringLiteral("配镜单据选择")) kind = kRetail, id = Qmcheck.value(QStringLiteral("pjdid")).toLongLong();
  if (kind.isEmpty()) return;
  TFwcheck second(this);
  second.WriteName = kind;
  second.DoType = QStringLiteral("查看");
  second.DocId = id;
  TFwcheck* current = Fwcheck;
  second.exec();
  Fwcheck = current;
}

void documents::HeadFields::takeCustomer(const transport::ClientDataset& c, int row, bool numberField, bool fromNumberField, bool later) {
  // Another customer replaces the first wholly: nothing of hers stays beside the new one.
  const qint64 before = db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid")));
  if (w_.WriteName == kRetail && before != 0 && before != db::valueInteger(c.value(row, QStringLiteral("id")))) dropCustomer();
  w_.Qmcheck.setValue(QStringLiteral("customerid"), c.value(row, QStringLiteral("id")));
  CopyCustomerToHead(c, row, false);
  ShowCustomerFigures(c, row, {"客户编号", "客户全名", "往来客商", "积分", "会员级别", "消费金额", "购买次数"});
  openDiscountSettings();
  if (!fromNumberField || numberField)
    ComputeMemberDiscount(number(c.text(row, QStringLiteral("jf"))).value_or(0), c.text(row, QStringLiteral("hyjb")), later);
  w_.followComposedDescription();
}

// Clerks type a member's code or name wherever the cursor stands, and a new customer named after it
// would take her sale. Only a typed text is looked up: a stored name stays what it is. A name typed
// over a customer already taken chooses again: the head never shows one customer and posts another.
bool documents::HeadFields::takeTypedCustomer(const forms::LayoutItem& item, QWidget* editor, bool later) {
  auto* e = qobject_cast<QLineEdit*>(editor);
  if (w_.WriteName != kRetail || item.efname != QLatin1String("name,customerid,id") || !e || !e->isModified()) return false;
  if (takeCustomerNamedByNumber(item, e, later, later)) return true;
  const QString name = e->text().trimmed();
  if (!leavesTakenCustomer(name)) {
    e->setModified(false);  // her own name: she stays, and nothing is asked
    return false;
  }
  if (name.isEmpty() || sameNameDeclined(name)) return false;
  if (client::connection()
          .open(1, QStringLiteral("select id from customer where name=? and class like ? limit 1"), {name, QStringLiteral("/零售客户%")})
          .rows.isEmpty())
    return false;
  if (later) {
    askSameNameLater(e, name);
    return false;
  }
  e->setModified(false);  // asked: leaving the field now does not ask again
  return askSameNameCustomer(name) == SameName::Taken;
}

bool documents::HeadFields::leavesTakenCustomer(const QString& name) {
  const qint64 taken = db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid")));
  if (taken == 0) return true;
  const transport::OpenResult own = client::connection().open(1, QStringLiteral("select name from customer where id=?"), {taken});
  if (!own.rows.isEmpty() && db::valueText(own.rows.at(0).value(0)).trimmed() == name) return false;
  dropCustomer();
  return true;
}

bool documents::HeadFields::takeCustomerNamedByNumber(const forms::LayoutItem& item, QLineEdit* e, bool later, bool askLater) {
  const QString typed = e->text().trimmed();
  if (typed.isEmpty() ||
      !queryOne(QStringLiteral("select * from customer where upper(number)=? and class like ?"), {asciiUpper(typed), QStringLiteral("/零售客户%")}))
    return false;
  const transport::ClientDataset c = w_.ClientDataSet4;
  const transport::OpenResult named = client::connection().open(
      1, QStringLiteral("select id from customer where name=? and class like ? and id<>? limit 1"),
      {typed, QStringLiteral("/零售客户%"), c.value(0, QStringLiteral("id"))});
  if (!named.rows.isEmpty()) return askCodeOrName(item, e, c, askLater);
  takeCustomer(c, 0, kCustomerKinds.contains(item.xzname), true, later);
  return true;
}

bool documents::HeadFields::takeCustomerNamedByNumber() {
  const forms::LayoutItem* item = w_.Layout ? w_.Layout->headByEfname(QStringLiteral("name,customerid,id")) : nullptr;
  auto* e = item && w_.WriteName == kRetail ? qobject_cast<QLineEdit*>(w_.controlByTag(item->ord)) : nullptr;
  if (!e || !e->isModified()) return false;
  if (takeCustomerNamedByNumber(*item, e, true, false)) return true;
  // Another name left in the field: the save asks about that name, not about the one taken before.
  if (!leavesTakenCustomer(e->text().trimmed())) e->setModified(false);
  return false;
}

// The text is the code owner's number and another retail customer's name: the clerk says which.
bool documents::HeadFields::askCodeOrName(const forms::LayoutItem& item, QLineEdit* e, const transport::ClientDataset& owner, bool later) {
  const QString typed = e->text().trimmed();
  if (later) {
    // As the name's question, once the focus stands where the clerk put it.
    if (db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid"))) != db::valueInteger(owner.value(0, QStringLiteral("id")))) dropCustomer();
    if (codeOrNamePending_) return true;
    codeOrNamePending_ = true;
    QTimer::singleShot(0, &w_, [this, item, e = QPointer<QLineEdit>(e), owner, typed] {
      codeOrNamePending_ = false;
      QWidget* modal = QApplication::activeModalWidget();
      if (!e || !w_.isVisible() || (modal && modal != &w_) || w_.focusWidget() == e || !e->isModified() || e->text().trimmed() != typed) return;
      client::guarded([&] { askCodeOrName(item, e, owner, false); });
    });
    return true;
  }
  e->setModified(false);
  askedName_ = typed;
  const QString ownerName = owner.text(0, QStringLiteral("name"));
  const ui::Answer answer = ui::confirmOrCancel(
      QStringLiteral("【%1】是客户【%2】的编号，也是另一位客户的全名。是否选取编号为【%1】的客户【%2】？（选“否”选取名叫【%1】的客户）").arg(typed, ownerName), &w_);
  if (answer == ui::Answer::Yes) {
    takeCustomer(owner, 0, kCustomerKinds.contains(item.xzname), true);
    return true;
  }
  leavesTakenCustomer(typed);  // not the code's owner: whoever was taken before leaves the head too
  if (answer == ui::Answer::Cancel) return false;
  return pickSameName(typed);
}

// Left by Tab or a click, the question comes once the focus stands where the clerk put it; not while
// a picker of the window is open, nor when the window only lost the focus to another.
void documents::HeadFields::askSameNameLater(QLineEdit* editor, const QString& name) {
  if (sameNamePending_) return;
  sameNamePending_ = true;
  QTimer::singleShot(0, &w_, [this, e = QPointer<QLineEdit>(editor), name] {
    sameNamePending_ = false;
    QWidget* modal = QApplication::activeModalWidget();
    if (!e || !w_.isVisible() || (modal && modal != &w_) || w_.focusWidget() == e || !e->isModified() || e->text().trimmed() != name ||
        askedName_ == name || sameNameDeclined(name) || db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid"))) != 0)
      return;
    e->setModified(false);
    client::guarded([&] { askSameNameCustomer(name); });
  });
}

documents::HeadFields::SameName documents::HeadFields::askSameNameCustomer(const QString& name) {
  askedName_ = name;
  const ui::Answer answer =
      ui::confirmOrCancel(QStringLiteral("已存在名叫【") + name + QStringLiteral("】的客户。是否需要选择一个同名客户用于保存当前的客户资料？"), &w_);
  if (answer == ui::Answer::Cancel) return SameName::Cancelled;
  if (answer == ui::Answer::No) {
    declinedName_ = name;
    return SameName::Declined;
  }
  return pickSameName(name) ? SameName::Taken : SameName::Cancelled;
}

bool documents::HeadFields::pickSameName(const QString& name) {
  TFchoose picker(&w_);
  picker.ChooseKind = QStringLiteral("相同客户选择");
  picker.ChooseParam = QStringLiteral("name='") + QString(name).replace(QLatin1Char('\''), QStringLiteral("''")) +
                       QStringLiteral("' and class like '/零售客户%'");
  picker.ChooseMode = QStringLiteral("查询选择");
  picker.setWindowTitle(QStringLiteral("相同客户选择"));
  picker.exec();
  if (!picker.Chosen || picker.ResultSet.rowCount() == 0) return false;
  // Taken as 客户编号 takes her: her number, figures, prescription and discount, the lines' points.
  if (!queryOne(QStringLiteral("select * from customer where id=?"), {picker.ResultSet.value(0, QStringLiteral("id"))})) return false;
  const transport::ClientDataset c = w_.ClientDataSet4;
  takeCustomer(c, 0, true, true);
  return true;
}

void documents::HeadFields::openDiscountSettings() {
  w_.ClientDataSet2.open(client::connection(), 2, QStringLiteral("select * from systemset where mkey=? order by id"), {QStringLiteral("打折配置")});
}

bool documents::HeadFields::introducerDiscountOn() {
  openDiscountSettings();
  for (int i = 0; i < w_.ClientDataSet2.rowCount(); ++i)
    if (w_.ClientDataSet2.text(i, QStringLiteral("name")) == QStringLiteral("可按介绍人打折"))
      return w_.ClientDataSet2.text(i, QStringLiteral("f_value")) == QStringLiteral("true");
  return false;
}

bool TFwcheck::LookupHeadField(QWidget* sender, int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const forms::LayoutItem* item = Layout->headByOrd(tagOf(sender));
  if (item && head().takeTyped(*item, sender)) return true;
  if (item && head().pick(item->ord, sender)) {
    // A typed last field moves on to 设置(&Z): Enter there saves the draft.
    if (focusWidget() == static_cast<QWidget*>(BitBtn1) && !item->chosen()) SpeedButton1Click();
    return true;
  }
  // Enter from the last field of the tab order lands on 设置(&Z): a chosen field takes the focus
  // back; otherwise the draft is saved and the window closes as 存入草稿(&S) does.
  if (focusWidget() == static_cast<QWidget*>(BitBtn1)) {
    if (item && item->chosen()) sender->setFocus();
    else SpeedButton1Click();
  }
  return true;
}

namespace documents {

bool HeadFields::takeTyped(const forms::LayoutItem& item, QWidget* sender) {
  if (item.xzname == QStringLiteral("日期选择")) {
    w_.focusNext();
    return true;
  }
  const QString ef = item.efname;
  const QString t = textOf(sender);
  const QString kind = w_.WriteName;
  if (t.isEmpty()) return false;
  if (ef == QLatin1String("name,customerid,id") && !retailKind(kind)) return takePartnerBySpelling(item, sender, t);
  if (ef == QLatin1String("name,agentid,id") || ef == QLatin1String("name,jhstoreid,id") || ef == QLatin1String("name,chstoreid,id"))
    return takeStaffOrStoreByNumber(item, sender, t);
  if (kind != kRetail) return false;
  if (ef == QLatin1String("number,customerid,id")) {
    if (t != w_.NewCustomerNumber && queryOne(QStringLiteral("select * from customer where number=? or upper(spelling)=?"), {t, asciiUpper(t)})) {
      const transport::ClientDataset c = w_.ClientDataSet4;
      takeCustomer(c, 0, kCustomerKinds.contains(item.xzname), true);
    }
  } else if (sameText(ef, "hykh")) {
    takeMemberByCard(t);
  } else if (ef == QLatin1String("name,customerid,id")) {
    takeTypedCustomer(item, sender, false);
  } else {
    if (ef == QLatin1String("hykh,jsrid,id")) takeIntroducerByCard(t);
    return false;
  }
  w_.focusNext();
  return true;
}

bool HeadFields::queryOne(const QString& sql, const QVariantList& params) {
  w_.ClientDataSet4.open(client::connection(), 3, sql, params);
  return w_.ClientDataSet4.rowCount() == 1;
}

// A partner whose code is the typed text (clerks type codes: GYS000001), else the one whose spelling
// holds the typed letters; the partner's figures (应收款, 应付款 ...) show as a pick shows them.
bool HeadFields::takePartnerBySpelling(const forms::LayoutItem& item, QWidget* sender, const QString& t) {
  if (!queryOne(QStringLiteral("select * from customer where number=?"), {t}) &&
      !queryOne(QStringLiteral("select * from customer where upper(spelling) like ?"), QVariantList{QString(QStringLiteral("%") + asciiUpper(t) + QStringLiteral("%"))}))
    return false;
  const transport::ClientDataset c = w_.ClientDataSet4;
  const QString kind = w_.WriteName;
  WarnReceivableLimit(c, 0);
  w_.Qmcheck.setValue(QStringLiteral("customerid"), c.value(0, QStringLiteral("id")));
  setTextOf(sender, c.text(0, QStringLiteral("name")));
  showSiblingFields(item, c, 0);
  if ((kind == kWholesale || kind == QStringLiteral("销售订单录入")) && kCustomerKinds.contains(item.xzname)) {
    openDiscountSettings();
    ComputeMemberDiscount(number(c.text(0, QStringLiteral("jf"))).value_or(0), c.text(0, QStringLiteral("hyjb")));
  }
  w_.lines().recountForCustomer(w_.MemberLevel, w_.MemberDiscount);  // another partner's tracked prices
  w_.focusNext();
  return true;
}

// A member of staff by number; a store by number or by its full name (the picker would list it alone).
bool HeadFields::takeStaffOrStoreByNumber(const forms::LayoutItem& item, QWidget* sender, const QString& t) {
  const bool staff = item.efname == QLatin1String("name,agentid,id");
  if (!(staff ? queryOne(QStringLiteral("select * from employee where number=?"), {t})
              : queryOne(QStringLiteral("select * from store where number=? or name=?"), {t, t})))
    return false;
  w_.Qmcheck.setValue(item.lookup().at(1), w_.ClientDataSet4.value(0, QStringLiteral("id")));
  setTextOf(sender, w_.ClientDataSet4.text(0, QStringLiteral("name")));
  w_.focusNext();
  return true;
}

// A card finds its member: she is taken whole, replacing the customer shown. A card nobody holds
// stays with the taken customer (cardAgrees asks before it replaces her own).
void HeadFields::takeMemberByCard(const QString& t) {
  if (!queryOne(QStringLiteral("select * from customer where hykh=?"), {t})) {
    cardAgrees();
    return;
  }
  const transport::ClientDataset c = w_.ClientDataSet4;
  if (db::valueInteger(c.value(0, QStringLiteral("id"))) == db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid")))) return;
  takeCustomer(c, 0, true, false);
}

QString HeadFields::takenCustomersCard() {
  const qint64 taken = db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid")));
  if (taken == 0) return QString();
  const transport::OpenResult own = client::connection().open(1, QStringLiteral("select hykh from customer where id=?"), {taken});
  return own.rows.isEmpty() ? QString() : db::valueText(own.rows.at(0).value(0));
}

bool HeadFields::cardAgrees() {
  if (w_.WriteName != kRetail || !w_.Qmcheck.has(QStringLiteral("hykh"))) return true;
  const qint64 taken = db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid")));
  const QString card = w_.Qmcheck.text(QStringLiteral("hykh")).trimmed();
  if (taken == 0 || card.isEmpty()) return true;
  const transport::OpenResult holders =
      client::connection().open(1, QStringLiteral("select id from customer where hykh=? and id<>?"), {card, taken});
  QWidget* cardEdit = w_.builtControl(QStringLiteral("hykh"));
  if (!holders.rows.isEmpty()) {
    ui::information(common::reply::CardHeld(card), &w_);
    if (cardEdit) cardEdit->setFocus();
    return false;
  }
  const QString own = takenCustomersCard();
  if (own.isEmpty() || own == card || card == approvedCard_) return true;
  if (ui::confirm(QStringLiteral("客户【") + textOf(w_.builtControl(QStringLiteral("khname"))).trimmed() + QStringLiteral("】的会员卡号是【") + own +
                      QStringLiteral("】，是否改为【") + card + QStringLiteral("】？"),
                  &w_)) {
    approvedCard_ = card;
    return true;
  }
  w_.Qmcheck.setText(QStringLiteral("hykh"), own);
  showHeadColumn(QStringLiteral("hykh"));
  return true;
}

// The introducer's card: the introducer is named and, where the settings allow, brings a discount.
void HeadFields::takeIntroducerByCard(const QString& t) {
  if (!queryOne(QStringLiteral("select * from customer where hykh=?"), {t})) return;
  const transport::ClientDataset c = w_.ClientDataSet4;
  w_.Qmcheck.setValue(QStringLiteral("jsrid"), c.value(0, QStringLiteral("id")));
  for (int i = 0; i + 1 < w_.built_.size(); ++i)
    if (auto* l = qobject_cast<QLabel*>(w_.built_[i]); l && l->text() == QStringLiteral("介绍人")) setTextOf(w_.built_[i + 1], c.text(0, QStringLiteral("name")));
  if (introducerDiscountOn()) ComputeMemberDiscount(number(c.text(0, QStringLiteral("jf"))).value_or(0), c.text(0, QStringLiteral("hyjb")));
}

}  // namespace documents

bool documents::HeadFields::pick(int ord, QWidget* control) {
  // Answers true when the step ended by moving the focus on.
  const forms::LayoutItem* found = w_.Layout->headByOrd(ord);
  if (!found) return false;
  const forms::LayoutItem item = *found;
  const bool keyboard = !qobject_cast<QAbstractButton*>(control) && !qobject_cast<client::DateButton*>(control);
  QWidget* editor = w_.controlByTag(ord);
  if (item.isReadOnly() && item.xzname != QStringLiteral("日期选择") && item.xzname != QStringLiteral("零售客户类别")) {
    w_.focusNext();
    return true;
  }
  if (item.xzname.contains(QStringLiteral("类别"))) return pickCategory(item, editor);
  if (item.xzname == QStringLiteral("日期选择")) {
    if (editor) editor->setFocus();
    if (auto* d = qobject_cast<client::DateButton*>(control)) {
      setTextOf(editor, d->date().toString(QStringLiteral("yyyy-MM-dd")));
      w_.Qmcheck.setText(item.efname, textOf(editor));
    }
    return false;
  }
  if (item.wobject != QLatin1String("edit")) return pickOwnColumn(item, editor, keyboard);
  if (keyboard && (item.cfname == QStringLiteral("客户编号") || item.cfname == QStringLiteral("客商编号")) &&
      takeCustomerByNumber(item, textOf(control)))
    return true;
  if (item.lookup().size() != 3) return false;
  return pickLookupRecord(item, editor, keyboard);
}

// A category from the category picker; the field shows its path.
bool documents::HeadFields::pickCategory(const forms::LayoutItem& item, QWidget* editor) {
  TFcchoose picker(&w_);
  picker.CategoryKind = item.xzname;
  picker.exec();
  if (editor) editor->setFocus();
  if (picker.Chosen) {
    setTextOf(editor, picker.CategoryPath);
    if (!item.isLookup()) {
      try {
        w_.Qmcheck.setText(item.efname, picker.CategoryPath);
      } catch (const std::exception&) {
      }
    }
  }
  w_.focusNext();
  return true;
}

// A chosen field of the head's own column takes the picked value; Enter on a filled one moves on.
bool documents::HeadFields::pickOwnColumn(const forms::LayoutItem& item, QWidget* editor, bool keyboard) {
  if (item.chosen() && item.wobject == QLatin1String("dbedit")) {
    if (!textOf(editor).isEmpty() && keyboard) {
      w_.focusNext();
      return true;
    }
    TFchoose picker(&w_);
    picker.ChooseParam = item.xzparam;
    picker.ChooseKind = item.xzname;
    picker.setWindowTitle(item.xzname);
    picker.exec();
    if (picker.Chosen && !item.efname.contains(QLatin1Char(',')) && picker.ResultSet.rowCount() > 0) {
      w_.Qmcheck.setValue(item.efname, picker.ResultSet.value(0, item.etname));
      setTextOf(editor, w_.Qmcheck.text(item.efname));
      if (editor) editor->setFocus();
    }
    w_.focusNext();
    return true;
  }
  if (item.typed()) {
    w_.focusNext();
    return true;
  }
  return false;
}

// A typed customer number of exactly one customer takes that customer; false when none or many.
bool documents::HeadFields::takeCustomerByNumber(const forms::LayoutItem& item, const QString& t) {
  if (t.isEmpty()) return false;
  openDiscountSettings();
  transport::ClientDataset c;
  c.open(client::connection(), 3, QStringLiteral("select * from customer where number=?"), {t});
  if (c.rowCount() != 1) return false;
  WarnReceivableLimit(c, 0);
  w_.Qmcheck.setValue(QStringLiteral("customerid"), c.value(0, QStringLiteral("id")));
  if (retailKind(w_.WriteName)) CopyCustomerToHead(c, 0, true);
  ShowCustomerFigures(c, 0, {"客户全名", "往来客商", "客商全名", "积分", "会员级别", "消费金额", "购买次数"});
  showSiblingFields(item, c, 0);
  if (kSaleKinds.contains(w_.WriteName) && kCustomerKinds.contains(item.xzname))
    ComputeMemberDiscount(number(c.text(0, QStringLiteral("jf"))).value_or(0), c.text(0, QStringLiteral("hyjb")));
  w_.lines().recountForCustomer(w_.MemberLevel, w_.MemberDiscount);  // another partner's tracked prices
  w_.focusNext();
  return true;
}

// Whether some partner's name, spelling or number holds the text, as the picker narrowed by it lists.
bool documents::HeadFields::anyPartnerLike(const QString& text) {
  const QString like = QStringLiteral("%") + text + QStringLiteral("%");
  const transport::OpenResult r = client::connection().open(
      1, QStringLiteral("select id from customer where name like ? or upper(spelling) like ? or number like ? limit 1"),
      {like, asciiUpper(like), like});
  return !r.rows.isEmpty();
}

// A looked-up field: the picker, narrowed by the shown text, gives the record; a customer brings its
// discount and limit warning, the picker's parameter is kept for the next opening.
bool documents::HeadFields::pickLookupRecord(const forms::LayoutItem& item, QWidget* editor, bool keyboard) {
  const QStringList parts = item.lookup();
  // A filled field moves on only while it still shows its stored record; an edited text is looked for.
  if (keyboard && !w_.Qmcheck.text(parts.at(1)).isEmpty() && w_.Qmcheck.value(parts.at(1)).toLongLong() != 0 && !textOf(editor).isEmpty() &&
      showsStoredRecord(item, editor)) {
    w_.focusNext();
    return true;
  }
  TFchoose picker(&w_);
  if (!item.xzparam.isEmpty()) picker.ChooseParam = item.xzparam;
  const QString shown = textOf(editor);
  // In parentheses: the picker adds the condition with "and" after the user's customer scope.
  if (!shown.isEmpty()) {
    const QString like = QStringLiteral("'%") + QString(shown).replace(QLatin1Char('\''), QStringLiteral("''")) + QStringLiteral("%'");
    const QString literal = QLatin1Char('\'') + QString(shown).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    if (kCustomerKinds.contains(item.xzname))
      picker.ChooseParam = QLatin1Char('(') + parts.at(0) + QStringLiteral(" like ") + like + QStringLiteral(" or upper(spelling) like ") + asciiUpper(like) +
                           QStringLiteral(" or number like ") + like + QLatin1Char(')');
    else if (item.xzname == QStringLiteral("员工选择") || item.xzname == QStringLiteral("仓库选择"))
      picker.ChooseParam = QLatin1Char('(') + parts.at(0) + QStringLiteral(" like ") + like + QStringLiteral(" or number=") + literal + QLatin1Char(')');
  }
  picker.ChooseKind = item.xzname;
  picker.setWindowTitle(item.xzname);
  if (keyboard && !shown.isEmpty() && picker.kind().isCustomer() && !anyPartnerLike(shown)) {
    tellUnknownCode(picker, QStringLiteral("往来客商"), shown, &w_);
  }
  if (w_.WriteName == kRetail && w_.CustomerPreset == QStringLiteral("ok")) picker.ChooseArg = QStringLiteral("notedit");
  if (item.xzname == QStringLiteral("应收单据选择") || item.xzname == QStringLiteral("应付单据选择")) {
    const qint64 customer = w_.Qmcheck.value(QStringLiteral("customerid")).toLongLong();
    if (customer == 0) {
      ui::information(item.xzname == QStringLiteral("应收单据选择") ? QStringLiteral("请先选择付款单位。") : QStringLiteral("请先选择收款单位。"));
      return false;
    }
    picker.ChooseArg = QString::number(customer);
  }
  picker.exec();
  if (!picker.Chosen || picker.ResultSet.rowCount() == 0) return false;
  const transport::ClientDataset R = picker.ResultSet;
  const bool introducer = item.efname.contains(QStringLiteral("jsrid"));
  if (introducer && introducerDiscountOn())
    ComputeMemberDiscount(number(R.text(0, QStringLiteral("jf"))).value_or(0), R.text(0, QStringLiteral("hyjb")));
  if (!introducer && kCustomerKinds.contains(item.xzname) && kSaleKinds.contains(w_.WriteName)) {
    // Another customer picked replaces the first wholly, as one taken by name or number does.
    const qint64 before = db::valueInteger(w_.Qmcheck.value(parts.at(1)));
    if (w_.WriteName == kRetail && parts.at(1) == QLatin1String("customerid") && before != 0 &&
        before != db::valueInteger(R.value(0, parts.at(2))))
      dropCustomer();
    WarnReceivableLimit(R, 0);
    openDiscountSettings();
    ComputeMemberDiscount(number(R.text(0, QStringLiteral("jf"))).value_or(0), R.text(0, QStringLiteral("hyjb")));
    if (retailKind(w_.WriteName)) CopyCustomerToHead(R, 0, false);
  }
  if (!picker.ChooseParam.isEmpty()) {
    storeParam(w_.WriteName, QStringLiteral("主表字段"), item.ord, picker.ChooseParam);
    for (forms::LayoutItem& i : w_.Layout->headItems)
      if (i.ord == item.ord) i.xzparam = picker.ChooseParam;
  }
  w_.Qmcheck.setValue(parts.at(1), R.value(0, parts.at(2)));
  if (parts.at(1) == QLatin1String("customerid")) w_.lines().recountForCustomer(w_.MemberLevel, w_.MemberDiscount);
  setTextOf(editor, R.text(0, parts.at(0)));
  showSiblingFields(item, R, 0);
  // On from the field itself, also when its button was clicked while the focus stood elsewhere.
  if (editor) editor->setFocus();
  w_.focusNext();
  return true;
}

void documents::entry::tellUnknownCode(TFchoose& picker, const QString& what, const QString& code, QWidget* parent) {
  ui::information(QStringLiteral("没有编号为【%1】的%2：请在列表中选择，或按“查询”按其它编号、名称查找。").arg(code, what), parent);
  picker.SearchNumber = code;
}

void documents::HeadFields::showSiblingFields(const forms::LayoutItem& item, const transport::ClientDataset& R, int row) {
  const bool customerField = w_.WriteName == kRetail && item.efname.contains(QStringLiteral("customerid"));
  const bool introducerField = w_.WriteName == kRetail && item.efname.contains(QStringLiteral("jsrid"));
  for (const forms::LayoutItem& other : std::as_const(w_.Layout->headItems)) {
    if (other.ord == item.ord || other.etname != item.etname || other.wobject != QLatin1String("edit")) continue;
    if (other.etname == QLatin1String("store") || other.etname == QLatin1String("employee")) continue;
    if (customerField && other.efname.contains(QStringLiteral("jsrid"))) continue;
    if (introducerField && other.efname.contains(QStringLiteral("customerid"))) continue;
    const QStringList p = other.efname.split(QLatin1Char(','));
    if (R.columnIndex(p.at(0)) >= 0) setTextOf(w_.controlByTag(other.ord), R.text(row, p.at(0)));
  }
}

void TFwcheck::HeadEditExit(QWidget* editor) {
  if (DoType == QStringLiteral("查看")) return;
  const forms::LayoutItem* item = Layout->headByOrd(tagOf(editor));
  if (item && head().takeTypedCustomer(*item, editor, true)) return;
  if (item && item->isLookup() && !textOf(editor).isEmpty()) head().dropUnresolvedHeadRecord(*item, editor);
  if (!item || item->wobject != QLatin1String("edit") || !textOf(editor).isEmpty() || item->readonly != QLatin1String("false")) return;
  const QStringList parts = common::SplitString(item->efname, QStringLiteral(","));
  if (parts.size() > 1 && Qmcheck.has(parts.at(1))) Qmcheck.setValue(parts.at(1), QVariant());
}
