// The document entry window against a real server holding the demo shop.
#include "client/tests/demoshopfixture.h"

#include "client/documents/documentcommands.h"
#include "client/forms/entrylayout.h"
#include "client/documents/tfwcheck.h"
#include "client/shell/navigator.h"
#include "client/widgets/stringgrid.h"
#include "common/textformats.h"
#include "platform/db/numbers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Helpers for driving the window as an operator sees it. open() brings a window up in a given kind
// and mode, after() and editText() reach its controls through the captions on screen, and
// storeRetailSale() supplies a document to show. The caption lookups depend on builtControls()
// keeping creation order, with an editor directly behind its label.
class DocumentWindowTest : public DemoShopTest {
 protected:
  QString serverText(const QString& sql, const QVariantList& params = {}) {
    // Only the first column of the first row is used. A query without rows gives an empty string,
    // so a caller cannot tell that from an empty value.
    const auto r = connection().open(1, sql, params);
    return r.rows.isEmpty() ? QString() : db::valueText(r.rows[0].value(0));
  }
  std::unique_ptr<TFwcheck> open(const QString& kind, const QString& mode, qint64 id = 0) {
    // The caller owns the window. Kind, mode and id are set before FormShow() so that it runs with
    // them in place; an id of 0 goes with adding a new document.
    auto w = std::make_unique<TFwcheck>();
    w->WriteName = kind;
    w->DoType = mode;
    w->DocId = id;
    w->FormShow();
    return w;
  }
  // The control created right after the label captioned caption.
  static QWidget* after(TFwcheck* w, const QString& caption) {
    const auto& built = w->builtControls();
    // The loop stops one short of the end so that built[i + 1] always exists. The caption must
    // match exactly and the first match wins; a caption that is not found gives nullptr.
    for (int i = 0; i + 1 < built.size(); ++i)
      if (auto* l = qobject_cast<QLabel*>(built[i]); l && l->text() == caption) return built[i + 1];
    return nullptr;
  }
  static QString editText(TFwcheck* w, const QString& caption) {
    QWidget* e = after(w, caption);
    if (auto* l = qobject_cast<QLineEdit*>(e)) return l->text();
    if (auto* c = qobject_cast<QComboBox*>(e)) return c->currentText();
    return "<none>";
  }
  static QStringList captions(widgets::StringGrid* g) {
    QStringList out;
    // Row 0 holds the captions. Columns 0 and 1 are left out because they are not fields of the
    // document; column 1 carries the line numbers.
    for (int c = 2; c < g->colCount(); ++c) out << g->cell(c, 0);
    return out;
  }
  // A 零售单 stored through the server's writer, as the window will send it.
  QString storeRetailSale() {
    // The sale is a draft (ifcheck false) with two lines, 2 x 15 = 30 and 3 x 15 = 45, which add
    // up to the head's cjmoney of 75. Repeated calls store further sales with the same number
    // LS-1, so tests tell them apart by the returned id.
    const QString store = serverText("select min(id) from store");
    const QString goods = serverText("select min(id) from goods");
    const QString goods2 = serverText("select max(id) from goods");
    const QString head = common::BuildRecordText({{"djtype", "零售单"}, {"number", "LS-1"}, {"rq", "2024-03-04"},
                                                  {"chstoreid", store}, {"cjmoney", "75"}, {"ifcheck", "false"}});
    const QString lines = common::BuildRecordListText(
        {common::BuildRecordText({{"goodsid", goods}, {"number", "2"}, {"price", "15"}, {"je", "30"}}),
         common::BuildRecordText({{"goodsid", goods2}, {"number", "3"}, {"price", "15"}, {"je", "45"}})});
    // value_or folds a failed call into the answer "false", so one check covers both. EXPECT_NE
    // does not stop the test: the caller would go on with "false", which toLongLong() turns into
    // 0.
    const QString id = connection().call("writecheckinfo", {"零售单录入", "添加", "0", head, lines, "false", "false"}).value_or("false");
    EXPECT_NE(id, "false");
    return id;
  }
  static void picture(QWidget* w, const QString& name) {
    // Does nothing unless LUMORA_PICTURES names a directory, so ordinary runs write no images.
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }
};

TEST_F(DocumentWindowTest, EachKindOpensInAddWithItsDefaultsAndLayout) {
  // The operator's own employee row gives the agent; the newest head gives the store.
  accountSetExec("update employee set name='超级用户' where id=(select min(id) from employee)");
  storeRetailSale();
  const QString storeName = serverText("select name from store where id=(select min(id) from store)");
  struct Case {
    const char* kind;
    const char* title;
    const char* store;  // caption of the store item, empty when none; 出货仓库 comes from the stored sale
    QStringList grid;
  } cases[] = {
      {"零售单录入", "零售单", "出货仓库", {"商品编号", "商品全名", "数量", "价格", "折扣", "金额", "积分"}},
      {"批发单录入", "批发单", "出货仓库", {"商品编号", "商品全名", "库存数量", "数量", "价格", "折扣", "金额"}},
      {"进货单录入", "进货单", "入库仓库", {"商品编号", "商品全名", "库存数量", "数量", "价格", "金额", "零售价"}},
      {"销售退货单录入", "销售退货单", "入库仓库", {"商品编号", "商品全名", "数量", "价格", "折扣", "金额"}},
      {"收款单录入", "收款单", "", {"科目编号", "科目全名", "金额"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto w = open(c.kind, "添加");
    picture(w.get(), QString(c.kind).replace('/', '_') + ".png");
    EXPECT_TRUE(w->windowTitle().startsWith(QString(c.title) + " 【操作员：超级用户   】")) << w->windowTitle().toStdString();
    // The stored sale is dated 2024-03-04, so this value shows that a new document does not take
    // its date from the newest head.
    EXPECT_EQ(editText(w.get(), "日期"), "2024-03-05");
    // The counter is 0: a preview of the first number, under the demo shop's document prefix.
    EXPECT_EQ(editText(w.get(), "单据编号"), "ZB000001");
    EXPECT_EQ(editText(w.get(), "经手人"), "超级用户");
    // Tests the first character of the caption: the empty string of 收款单 skips the store check, as
    // that kind has no store item.
    if (*c.store) {
      // The newest head is the sale: it names the issuing store and no receiving one.
      EXPECT_EQ(editText(w.get(), c.store), QString(c.store) == "出货仓库" ? storeName : QString());
    }
    EXPECT_EQ(captions(w->grid()), c.grid);
    // The count includes the caption row, which leaves 36 rows for lines.
    EXPECT_EQ(w->grid()->rowCount(), 37);
    EXPECT_EQ(w->grid()->colWidth(1), 25);
    EXPECT_EQ(w->Notebook1->currentIndex(), 0);
    // Speed buttons take no focus; 设置 follows the last entry control in the tab chain.
    EXPECT_EQ(w->SpeedButton1->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(w->BitBtn1->isEnabled());
    // Finds the last built control that can take focus. Labels are skipped explicitly, so a label
    // at the end of the list cannot be mistaken for the last entry control.
    QWidget* last = nullptr;
    for (QWidget* b : w->builtControls())
      if (b->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(b)) last = b;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->nextInFocusChain(), w->BitBtn1);
  }
}

TEST_F(DocumentWindowTest, HeadItemsFlowLeftToRightAndWrapByTheirRules) {
  auto w = open("零售单录入", "添加");
  // Expected positions are computed from the content's own font, so the test holds whatever font
  // the machine supplies.
  const QFontMetrics fm(w->content()->font());
  // 单据编号 at 7, 12; its editor 3 to the right of the label, 4 higher; 日期 35 after the editor.
  auto* label = qobject_cast<QLabel*>(w->builtControls().at(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->geometry(), QRect(7, 12, fm.horizontalAdvance("单据编号"), fm.height()));
  QWidget* number = w->builtControls().at(1);
  EXPECT_EQ(number->geometry().topLeft(), QPoint(7 + fm.horizontalAdvance("单据编号") + 3, 8));
  EXPECT_EQ(number->width(), 100);
  QWidget* date = w->builtControls().at(2);
  // QRect::right() is left + width - 1, hence the + 1 to reach the first pixel past the editor.
  // With a 100 wide editor at x, the next label starts at x + 135.
  EXPECT_EQ(date->x(), number->geometry().right() + 1 + 35);
  // 客户编号 has lft 7: a new row 30 lower. 球镜 items get the 73 powers.
  EXPECT_EQ(after(w.get(), "客户编号")->y(), 8 + 30);
  auto* sphere = qobject_cast<QComboBox*>(after(w.get(), "球镜(右)"));
  ASSERT_NE(sphere, nullptr);
  // Entries 0 to 40 run from -0.00 to -10.00, which fits steps of 0.25 (40 x 0.25 = 10). The plus
  // side starts at entry 41 with +0.25, leaving 32 entries for it: 41 + 32 = 73.
  EXPECT_EQ(sphere->count(), 73);
  EXPECT_EQ(sphere->itemText(0), "-0.00");
  EXPECT_EQ(sphere->itemText(40), "-10.00");
  EXPECT_EQ(sphere->itemText(41), "+0.25");
  auto* sex = qobject_cast<QComboBox*>(after(w.get(), "性别"));
  ASSERT_NE(sex, nullptr);
  EXPECT_EQ(sex->count(), 2);
  // The retail names, findable by name and by ord.
  EXPECT_NE(w->builtControl("khname"), nullptr);
  EXPECT_EQ(w->builtControl("khnumber")->property("tag").toInt(), 5);
  EXPECT_EQ(w->controlByTag(6), w->builtControl("khname"));
  // A new retail sale already proposes a customer number, and the editor must show the same one
  // the window keeps in NewCustomerNumber.
  EXPECT_EQ(qobject_cast<QLineEdit*>(w->builtControl("khnumber"))->text(), w->NewCustomerNumber);
  // A read-only figure has no picker button: the control after 积分's editor is the next label.
  const auto& built = w->builtControls();
  const int points = int(built.indexOf(after(w.get(), "积分")));
  EXPECT_TRUE(qobject_cast<QLabel*>(built.at(points + 1)));
  // Items below the grid: the money editors under the totals.
  EXPECT_GT(after(w.get(), "成交金额")->y(), w->grid()->geometry().bottom());
}

TEST_F(DocumentWindowTest, AStoredSaleOpensInEditAndViewWithItsLines) {
  const QString id = storeRetailSale();
  const QString goodsNumber = serverText("select number from goods where id=(select min(id) from goods)");
  // Both modes must load identical contents; they differ only in the notebook page and in whether
  // the head can be edited, checked at the end of the loop.
  for (const char* mode : {"修改", "查看"}) {
    SCOPED_TRACE(mode);
    auto w = open("零售单录入", mode, id.toLongLong());
    widgets::StringGrid* g = w->grid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->cell(1, 1), "1");
    EXPECT_EQ(g->cell(1, 2), "2");
    EXPECT_EQ(g->cell(2, 1), goodsNumber);
    // Cells are addressed as column, then row, with lines starting at row 1. QtyCol and AmountCol
    // are read from the window, so the checks do not depend on the column order of the layout.
    EXPECT_EQ(g->cell(w->QtyCol, 1), "2");
    EXPECT_EQ(g->cell(w->AmountCol, 2), "45");
    // The totals are labels, not editors, and come from the two lines: 2 + 3 = 5 pieces and 30 +
    // 45 = 75.
    EXPECT_EQ(qobject_cast<QLabel*>(w->builtControl("hjnumber"))->text(), "5");
    EXPECT_EQ(qobject_cast<QLabel*>(w->builtControl("hjmoney"))->text(), "75");
    EXPECT_EQ(editText(w.get(), "单据编号"), "LS-1");
    EXPECT_EQ(editText(w.get(), "成交金额"), "75");
    // One rate per stored line; the blank rows of the grid add none.
    EXPECT_EQ(w->LinePointRates.size(), 2);
    const bool view = QString(mode) == "查看";
    EXPECT_EQ(w->Notebook1->currentIndex(), view ? 1 : 0);
    EXPECT_EQ(qobject_cast<QLineEdit*>(after(w.get(), "单据编号"))->isReadOnly(), view);
  }
}

TEST_F(DocumentWindowTest, RetailLineSwitchesFollowTheSettingsAndWidthsAreWrittenBackOnClose) {
  const QString path = forms::writesetPath(root.path());
  // Opens the settings file afresh on each call, so it sees what the window has written there and
  // not a value held by the window.
  auto readonly = [&](const QString& efname) {
    db::Connection c(path);
    return c.scalar("select readonly from writeset where wname='零售单录入' and setname='细表字段' and efname=?", {efname}).toString();
  };
  // The fixed id 9001 lets the update further down switch off this same row.
  accountSetExec("insert into systemset (id, mkey, name, f_value) values (9001, '其它配置', '零售单中的折扣不可以修改', 'true')");
  {
    auto w = open("零售单录入", "添加");
    // The one switch for the discount locks the amount as well, while the price stays editable.
    // The flags are already in the file once the window is open.
    EXPECT_EQ(readonly("zk"), "true");
    EXPECT_EQ(readonly("je"), "true");
    EXPECT_EQ(readonly("price"), "false");
    EXPECT_FALSE(w->grid()->columnEditable(w->DiscountCol));
    // 77 is only a width that can be recognised again. It must be set before close(), which is
    // what writes the widths back.
    w->grid()->setColWidth(w->QtyCol, 77);
    w->close();
  }
  db::Connection c(path);
  EXPECT_EQ(c.scalar("select width from writeset where wname='零售单录入' and setname='细表字段' and cfname='数量'").toInt(), 77);
  accountSetExec("update systemset set f_value='false' where id=9001");
  // A second window is needed because the switch is applied on opening. It must also clear the
  // flags the first window stored, not just set them.
  auto w = open("零售单录入", "添加");
  EXPECT_EQ(readonly("zk"), "false");
  EXPECT_EQ(readonly("je"), "false");
}

TEST_F(DocumentWindowTest, MemberDiscountByPointsAndByLevel) {
  auto w = open("零售单录入", "添加");
  // Builds the discount settings in memory, so the rules can be varied without touching the
  // server's tables.
  auto settings = [](const QList<std::pair<QString, QString>>& rows) {
    transport::OpenResult r;
    r.columns = {{"mkey", "TEXT"}, {"name", "TEXT"}, {"f_value", "TEXT"}};
    for (const auto& [n, v] : rows) r.rows.append(QVariantList{"打折配置", n, v});
    return transport::ClientDataset(r);
  };
  // The thresholds are deliberately out of order, so the highest one reached must win and not the
  // last one read. 400 points pass 100 and 300 and give 0.92; 500 counts as reached and gives 0.9;
  // 99 reaches none and gives 1. The row for 0 grants nothing, so 0 points also give 1.
  w->ClientDataSet2 = settings({{"自动打折", "true"}, {"打折依据", "按消费积分打折"}, {"100", "0.95"}, {"500", "0.9"}, {"300", "0.92"}, {"0", "0.5"}});
  struct Case {
    double points;
    double rate;
  } byPoints[] = {{400, 0.92}, {500, 0.9}, {99, 1}, {0, 1}};
  for (const Case& c : byPoints) {
    w->head().ComputeMemberDiscount(c.points, "");
    EXPECT_DOUBLE_EQ(w->MemberDiscount, c.rate) << c.points;
  }
  // The lettered rows stand for the levels in order, so 二级会员 takes b, 0.95. 五级会员 lies beyond the
  // last row and gets c, 0.9. A level that is empty or has no numeral gives 1. The unrelated row
  // between a and b must not shift the count.
  w->ClientDataSet2 = settings({{"自动打折", "true"}, {"打折依据", "按会员级别打折"}, {"a", "0.98"}, {"可按介绍人打折", "true"}, {"b", "0.95"}, {"c", "0.9"}});
  struct LevelCase {
    const char* level;
    double rate;
  } byLevel[] = {{"二级会员", 0.95}, {"五级会员", 0.9}, {"", 1}, {"会员", 1}};
  for (const LevelCase& c : byLevel) {
    w->head().ComputeMemberDiscount(0, c.level);
    EXPECT_DOUBLE_EQ(w->MemberDiscount, c.rate) << c.level;
    EXPECT_EQ(w->MemberLevel, c.level);
  }
  // 0 is a marker no rule above yields. With automatic discount off the call must leave
  // MemberDiscount untouched, yet still record the level.
  w->MemberDiscount = 0;
  w->ClientDataSet2 = settings({{"自动打折", "false"}, {"打折依据", "按会员级别打折"}, {"a", "0.98"}});
  w->head().ComputeMemberDiscount(0, "一级会员");
  EXPECT_EQ(w->MemberDiscount, 0);
  EXPECT_EQ(w->MemberLevel, "一级会员");
}

// A clerk without 销售打折权限 who takes a member the shop discounts by level is told at once that
// posting the sale needs the right (posting still refuses it); a clerk with the right, a full-price
// customer and an order hear nothing.
TEST_F(DocumentWindowTest, AMemberDiscountTheClerkMayNotPostIsSaidAtOnce) {
  // Existing rows go first, so that each of the two settings has exactly one value afterwards.
  accountSetExec("DELETE FROM systemset WHERE mkey = '打折配置' AND name IN ('自动打折', '打折依据')");
  accountSetExec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (9901, '打折配置', '自动打折', 'true'), "
                 "(9902, '打折配置', '打折依据', '按会员级别打折')");
  accountSetExec("INSERT INTO userinfo (id, number, name, f_password) VALUES (9301, '9301', '收银员', '')");
  accountSetExec("INSERT INTO userinfo (id, number, name, f_password) VALUES (9302, '9302', '店长', '')");
  // Only 9302 receives the right; 9301 has no row for it and so plays the clerk who must be told.
  accountSetExec("INSERT INTO userright (userid, rightid, ifhave) SELECT 9302, id, 'true' FROM rightinfo WHERE name = '销售打折权限'");
  // The first and second retail customers by id, so the two are different records. One is given a
  // level with a discount below, the other has its level emptied.
  const QStringList member = serverRow("select number from customer where class like '/零售客户%' and number <> '' order by id limit 1");
  const QStringList plain = serverRow("select number from customer where class like '/零售客户%' and number <> '' order by id limit 1 offset 1");
  ASSERT_EQ(member.size(), 1);
  ASSERT_EQ(plain.size(), 1);
  accountSetExec("UPDATE customer SET hyjb = '二级会员' WHERE number = ?", {member[0]});
  accountSetExec("UPDATE customer SET hyjb = '' WHERE number = ?", {plain[0]});
  const QString said = "过帐本单需要销售打折权限";
  struct Case {
    // field is the caption of the customer editor, which differs by kind: 客户编号 in a retail sale,
    // 客户全名 in the others. The customer's number is entered in either.
    const char *user, *kind, *field;
    QString customer;
    bool told;
  } cases[] = {
      {"收银员", "零售单录入", "客户编号", member[0], true},
      {"店长", "零售单录入", "客户编号", member[0], false},
      {"收银员", "零售单录入", "客户编号", plain[0], false},
      {"收银员", "批发单录入", "客户全名", member[0], true},
      {"收银员", "销售订单录入", "客户全名", member[0], false},  // an order posts nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.kind + " " + c.customer.toStdString());
    // Set before the window opens, so that it works for this clerk from the start.
    main->UserName = c.user;
    auto w = open(c.kind, "添加");
    auto* number = qobject_cast<QLineEdit*>(after(w.get(), c.field));
    ASSERT_NE(number, nullptr);
    // Cleared after opening, so that only messages caused by taking the customer are counted.
    messages->clear();
    number->setFocus();
    number->setText(c.customer);
    // setText() alone does not act like an operator finishing the entry; the Return key does, and
    // the customer is taken then.
    QTest::keyClick(number, Qt::Key_Return);
    QStringList told;
    // Other messages are allowed; only those naming the right are counted, and the notice must
    // appear exactly once.
    for (const QString& t : messages->texts())
      if (t.contains(said)) told << t;
    EXPECT_EQ(told.size(), c.told ? 1 : 0) << messages->texts().join("|").toStdString() << " " << w->MemberDiscount << " "
                                           << w->MemberLevel.toStdString();
    if (c.told) {
      EXPECT_NE(w->MemberDiscount, 1);
      // The notice must quote the actual rate, formatted as the program formats numbers.
      EXPECT_TRUE(told[0].contains(db::formatNumber(w->MemberDiscount))) << told[0].toStdString();
    }
    w->close();
  }
  main->UserName = "超级用户";
}

// The customer's figures in a retail sale's head cannot be typed into: they look read-only and say
// which right changes them in the customer's record.
TEST_F(DocumentWindowTest, TheCustomersFiguresLookReadOnlyAndNameTheirRight) {
  auto w = open("零售单录入", "添加");
  for (const auto& [caption, right] : {std::pair{"积分", "客户积分及消费金额修改权限"}, std::pair{"会员级别", "会员级别修改权限"}}) {
    auto* e = qobject_cast<QLineEdit*>(after(w.get(), caption));
    ASSERT_NE(e, nullptr) << caption;
    EXPECT_TRUE(e->isReadOnly()) << caption;
    // An editor whose Base equals the Window colour blends into the form, which is how the field
    // looks read-only.
    EXPECT_EQ(e->palette().color(QPalette::Base), e->palette().color(QPalette::Window)) << caption;
    EXPECT_TRUE(e->toolTip().contains(QString::fromUtf8(right))) << e->toolTip().toStdString();
  }
  // A field the clerk types into keeps the editor's own colours.
  auto* typed = qobject_cast<QLineEdit*>(after(w.get(), "客户编号"));
  ASSERT_NE(typed, nullptr);
  // Guards the comparison above: if the style used one colour for both roles, that check would
  // pass without proving anything.
  EXPECT_NE(typed->palette().color(QPalette::Base), typed->palette().color(QPalette::Window));
}

// 上一单据 and 下一单据 go to the nearest posted document, past the id of a deleted draft; at either
// end, or with only drafts beyond, nothing happens and nothing is said.
TEST_F(DocumentWindowTest, PreviousAndNextReachThePostedNeighboursPastDeletedDrafts) {
  const qint64 a = storeRetailSale().toLongLong(), deleted = storeRetailSale().toLongLong(), c = storeRetailSale().toLongLong(),
               draft = storeRetailSale().toLongLong();
  // The navigation cases rely on the ids rising in the order of storing, so the test stops here if
  // they do not.
  ASSERT_TRUE(a < deleted && deleted < c && c < draft);
  qint64 firstPosted = 0;
  {
    db::Connection set(QDir(dataDir).filePath("darevar.gdb"));
    // The parameters are a for the CASE, then a and c for the IN list: a becomes LS-A and c
    // becomes LS-C, both posted. The fourth sale stays a draft beyond c.
    set.exec("UPDATE maincheck SET ifcheck = 'true', number = CASE id WHEN ? THEN 'LS-A' ELSE 'LS-C' END WHERE id IN (?, ?)", {a, a, c});
    set.exec("DELETE FROM detailcheck WHERE checkid = ?", {deleted});
    set.exec("DELETE FROM maincheck WHERE id = ?", {deleted});
    // Queried instead of assuming a, since the demo shop may hold posted documents with lower ids.
    firstPosted = set.scalar("SELECT min(id) FROM maincheck WHERE ifcheck = 'true'").toLongLong();
  }
  struct Case {
    const char* what;
    qint64 from;
    const char* button;
    qint64 to;
  } cases[] = {
      {"next past the deleted draft", a, "SpeedButton8", c},
      {"previous past the deleted draft", c, "SpeedButton7", a},
      {"next with only a draft beyond", c, "SpeedButton8", c},
      {"previous from the first posted document", firstPosted, "SpeedButton7", firstPosted},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    messages->clear();
    auto w = open("零售单录入", "查看", k.from);
    w->findChild<QPushButton*>(k.button)->click();
    // The same window moves to the neighbour. Where there is none, DocId must stay as it was, so
    // from and to are equal in those cases.
    EXPECT_EQ(w->DocId, k.to);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join("/").toStdString();
    // The first posted document may have any number, so there the editor is compared with the head
    // record the window itself loaded.
    EXPECT_EQ(editText(w.get(), "单据编号"), k.to == a ? "LS-A" : k.to == c ? "LS-C" : w->Qmcheck.text("number"));
  }
}

TEST_F(DocumentWindowTest, TheDocumentCommandsOfTheFiveKindsOpenTheWindow) {
  documents::registerDocumentCommands();
  // Availability is worked out after registering, so that the commands just added are taken into
  // account.
  main->UpdateCommands();
  EXPECT_TRUE(main->commandAvailable("OutlookBtn14"));  // 零售单
  EXPECT_TRUE(main->commandAvailable("OutlookBtn19"));  // 收款单
  EXPECT_TRUE(main->commandAvailable("OutlookBtn12"));  // 付款单, since its layout ships
  QString title;
  // Queued before the click, because the window is handled while the click is still running: its
  // title is noted and Escape closes it. title must therefore outlive the click.
  script.then([&title](QWidget* w) {
    title = w->windowTitle();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  main->navigator->Panel4->findChild<QToolButton*>("OutlookBtn14")->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(title.startsWith("零售单 【操作员：超级用户")) << title.toStdString();
  // Takes the window's registration back at the end, so that it does not linger after this test.
  client::unregisterCommandWindow("TFwcheck");
}

}  // namespace
