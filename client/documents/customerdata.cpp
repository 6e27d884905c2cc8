// The entry window's customer data: the member discount, the customer copied to the head, its figures and limit.
#include "tfwcheck.h"

#include "client/forms/builtcontrols.h"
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
#include "common/displaycut.h"
#include "platform/ui/messages.h"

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
#include <QTimer>
#include <QToolButton>

using namespace documents::entry;
using namespace documents::wcheck;

// The rate comes from computeMemberDiscount; this wrapper compares it with the rate and level held
// before and passes on the consequences. A change recounts the lines already typed, except while
// loading, when the stored amounts are left as they are. The notice about the discount right then
// goes out only for retail and wholesale entry.
void documents::HeadFields::ComputeMemberDiscount(double points, const QString& level, bool building, bool loading) {
  // Both old values must be taken before the call, which overwrites them; recountForCustomer needs
  // them to get from the old terms to the new.
  const double before = w_.MemberDiscount;
  const QString levelBefore = w_.MemberLevel;
  computeMemberDiscount(points, level);
  // A member taken after the lines pays what she would have paid taken first.
  if (!loading && (w_.MemberDiscount != before || w_.MemberLevel != levelBefore)) w_.lines().recountForCustomer(levelBefore, before);
  // Posting refuses a discounted line without the right: the clerk hears it when the discount is
  // applied, not when the sale stays a draft, and once for the sale.
  const double rate = w_.MemberDiscount;
  const bool adding = w_.DoType == QStringLiteral("添加");
  const bool editing = adding || w_.DoType == QStringLiteral("修改");
  // A rate of 0 is the state with no member discount and 1 is full price, so neither calls for the
  // right. An unchanged rate is not announced again.
  if (!editing || rate == 0 || rate == 1 || rate == before || (w_.WriteName != kRetail && w_.WriteName != kWholesale) ||
      client::sessionHolds(QStringLiteral("销售打折权限")))
    return;
  // A sale being added goes under 0, whatever DocId holds. The flag and this id work as a pair:
  // the same sale is told once, another id is told afresh.
  const qint64 sale = adding ? 0 : w_.DocId;
  if (w_.MemberDiscountTold && w_.MemberDiscountToldFor == sale) return;
  w_.MemberDiscountTold = true;
  w_.MemberDiscountToldFor = sale;
  const QString text = QStringLiteral("本单已按会员折扣 %1 打折：过帐本单需要销售打折权限，请由有此权限的人员过帐。").arg(db::formatNumber(rate));
  if (!building) {
    ui::information(text, &w_);
    return;
  }
  // While the window is still being built the message waits for the event loop. The window is the
  // timer's context object, so the call is dropped if the window is destroyed first; the text is
  // captured by value because this function has returned by then.
  TFwcheck* w = &w_;
  QTimer::singleShot(0, w, [w, text] { ui::information(text, w); });
}

// Works on the rows ClientDataSet2 holds at the moment, so the discount settings must have been
// opened there beforehand. The level is stored first and stays stored on the early returns, which
// leave MemberDiscount as it was.
void documents::HeadFields::computeMemberDiscount(double points, const QString& level) {
  w_.MemberLevel = level;
  const transport::ClientDataset& rows = w_.ClientDataSet2;
  if (!flag(rows, QStringLiteral("自动打折"))) return;
  const auto basis = setting(rows, QStringLiteral("打折依据"));
  if (!basis) return;
  // Rates and options share the group 打折配置; a row whose name is not among the option names is a
  // rate.
  auto isRate = [&rows](int r) {
    if (rows.text(r, QStringLiteral("mkey")) != QStringLiteral("打折配置")) return false;
    const QString name = rows.text(r, QStringLiteral("name"));
    for (const QString& o : kOptionNames)
      if (sameText(o, name)) return false;
    return true;
  };
  // By points, the highest threshold reached wins, in whatever order the rows come. With 100 →
  // 0.95 and 500 → 0.9, 300 points give 0.95, 500 give 0.9, and 50 stay at 1. Since best starts at
  // 0, a threshold of 0 is not taken; of two equal thresholds the first counts.
  if (*basis != QStringLiteral("按会员级别打折")) {
    w_.MemberDiscount = 1;
    double best = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
      if (!isRate(r)) continue;
      const double threshold = toNumber(rows.text(r, QStringLiteral("name")));
      if (threshold <= points && threshold > best) {
        best = threshold;
        w_.MemberDiscount = toNumber(rows.text(r, QStringLiteral("f_value")));
      }
    }
    return;
  }
  // By level, the position of the rate row decides, not its name, so the row order matters. 三级会员
  // gives n = 3: the loop writes the first three rates in turn and the third stays. An unknown
  // level gives n = 0 and keeps 1; with fewer rate rows than n, the last one stays.
  w_.MemberDiscount = 1;
  static const QStringList levels = {"一级会员", "二级会员", "三级会员", "四级会员", "五级会员", "六级会员", "七级会员"};
  int n = int(levels.indexOf(level)) + 1;
  for (int r = 0; r < rows.rowCount() && n > 0; ++r) {
    if (!isRate(r)) continue;
    w_.MemberDiscount = toNumber(rows.text(r, QStringLiteral("f_value")));
    --n;
  }
}

namespace {

// The customer's columns a retail head carries (customer column, head column), in copy order.
QList<std::pair<QString, QString>> customerCopy(bool full) {
  // The short form leaves out four columns, among them the remark bj, so that a copy does not
  // overwrite what the head has there.
  QList<std::pair<QString, QString>> copy;
  for (int i = 72; i <= 85; ++i) copy.append({QStringLiteral("ABC%1").arg(i), QStringLiteral("ABC%1").arg(i)});
  for (const char* n : {"radd", "lpjgd", "rpjgd", "ztj", "yt", "ABC142", "ABC143", "ABC144", "ABC145"})
    copy.append({QString::fromLatin1(n), QString::fromLatin1(n)});
  copy.append({{"lxphone", "khdh"}, {"bp", "khsj"}, {"Birthday", "khsr"}, {"fcrq", "fcrq"}});
  if (full)
    for (const char* n : {"bj", "zxyd", "jc", "cc"}) copy.append({QString::fromLatin1(n), QString::fromLatin1(n)});
  copy.append({{"sex", "khxb"}, {"txaddress", "khdz"}, {"class", "khlb"}, {"hykh", "hykh"}, {"nl", "khnl"},
               {"lxj", "lxj"}, {"rxj", "rxj"}, {"jytj", "jytj"}, {"Business", "khzy"}, {"Whycome", "khldyy"}, {"nlsr", "nlsr"}});
  return copy;
}

}  // namespace

// Takes back what choosing a customer put on the sale. Without a customer id it returns at once,
// so details typed by hand for a buyer not on file stay.
void documents::HeadFields::dropCustomer() {
  if (db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid"))) == 0) return;
  w_.Qmcheck.setValue(QStringLiteral("customerid"), QVariant());
  // The full list is cleared because nothing records whether the copy was full or short.
  for (const auto& [from, to] : customerCopy(true)) {
    // The remark is the clerk's own text about this sale.
    if (to == QLatin1String("bj") || !w_.Qmcheck.has(to)) continue;
    w_.Qmcheck.setText(to, QString());
    showHeadColumn(to);
  }
  static const QStringList figures = {"积分", "会员级别", "消费金额", "购买次数"};
  // A caption is recognised by its text, and its editor is the next entry in built_, hence the
  // bound of i + 1.
  for (int i = 0; i + 1 < w_.built_.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(w_.built_.at(i));
    if (!label || !figures.contains(label->text())) continue;
    if (auto* e = qobject_cast<QLineEdit*>(w_.built_.at(i + 1))) e->setText(QString());
  }
  if (auto* number = qobject_cast<QLineEdit*>(w_.builtControl(QStringLiteral("khnumber")))) number->setText(w_.NewCustomerNumber);
  // The old terms are saved, then reset, then handed to the recount, which has to find the new
  // state already in the window.
  const double before = w_.MemberDiscount;
  const QString levelBefore = w_.MemberLevel;
  w_.MemberDiscount = 0;
  w_.MemberLevel.clear();
  w_.lines().recountForCustomer(levelBefore, before);
  w_.lines().recountPoints();
  w_.followComposedDescription();
}

// A customer column absent from the dataset throws at that point, with the earlier columns already
// in the head buffer. Empty customer fields are copied too, so nothing of a previous customer
// lingers in the copied columns.
void documents::HeadFields::CopyCustomerToHead(const transport::ClientDataset& c, int row, bool full) {
  for (const auto& [from, to] : customerCopy(full)) {
    if (c.columnIndex(from) < 0) throw forms::NoSuchColumn(from);
    w_.Qmcheck.setText(to, c.text(row, from));
    // The head's editors show the buffer: a copied power, phone or card the clerk cannot see would be
    // stored, checked and printed unseen.
    showHeadColumn(to);
  }
  // Her card counts the points of the lines typed before she was taken.
  w_.lines().recountPoints();
}

// Pushes one buffer column into each head editor bound to it, matching names without regard to
// case. Lookup items and editors marked missingColumn are passed over; before the layout exists
// there is nothing to do.
void documents::HeadFields::showHeadColumn(const QString& column) {
  if (!w_.Layout) return;
  const QString text = w_.Qmcheck.text(column);
  for (const forms::LayoutItem& item : w_.Layout->headItems) {
    if (item.isLookup() || !sameText(item.efname, column)) continue;
    QWidget* editor = w_.controlByTag(item.ord);
    if (!editor || editor->property("missingColumn").toBool()) continue;
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
      // Setting equal text would still reset the cursor and the undo history.
      if (m->toPlainText() != text) m->setPlainText(text);
    } else if (auto* b = qobject_cast<QComboBox*>(editor)) b->setCurrentText(text);
  }
}

// Fills the controls that follow the requested captions in built_. A caption must be both in the
// request and in the table below to be filled.
void documents::HeadFields::ShowCustomerFigures(const transport::ClientDataset& c, int row, const QStringList& captions) {
  static const QList<std::pair<QString, QString>> columns = {
      {"客户编号", "number"}, {"客户全名", "name"}, {"往来客商", "name"}, {"客商全名", "name"},
      {"积分", "jf"},         {"会员级别", "hyjb"}, {"消费金额", "xfmoney"}, {"购买次数", "gmcs"}};
  for (int i = 0; i + 1 < w_.built_.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(w_.built_.at(i));
    if (!label || !captions.contains(label->text())) continue;
    for (const auto& [caption, column] : columns)
      if (caption == label->text()) {
        QWidget* next = w_.built_.at(i + 1);
        // Points and spending stored before they were kept to the cent show as the cent they stand for.
        const bool cents = column == QLatin1String("jf") || column == QLatin1String("xfmoney");
        const QString text = cents ? common::CutCentsOfText(c.text(row, column)) : c.text(row, column);
        if (auto* e = qobject_cast<QLineEdit*>(next)) e->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(next)) l->setText(text);
      }
  }
}

void documents::HeadFields::WarnReceivableLimit(const transport::ClientDataset& c, int row) {
  if (w_.WriteName != kWholesale) return;
  // What the customer would owe: this sale plus the balance already owed, less what is paid now.
  // With 500 + 800 − 200 = 1100 and a limit of 1000 the message appears; at exactly 1000 it does
  // not. A limit of 0 or less means no limit, and the sale goes on either way.
  const double balance = number(w_.money().dealAmountText()).value_or(0) + db::valueReal(c.value(row, QStringLiteral("ysmoney"))) -
                         db::valueReal(w_.Qmcheck.value(QStringLiteral("sfmoney")));
  const double limit = db::valueReal(c.value(row, QStringLiteral("Ysuplimit")));
  if (balance > limit && limit > 0) ui::information(QStringLiteral("请注意，此客户的应收款已经超过其应收上限了。"), &w_);
}
