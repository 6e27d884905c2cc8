// The input dialog's table of kinds through the calling protocol: what each kind shows, how Enter
// walks it, what its confirmation refuses and what it hands back. Kinds that read the server are in
// dialogserver_test.cpp.
#include "client/tests/wholetext.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfdialog.h"
#include "common/fonts.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Does nothing unless LUMORA_PICTURES names a folder, so an ordinary run writes no files. The
// result of save() is dropped on purpose of the checks: a folder that cannot be written leaves the
// picture out but fails no test. "power-range" becomes power-range.png in that folder.
void keepPicture(QWidget& w, const QString& name) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(name + ".png"));
}

// Compares the whole caption, mnemonic included, so "确定" would not find "确定(&O)". A null result is
// a valid answer that some tests ask for, such as 发送短信 having no name-tag button; callers that
// click the result must know that the button exists.
QPushButton* button(TFdialog& d, const QString& text) {
  for (QPushButton* b : d.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// A dialog of the kind, shown and active, as an opener shows it.
struct Shown {
  TFdialog d;
  // The kind and the inputs are assigned before show(), so the dialog already has both when it
  // appears. The window is then made active because Qt gives a widget the keyboard focus only in
  // an active window, and many tests read or move the focus.
  Shown(const QString& kind, const QStringList& inputs = {}) {
    d.DialogKind = kind;
    d.Inputs = inputs;
    d.show();
    QApplication::setActiveWindow(&d);
  }
  // Gives null when the name is unknown or belongs to another sort of control. The callers use the
  // result unchecked, so ask only for edits that the kind is known to have.
  QLineEdit* edit(const QString& name) { return qobject_cast<QLineEdit*>(d.control(name)); }
  // Tries one widget class after another, since the table mixes edits, lists, memos and labels
  // under one naming scheme. qobject_cast accepts null, so an unknown name falls through to the
  // last line and gives "<no edit9>", which shows up in a failed comparison instead of crashing.
  // Check boxes and radio buttons also end there.
  QString text(const QString& name) {
    QWidget* w = d.control(name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return "<no " + name + ">";
  }
  // Works like text() in the other direction, with a few rules of its own. A list entry must match
  // exactly: findText() gives -1 for an unknown text, which clears the selection. A check box is
  // ticked by "true" and unticked by anything else, while a radio button is selected whatever the
  // text. FAIL() returns from this function alone, so the calling test goes on after recording the
  // failure.
  void set(const QString& name, const QString& text) {
    QWidget* w = d.control(name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(text);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->setCurrentIndex(c->findText(text));
    if (auto* b = qobject_cast<QCheckBox*>(w)) return b->setChecked(text == "true");
    if (auto* r = qobject_cast<QRadioButton*>(w)) return r->setChecked(true);
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->setPlainText(text);
    FAIL() << "no control " << name.toStdString();
  }
  // click() runs the connected slots before it returns, so callers can look at visibility, Results
  // and messages on the next line.
  void ok() { button(d, "确定(&O)")->click(); }
  // Asks the dialog rather than QApplication, so the answer is the control that holds the focus
  // within this window. Without one the name is empty, which matches no tabled control.
  QString focused() { return d.focusWidget() ? d.focusWidget()->objectName() : QString(); }
};

// Every kind of the table with its window caption and the named controls it has.
struct KindCase {
  QString kind;
  QString caption;
  // Listed in the order on screen, which need not follow the numbers: 商品销售排行 has r6 and r7 between
  // r3 and r4. A list that begins with "r1" marks a kind of radio buttons, and the first test then
  // checks the spacing too.
  QStringList controls;
};
// Built on the first call and kept for the rest of the run. Two tests walk it, so a kind added
// here is checked for its controls, its three ways of cancelling and the width of its date edits
// without further code.
const std::vector<KindCase>& everyKind() {
  static const std::vector<KindCase> cases = {
      {"往来期限", "对话框", {"edit1", "DateTimePicker2", "edit2", "DateTimePicker3", "checkbox1"}},
      {"单据应收期限", "对话框", {"edit1", "DateTimePicker2", "checkbox1"}},
      {"单据应付期限", "对话框", {"edit1", "DateTimePicker2", "checkbox1"}},
      {"工资录入", "哪月工资", {"edit1", "edit2"}},
      {"型号颜色范围录入", "对话框", {"edit1", "edit2", "edit3", "edit4"}},
      {"度数范围录入", "对话框", {"edit1", "edit2", "edit3", "edit4", "combobox1", "combobox2"}},
      {"镜片数量价格录入", "镜片数量价格", {"edit1", "edit2"}},
      {"成本单价", "成本单价", {"edit1"}},
      {"盘点数量", "实际数量", {"edit1"}},
      {"期初库存商品", "期初库存商品", {"edit1", "edit2"}},
      {"修改商品价格", "修改商品价格", {"edit1", "edit2", "edit3", "edit4", "edit5", "edit6"}},
      {"修改零售折扣", "修改零售折扣", {"edit1", "edit2", "edit3", "edit4", "edit5", "edit6", "edit7", "edit8"}},
      {"修改商品折扣", "修改商品折扣", {"edit1", "edit2", "edit3", "edit4", "edit5", "edit6"}},
      {"其它科目期初", "科目期初", {"edit1"}},
      {"设置库存上下限", "设置库存上下限", {"edit1", "edit2"}},
      {"设置单个仓库上下限", "批量设置单个仓库上下限", {"edit1", "edit2", "edit3"}},
      {"往来限额", "设置往来限额", {"edit1", "edit2", "checkbox1"}},
      {"积分率设置", "积分率设置", {"edit1"}},
      {"商品批量修改", "商品批量修改", {"edit1", "edit2", "edit3", "edit4", "edit5"}},
      {"期初应收应付款", "期初应收应付款", {"edit1", "edit2"}},
      {"期初客户消费金额", "期初客户消费金额消费积分", {"edit1", "edit2"}},
      {"客户销售排行", "客户销售排行", {"r1", "r2", "r3", "r4", "r5"}},
      {"职员销售排行", "职员销售排行", {"r1", "r2", "r3", "r4", "r5"}},
      {"仓库销售排行", "仓库销售排行", {"r1", "r2", "r3", "r4", "r5"}},
      {"验光师销售排行", "验光师销售排行", {"r1", "r2", "r3", "r4", "r5"}},
      {"客户备注排序", "客户备注排序", {"r1", "r2", "r3", "r4", "r5", "r6"}},
      {"商品销售排行", "商品销售排行", {"r1", "r2", "r3", "r6", "r7", "r4", "r5"}},
      {"库存查询排序", "库存查询排序", {"r1", "r2", "r3", "r4", "r5"}},
      {"库存盘点排序", "库存盘点排序", {"r1", "r2", "r3", "r4", "r5"}},
      {"品牌销售排行", "品牌销售排行", {"r1", "r2", "r3", "r6", "r4", "r5"}},
      {"平均可销天数排序", "平均可销天数排序", {"r1", "r2", "r3", "r4", "r5"}},
      {"往来客商排序", "往来客商排序", {"r1", "r2", "r3", "r7", "r4", "r5", "r6"}},
      {"物价管理排序", "物价管理排序", {"r1", "r2", "r3", "r7", "r4", "r5", "r6"}},
      {"职员销售业绩排行", "排序条件", {"r1", "r2", "r3", "r4", "r5", "r6", "r7"}},
      {"客户销售统计", "排序条件", {"r1", "r2", "r3", "r4", "r5", "r6", "r7"}},
      {"职员应收应付款排行", "排序条件", {"r1", "r2", "r3", "r4"}},
      {"应收应付排行", "应收应付排行", {"r1", "r2", "r4", "r5"}},
      {"价格方式", "选择", {"r1", "r2", "r3", "r5"}},
      {"借进商品排序", "选择", {"r1", "r2"}},
      {"借出商品排序", "选择", {"r1", "r2"}},
      {"单据排序", "选择", {"r1", "r2", "r3", "r4", "checkbox1"}},
      {"草稿排序", "选择", {"r1", "r2", "r3"}},
      {"进货订单排序", "选择排序", {"r1", "r2"}},
      {"销售订单排序", "选择排序", {"r1", "r2"}},
      {"职员回款统计", "排序方式", {"r1", "r2"}},
      {"职员客户回款详情", "排序方式", {"r1", "r2"}},
      {"客户回款详情", "排序方式", {"r1", "r2"}},
      {"商品查询", "商品查询", {"edit1", "edit6", "edit7", "edit8", "edit9", "edit10", "edit11", "edit12", "edit13", "edit18",
                                "edit19", "edit14", "edit15", "edit16", "edit17", "edit2", "edit3", "edit5", "edit4"}},
      {"订单查询", "订单查询", {"edit1", "edit2"}},
      {"客商查询", "客商查询", {"edit1", "edit8", "edit10", "edit11", "edit9", "edit2", "edit3", "edit6", "edit7", "edit4",
                                "DateTimePicker4", "edit5", "DateTimePicker5"}},
      {"科目查询", "科目查询", {"edit1", "edit2", "edit3"}},
      {"员工查询", "职员查询", {"edit1", "edit2", "edit3"}},
      {"短信查询", "短信查询", {"edit1", "edit2", "edit3"}},
      {"刷卡", "刷卡", {"edit1"}},
      {"条码盘点", "条码盘点", {"edit1"}},
      {"期初条码扫描", "条码扫描", {"edit1"}},
      {"发送短信", "发送短信       【提示：每条短信最多能发送62个字，如果超过将分成多条发送。】", {"edit1", "memo2", "dxzs"}},
      {"短信群发内容", "短信内容", {"memo2", "dxzs"}},
      {"短信用户注册", "短信用户注册", {"edit1", "edit2", "MaskEdit1"}},
      {"短信用户密码修改", "密码修改", {"edit1", "MaskEdit1", "MaskEdit2"}},
      {"眼镜状态", "眼镜状态", {"combobox1"}},
      {"修改单据", "选择", {"r1", "r2", "r3"}},
      {"修改单据编号", "修改单据单号/摘要/说明", {"edit1", "edit2", "edit3"}},
      {"数据库项目名称", "新项目添加", {"edit1", "combobox1"}},
      {"用户密码", "用户密码", {"edit1", "edit2"}},
      {"权限范围", "权限范围", {"edit1", "edit2", "ComboBox1"}},
  };
  return cases;
}

// Opens each kind anew for each way of leaving it, because a dialog that has been closed cannot
// show that the next way works as well.
TEST(DialogKinds, EveryKindShowsItsControlsInsideItsWindowAndCancellingLeavesNoResults) {
  for (const KindCase& c : everyKind()) {
    SCOPED_TRACE(c.kind.toStdString());
    for (int way = 0; way < 3; ++way) {  // 取消, Esc, the close box
      // One set of inputs serves the whole table. The third is "false" because 期初库存商品 reads it as
      // a flag that switches between price and amount.
      Shown s(c.kind, {"1", "2", "false"});
      EXPECT_EQ(s.d.windowTitle(), c.caption);
      QStringList names;
      for (const QString& n : c.controls) {
        QWidget* w = s.d.control(n);
        ASSERT_NE(w, nullptr) << n.toStdString();
        // The lookup alone would not pin the spelling: a later test finds the control named
        // ComboBox1 by asking for "combobox1". Comparing the object name fixes the exact letters
        // as well.
        EXPECT_EQ(w->objectName(), n);
        names << n;
      }
      // Radio buttons stand top-down in the order tabled, the groups side by side.
      if (c.controls.first() == "r1") {
        // Compares neighbours in the list. In 商品销售排行 r6 must stand 20 below r3 and r7 20 below r6,
        // while the step from r7 to r4 is skipped because r4 belongs to the other group box. The
        // check box after r4 in 单据排序 is skipped by its name, since a bevel lies between them.
        for (int i = 1; i < c.controls.size(); ++i) {
          QWidget* a = s.d.control(c.controls[i - 1]);
          QWidget* b = s.d.control(c.controls[i]);
          const int pitch = c.kind == "修改单据" ? 25 : 20;
          if (a->parentWidget() == b->parentWidget() && c.controls[i].startsWith("r")) { EXPECT_EQ(b->y(), a->y() + pitch) << c.controls[i].toStdString(); }
        }
      }
      // Every control lies inside the window.
      const QRect client = s.d.rect();
      for (const QWidget* w : s.d.findChildren<QWidget*>()) {
        // Hidden children take no room, and a child that is a window of its own is not bound by
        // the dialog's rectangle.
        if (!w->isVisibleTo(&s.d) || w->isWindow()) continue;
        // A widget's own position is relative to its parent, often a group box, so it is mapped to
        // the dialog before the comparison. Without that, a control at the edge of a group could
        // stick out unnoticed.
        EXPECT_TRUE(client.contains(QRect(w->mapTo(&s.d, QPoint(0, 0)), w->size())))
            << w->metaObject()->className() << " " << w->objectName().toStdString();
      }
      // Stops the test here if the kind has no OK button, which every other test relies on through
      // ok().
      ASSERT_NE(button(s.d, "确定(&O)"), nullptr);
      // Most kinds close with 取消, but 眼镜状态 has 退出 in its place, so the second caption is tried
      // when the first is missing. Esc goes to the focused control where there is one, which
      // proves that the edits and memos let the key through to the dialog.
      if (way == 0)
        (button(s.d, "取消(&C)") ? button(s.d, "取消(&C)") : button(s.d, "退出(&C)"))->click();
      else if (way == 1)
        QTest::keyClick(s.d.focusWidget() ? s.d.focusWidget() : &s.d, Qt::Key_Escape);
      else
        s.d.close();
      // The same outcome is expected for all three ways: closed, no results and not confirmed. An
      // opener can therefore take an empty Results with Confirmed unset as cancelled.
      EXPECT_FALSE(s.d.isVisible());
      EXPECT_TRUE(s.d.Results.isEmpty());
      EXPECT_FALSE(s.d.Confirmed);
    }
  }
}

// Presses OK without touching anything, so the results come from the buttons that are selected
// when the dialog opens. Kinds with two groups give two answers, the sort key and then the
// direction; kinds with one group give one.
TEST(DialogKinds, OkAtOnceGivesThePreselectedAnswersOfEverySortKind) {
  // The defaults differ by kind and cannot be derived from one another: the rankings by xsje start
  // from large to small, the stock lists by goods.name from small to large. Even the wording
  // varies between 排行, 排序 and 排列, and openers that compare the text depend on it.
  const std::map<QString, QStringList> answers = {
      {"客户销售排行", {"xsje", "从大到小排行"}},        {"职员销售排行", {"xsje", "从大到小排行"}},
      {"仓库销售排行", {"xsje", "从大到小排行"}},        {"验光师销售排行", {"xsje", "从大到小排行"}},
      {"客户备注排序", {"rq", "从大到小排行"}},          {"商品销售排行", {"xsje", "从大到小排行"}},
      {"库存查询排序", {"goods.name", "从小到大排行"}},  {"库存盘点排序", {"goods.name", "从小到大排行"}},
      {"品牌销售排行", {"xsje", "从大到小排行"}},        {"平均可销天数排序", {"kxdays", "从小到大排序"}},
      {"往来客商排序", {"按消费金额排序", "降序排列"}},  {"物价管理排序", {"按商品编号排序", "升序排列"}},
      {"职员销售业绩排行", {"xssr", "从大到小排序"}},    {"客户销售统计", {"xssr", "从大到小排序"}},
      {"职员应收应付款排行", {"ysmoney", "从大到小排序"}}, {"应收应付排行", {"ysmoney", "从大到小排行"}},
      {"价格方式", {"成本均价"}},                        {"借进商品排序", {"customer.name,goods.name"}},
      {"借出商品排序", {"customer.name,goods.name"}},    {"单据排序", {"按单据录入顺序排序", "true"}},
      {"草稿排序", {"按单据录入顺序排序"}},              {"进货订单排序", {"customer.name"}},
      {"销售订单排序", {"customer.name"}},              {"职员回款统计", {"从大到小排行"}},
      {"职员客户回款详情", {"从大到小排行"}},            {"客户回款详情", {"从大到小排行"}},
  };
  for (const auto& [kind, expected] : answers) {
    SCOPED_TRACE(kind.toStdString());
    Shown s(kind);
    s.ok();
    EXPECT_FALSE(s.d.isVisible());
    EXPECT_EQ(s.d.Results, expected);
    // These kinds leave Confirmed unset even after OK, so their openers have to go by Results.
    EXPECT_FALSE(s.d.Confirmed);
  }
}

// Selects buttons by name before OK, and a group that is not touched keeps its preselected answer.
// That is why 单据排序 with the box alone still gives 按单据录入顺序排序.
TEST(DialogKinds, TheChosenButtonsGiveTheirAnswers) {
  struct Case {
    QString kind;
    QStringList choose;  // radio buttons to select, and "checkbox1" to tick
    QStringList results{};
  };
  // The check box of 单据排序 is reported the other way round: left alone it gives "true", ticked it
  // gives "false". So r4 with the box ticked yields 按订单编号排序 and "false". The button numbers are no
  // guide to the answers either, as r5 in 价格方式 is 调拨价 although there is no r4.
  const std::vector<Case> cases = {
      {"客户销售排行", {"r1", "r4"}, {"xssl", "从小到大排行"}},
      {"商品销售排行", {"r7", "r4"}, {"name", "从小到大排行"}},
      {"品牌销售排行", {"r6", "r5"}, {"pm", "从大到小排行"}},
      {"库存盘点排序", {"r3", "r5"}, {"goods.class,goods.number,goods.name", "从大到小排行"}},
      {"平均可销天数排序", {"r2", "r5"}, {"pjxsnumber", "从大到小排序"}},
      {"往来客商排序", {"r7", "r5"}, {"按客户生日排序", "升序排列"}},
      {"物价管理排序", {"r7", "r6"}, {"按批发价格排序", "降序排列"}},
      {"客户销售统计", {"r5", "r6"}, {"bqcl", "从小到大排序"}},
      {"职员应收应付款排行", {"r2", "r3"}, {"yfmoney", "从小到大排序"}},
      {"应收应付排行", {"r2", "r4"}, {"yfmoney", "从小到大排行"}},
      {"价格方式", {"r5"}, {"调拨价"}},
      {"价格方式", {"r3"}, {"零售价"}},
      {"借出商品排序", {"r2"}, {"goods.name,customer.name"}},
      {"单据排序", {"checkbox1"}, {"按单据录入顺序排序", "false"}},
      {"单据排序", {"r2"}, {"按单据日期排序", "true"}},
      {"单据排序", {"r4", "checkbox1"}, {"按订单编号排序", "false"}},
      {"草稿排序", {"r3"}, {"按单据编号排序"}},
      {"销售订单排序", {"r2"}, {"goods.name"}},
      {"客户回款详情", {"r1"}, {"从小到大排行"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.kind + " " + c.choose.join(",")).toStdString());
    Shown s(c.kind);
    for (const QString& n : c.choose) s.set(n, "true");
    // No sort kind reacts to Enter.
    QTest::keyClick(s.d.focusWidget(), Qt::Key_Return);
    // The dialog has to be open still, or the results below could come from the Enter key instead
    // of from ok().
    ASSERT_TRUE(s.d.isVisible());
    s.ok();
    EXPECT_EQ(s.d.Results, c.results);
  }
}

// One press of OK after setting the controls: the messages shown, where the focus went, and either
// the results or, when refused, the typed values kept.
struct Confirmation {
  QString kind;
  // Handed over before the dialog is shown, as an opener does; the typed values are set afterwards
  // and replace what the inputs filled in.
  QStringList inputs;
  // Set in this order after the dialog is shown. Pairs rather than a map, so that a case can
  // choose an order that differs from the one on screen.
  std::vector<std::pair<QString, QString>> typed;
  QString message;       // empty: accepted
  QString focus{};       // refused: the control that has the focus; empty: not checked
  QStringList results{}; // accepted
  // Expected value of Confirmed after an accepted OK. A refusal must leave it unset in any case,
  // so it is not read there.
  bool confirmed = false;
};

// Carries out one tabled case from opening to result. An empty message selects the accepted
// branch, which wants no messages, a closed dialog and the exact results; otherwise the dialog
// must stay open with nothing handed back. The message recorder is created before the dialog and
// so outlives it.
void run(const Confirmation& c) {
  SCOPED_TRACE(QString(c.kind + " [" + c.inputs.join(",") + "] " + c.message).toStdString());
  ui::ScriptedMessages messages;
  Shown s(c.kind, c.inputs);
  // A control that the kind does not have is reported by set() and the case goes on, so one wrong
  // name does not hide the remaining cases.
  for (const auto& [name, text] : c.typed) s.set(name, text);
  // Start from a control other than the one a refusal should focus.
  if (QWidget* w = s.d.control("combobox1")) w->setFocus();
  s.ok();
  if (c.message.isEmpty()) {
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" ").toStdString();
    EXPECT_FALSE(s.d.isVisible());
    EXPECT_EQ(s.d.Results, c.results);
    EXPECT_EQ(s.d.Confirmed, c.confirmed);
    return;
  }
  // Compares the whole list, so a refusal has to stop at its first message. With edit3 and edit6
  // both wrong, 修改零售折扣 may complain once and not twice.
  EXPECT_EQ(messages.texts(), QStringList({c.message}));
  for (const auto& shown : messages.shown()) EXPECT_EQ(shown.title, "提示");
  EXPECT_TRUE(s.d.isVisible());
  EXPECT_TRUE(s.d.Results.isEmpty());
  EXPECT_FALSE(s.d.Confirmed);
  // A case without a focus makes no claim about it; the tabled ones that name a control also cover
  // which of several wrong inputs is reported first.
  if (!c.focus.isEmpty()) {
    EXPECT_EQ(s.focused(), c.focus);
  }
  // What was typed stays; an empty input may have become "0" or "1" (tested on its own below).
  for (const auto& [name, text] : c.typed)
    if (name.startsWith("edit") && !text.isEmpty()) { EXPECT_EQ(s.text(name), text) << name.toStdString(); }
}

// The date check goes by shape: "abcd-ef-gh" passes with its ten characters and two dashes, while
// "2024-3-05" and "20240305" are refused, and an empty date is allowed. For the wage month an
// empty entry is reported before a wrong one, and the number must be whole, so "1.5" is refused.
// Months 13 and 0 are handed on as typed, so the opener must not count on a range of 1 to 12.
TEST(DialogKinds, DatesAndPeriodsAreCheckedAsTabled) {
  const QString format = "日期的格式应为'xxxx-xx-xx',例如：'2001-01-01'。";
  const std::vector<Confirmation> cases = {
      {"往来期限", {"2001-01-01", ""}, {}, "", "", {"2001-01-01", "", "false"}},
      {"往来期限", {}, {{"edit1", "2001-1-1"}}, format, "edit1"},
      {"往来期限", {}, {{"edit1", ""}, {"edit2", "2001/01/01"}}, format, "edit2"},
      {"往来期限", {}, {{"edit1", "abcd-ef-gh"}, {"checkbox1", "true"}}, "", "", {"abcd-ef-gh", "", "true"}},
      {"单据应收期限", {"2024-03-05"}, {{"checkbox1", "true"}}, "", "", {"2024-03-05", "true"}},
      {"单据应收期限", {}, {{"edit1", "2024-3-05"}}, format, "edit1"},
      {"单据应付期限", {}, {{"edit1", "20240305"}}, format, "edit1"},
      {"单据应付期限", {""}, {}, "", "", {"", "false"}},
      {"工资录入", {"2024", "13"}, {}, "", "", {"2024", "13"}},
      {"工资录入", {"2024", "0"}, {}, "", "", {"2024", "0"}},
      {"工资录入", {"", "3"}, {}, "请输入年份。"},
      {"工资录入", {"2024", ""}, {}, "请输入月份。"},
      {"工资录入", {"2024", "1.5"}, {}, "请输入数字。"},
      {"工资录入", {"+-2024", "1"}, {}, "请输入数字。"},
      {"工资录入", {" ", "1"}, {}, "请输入数字。"},  // blanks are an entry, but no number
  };
  for (const Confirmation& c : cases) run(c);
}

// Each range comes back as its start in quarter units and the number of steps to its end, followed
// by the two step texts. From 1.00 to 3.00 in steps of 0.50 the units are 4 and 12 and a step is 2
// units, which gives "4" and (12 - 4) / 2 = "4".
TEST(DialogKinds, PowerRangesCountQuarterStepsWhateverTheSign) {
  struct Case {
    // e1 and e2 bound the sphere, e3 and e4 the cylinder; step1 belongs to the first pair and
    // step2 to the second.
    QString e1, e2, e3, e4, step1, step2;
    QString message;
    QString focus{};
    QStringList results{};
  };
  // Each end is cut to whole quarters before the subtraction: 1.10 becomes 4 units and 2.00
  // becomes 8, so the count is 4, whereas 0.90 / 0.25 would be cut to 3. Signs are dropped first,
  // so -1.00 to -3.00 gives 4 and 8 just as 1.00 to -3.00 does, and 2.00 to -1.00 is refused
  // because 2 exceeds 1. Equal ends are accepted with a count of 0.
  const std::vector<Case> cases = {
      {"0.00", "6.00", "0.00", "0.00", "0.25", "0.25", "", "", {"0", "24", "0", "0", "0.25", "0.25"}},
      {"1.10", "2.00", "0.00", "2.00", "0.25", "0.50", "", "", {"4", "4", "0", "4", "0.25", "0.50"}},
      {"0.00", "6.10", "0.00", "0.00", "0.50", "0.25", "", "", {"0", "12", "0", "0", "0.50", "0.25"}},
      {"1.00", "3.00", "0.00", "0.00", "0.50", "0.25", "", "", {"4", "4", "0", "0", "0.50", "0.25"}},
      {"-1.00", "-3.00", "-0.50", "-2.00", "0.25", "0.25", "", "", {"4", "8", "2", "6", "0.25", "0.25"}},
      {"1.00", "-3.00", "0.00", "0.00", "0.25", "0.25", "", "", {"4", "8", "0", "0", "0.25", "0.25"}},
      {"6.00", "6.00", "0.00", "0.00", "3.00", "0.25", "", "", {"24", "0", "0", "0", "3.00", "0.25"}},
      {"1.00", "1.10", "0.00", "0.00", "0.25", "0.25", "", "", {"4", "0", "0", "0", "0.25", "0.25"}},
      {"4.00", "3.00", "0.00", "0.00", "0.25", "0.25", "起始度数不能大于终止度数。"},
      {"0.00", "1.00", "2.00", "-1.00", "0.25", "0.25", "起始度数不能大于终止度数。"},
      {"abc", "6.00", "0.00", "0.00", "0.25", "0.25", "屈光度输入不正确。"},
      {"+-1", "6.00", "0.00", "0.00", "0.25", "0.25", "屈光度输入不正确。"},
      {"0.00", "6.00", "0.00", "1,5", "0.25", "0.25", "散光度输入不正确。"},
      {"", "6.00", "0.00", "0.00", "0.25", "0.25", "请输入起始屈光度。", "edit1"},
      {"0.00", "", "0.00", "0.00", "0.25", "0.25", "请输入终止屈光度。", "edit2"},
      {"0.00", "6.00", "", "0.00", "0.25", "0.25", "请输入起始散光度。", "edit3"},
      {"0.00", "6.00", "0.00", "", "0.25", "0.25", "请输入终止散光度。", "edit4"},
  };
  // The starts go in as inputs and the ends are typed over their defaults, because the opener
  // supplies only the starts. run() puts the focus on combobox1 before OK, so a refusal that names
  // edit1 has to move it there.
  for (const Case& c : cases)
    run({"度数范围录入", {c.e1, c.e3},
         {{"edit2", c.e2}, {"edit4", c.e4}, {"combobox1", c.step1}, {"combobox2", c.step2}},
         c.message, c.focus, c.results, true});
  // The edits start from the opener's sphere and cylinder and the usual ends.
  Shown s("度数范围录入", {"1.25", "0.50"});
  // The second input belongs to edit3, the start of the cylinder, and not to edit2: the ends are
  // filled with 6.00 and 0.00 whatever the opener passes.
  EXPECT_EQ(QStringList({s.text("edit1"), s.text("edit2"), s.text("edit3"), s.text("edit4"), s.text("combobox1")}),
            QStringList({"1.25", "6.00", "0.50", "0.00", "0.25"}));
  // Since this list cannot be typed into, a step is one of the offered texts and needs no message
  // of its own. The smallest is one quarter, so no step is zero. The texts matter to the letter,
  // as they are handed back unchanged and set() looks them up exactly.
  auto* steps = qobject_cast<QComboBox*>(s.d.control("combobox2"));
  EXPECT_FALSE(steps->isEditable());
  QStringList offered;
  for (int i = 0; i < steps->count(); ++i) offered << steps->itemText(i);
  EXPECT_EQ(offered, QStringList({"0.25", "0.50", "0.75", "1.00", "1.25", "1.50", "1.75", "2.00", "2.25", "2.50", "2.75", "3.00"}));
  keepPicture(s.d, "power-range");
}

// Covers the kinds whose edits hold amounts, prices, discounts and limits. They share the refusal
// of text that is no number, including "+-1", "1e" and "0,9", while signs and exponents such as
// "-1.5e2" are accepted and returned as typed. How each treats an empty edit differs, and that is
// what most of the cases pin down.
TEST(DialogKinds, NumbersAreCheckedAsTabled) {
  const QStringList none6 = {"", "", "", "", "", ""};
  std::vector<std::pair<QString, QString>> emptied6, emptied8;
  // Puts edit1 to edit6 into the first list and edit7 and edit8 into the second; the conditional
  // picks the vector itself, so push_back() changes the right one.
  for (int i = 1; i <= 8; ++i) (i <= 6 ? emptied6 : emptied8).push_back({QString("edit%1").arg(i), ""});
  // Places the first six in front of the last two, so emptied8 runs from edit1 to edit8. emptied6
  // is copied and stays usable for the kinds with six edits.
  emptied8.insert(emptied8.begin(), emptied6.begin(), emptied6.end());
  // Takes the list by value and returns the altered copy, so the shared lists stay blank and calls
  // can be nested to spoil two edits at once. A name that is not in the list changes nothing.
  auto with = [](std::vector<std::pair<QString, QString>> v, const QString& name, const QString& text) {
    for (auto& p : v)
      if (p.first == name) p.second = text;
    return v;
  };
  // Empty edits become "0" for prices and retail discounts, "1" for 修改商品折扣, and stay empty in
  // 商品批量修改. With four inputs 0.9, 0.8, 0.7 and 0.6, 修改商品折扣 fills its last two edits with the
  // second and third, 0.8 and 0.7. 成本单价 treats the text "0" as missing but accepts "0.00". 期初库存商品
  // asks for an amount instead of a price when its third input is "true" or "1". 期初应收应付款 goes by
  // value, so "0.00" beside "-20" passes but 10 beside 5 does not.
  const std::vector<Confirmation> cases = {
      {"镜片数量价格录入", {}, {}, "", "", {"", ""}},
      {"镜片数量价格录入", {}, {{"edit1", "2"}, {"edit2", "x"}}, "请输入数字。"},
      {"镜片数量价格录入", {}, {{"edit1", "+-1"}}, "请输入数字。"},
      {"镜片数量价格录入", {}, {{"edit1", "2"}, {"edit2", "-1.5e2"}}, "", "", {"2", "-1.5e2"}},
      {"成本单价", {"0", "镜架"}, {}, "请输入成本单价"},
      {"成本单价", {"", "镜架"}, {}, "请输入成本单价"},
      {"成本单价", {"abc", "镜架"}, {}, "请输入数字。"},
      {"成本单价", {"0.00", "镜架"}, {}, "", "", {"0.00"}},
      {"成本单价", {"0.0", "镜架"}, {}, "", "", {"0.0"}},
      {"盘点数量", {""}, {}, "请输入盘点数量"},
      {"盘点数量", {"3箱"}, {}, "请输入数字。"},
      {"盘点数量", {"-2"}, {}, "", "", {"-2"}},
      {"期初库存商品", {"", "5", "false"}, {}, "请输入期初数量。"},
      {"期初库存商品", {"3", "", "false"}, {}, "请输入期初单价。"},
      {"期初库存商品", {"3", "5", "true"}, {}, "请输入期初金额。"},
      {"期初库存商品", {"3", "5", "false"}, {}, "", "", {"3", "5"}},
      {"期初库存商品", {"3", "", "true"}, {{"edit2", "x"}}, "请输入数字。"},
      {"期初库存商品", {"3", "", "1"}, {{"edit2", "15"}}, "", "", {"3", "15"}},
      {"修改商品价格", none6, emptied6, "", "", {"0", "0", "0", "0", "0", "0"}},
      {"修改商品价格", {"1", "2", "3", "4", "5", "6"}, with(emptied6, "edit4", "四"), "请输入数字。"},
      {"修改商品价格", {"1", "-2", "3", "4", "5", "6"}, {}, "", "", {"1", "-2", "3", "4", "5", "6"}},
      {"修改零售折扣", {}, emptied8, "", "", {"0", "0", "0", "0", "0", "0", "0", "0"}},
      {"修改零售折扣", {}, with(with(emptied8, "edit3", "x"), "edit6", "y"), "请输入数字。", "edit3"},
      {"修改零售折扣", {}, with(emptied8, "edit8", "0,9"), "请输入数字。", "edit8"},
      {"修改商品折扣", {}, emptied6, "", "", {"1", "1", "1", "1", "1", "1"}},
      {"修改商品折扣", {"1", "1", "1", "1", "1"}, {}, "", "", {"1", "1", "1", "1", "1", "1"}},
      {"修改商品折扣", {"0.9", "0.8", "0.7", "0.6"}, {}, "", "", {"0.9", "0.8", "0.7", "0.6", "0.8", "0.7"}},
      {"修改商品折扣", {}, with(emptied6, "edit2", "八折"), "请输入数字。"},
      {"其它科目期初", {""}, {}, "请输入期初金额"},
      {"其它科目期初", {"1e"}, {}, "请输入数字。"},
      {"其它科目期初", {"1200.50"}, {}, "", "", {"1200.50"}},
      {"设置库存上下限", {"", "1"}, {}, "请输入库存上限"},
      {"设置库存上下限", {"10", ""}, {}, "请输入库存下限"},
      {"设置库存上下限", {"10", "a"}, {}, "请输入数字。"},
      {"设置库存上下限", {"1", "10"}, {}, "", "", {"1", "10"}},  // no order is enforced
      {"设置单个仓库上下限", {"10", "2"}, {}, "请选择仓库"},
      {"设置单个仓库上下限", {"", "2"}, {{"edit1", "总店"}}, "请输入库存上限"},
      {"设置单个仓库上下限", {"10", ""}, {{"edit1", "总店"}}, "请输入库存下限"},
      {"设置单个仓库上下限", {"10", "x"}, {{"edit1", "总店"}}, "请输入数字。"},
      {"设置单个仓库上下限", {"10", "2"}, {{"edit1", "总店"}}, "", "", {"总店", "10", "2"}},
      {"往来限额", {"", "0"}, {}, "请输入应收上限"},
      {"往来限额", {"0", ""}, {}, "请输入应付上限"},
      {"往来限额", {"五千", "0"}, {}, "请输入数字。"},
      {"往来限额", {"5000", "0"}, {{"checkbox1", "true"}}, "", "", {"5000", "0", "true"}},
      {"往来限额", {"5000", "100"}, {}, "", "", {"5000", "100", "false"}},
      {"积分率设置", {}, {}, "请输入数字。"},
      {"积分率设置", {}, {{"edit1", "2.5"}}, "", "", {"2.5"}, true},
      {"商品批量修改", {}, {}, "", "", {"", "", "", "", ""}, true},
      {"商品批量修改", {}, {{"edit1", "x"}}, "提成比例请输入数字。"},
      {"商品批量修改", {}, {{"edit2", "x"}}, "提成金额请输入数字。"},
      {"商品批量修改", {}, {{"edit3", "x"}}, "几分比例请输入数字。"},
      {"商品批量修改", {}, {{"edit1", "0.05"}, {"edit4", "副"}, {"edit5", "/镜架"}}, "", "", {"0.05", "", "", "副", "/镜架"}, true},
      {"期初应收应付款", {"100", "50"}, {}, "应收款和应付款不能同时为非零值。"},
      {"期初应收应付款", {"10", "5"}, {}, "应收款和应付款不能同时为非零值。"},
      {"期初应收应付款", {"100", ""}, {}, "", "", {"100", "0"}},
      {"期初应收应付款", {"", "50"}, {}, "", "", {"0", "50"}},
      {"期初应收应付款", {"0", "abc"}, {}, "请输入数字。"},
      {"期初应收应付款", {"0.00", "-20"}, {}, "", "", {"0.00", "-20"}},
      {"期初客户消费金额", {"", ""}, {}, "", "", {"0", "0"}},
      {"期初客户消费金额", {"300", "x"}, {}, "请输入数字。"},
  };
  for (const Confirmation& c : cases) run(c);
}

// The blanks are filled in before the numbers are checked, and for all edits: edit6 shows "0"
// although edit3, which comes before it, caused the refusal. The wrong text itself stays for the
// user to correct.
TEST(DialogKinds, EmptyInputsThatBecomeZeroKeepThatTextAfterARefusal) {
  ui::ScriptedMessages messages;
  Shown s("修改商品价格", {"", "", "x", "", "", ""});
  s.ok();
  EXPECT_EQ(messages.texts(), QStringList({"请输入数字。"}));
  EXPECT_EQ(QStringList({s.text("edit1"), s.text("edit3"), s.text("edit6")}), QStringList({"0", "x", "0"}));
}

// Enter walks the inputs in order and runs OK in the last; "OK" ends a chain.
TEST(DialogKinds, EnterMovesOnAndRunsOkInTheLastInput) {
  struct Case {
    QString kind;
    QStringList inputs;
    // The first name gets the focus and each later one is where the next Enter must lead. A name
    // that follows itself means that Enter changes nothing.
    QStringList chain;
  };
  // 设置单个仓库上下限 has two chains because Enter in its store edit runs OK at once instead of moving to
  // the limits. The inputs are chosen so that OK accepts them, as a refusal would leave the dialog
  // open at the end of the chain.
  const std::vector<Case> cases = {
      {"工资录入", {"2024", "3"}, {"edit1", "edit2", "OK"}},
      {"镜片数量价格录入", {}, {"edit1", "edit2", "OK"}},
      {"度数范围录入", {"0.00", "0.00"}, {"edit1", "edit2", "edit3", "edit4", "combobox1", "combobox2", "OK"}},
      {"成本单价", {"5", "镜架"}, {"edit1", "OK"}},
      {"修改零售折扣", {}, {"edit1", "edit2", "edit3", "edit4", "edit5", "edit6", "edit7", "edit8", "OK"}},
      {"修改商品折扣", {}, {"edit1", "edit2", "edit3", "edit4", "edit5", "edit6", "OK"}},
      {"设置单个仓库上下限", {"1", "2"}, {"edit1", "OK"}},
      {"设置单个仓库上下限", {"1", "2"}, {"edit2", "edit3", "OK"}},
      {"往来限额", {"0", "0"}, {"edit1", "edit2", "OK"}},
      {"商品批量修改", {}, {"edit1", "edit2", "edit3", "edit4", "edit5", "OK"}},
      {"期初应收应付款", {}, {"edit1", "edit2", "OK"}},
      {"往来期限", {}, {"edit1", "edit1"}},  // no input reacts to Enter
      {"单据应收期限", {}, {"edit1", "edit1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.kind + " " + c.chain.join(">")).toStdString());
    ui::ScriptedMessages messages;
    Shown s(c.kind, c.inputs);
    // The inputs of this kind fill just the two limits, and OK refuses with 请选择仓库 while the store
    // is empty.
    if (c.kind == "设置单个仓库上下限") s.set("edit1", "总店");
    s.d.control(c.chain.first())->setFocus();
    // Sends the key to whatever has the focus now, so a wrong move also upsets the following
    // links. Starts at 1 because the first link is the starting point.
    for (int i = 1; i < c.chain.size(); ++i) {
      QTest::keyClick(s.d.focusWidget(), Qt::Key_Return);
      if (c.chain[i] == "OK") {
        // A closed dialog alone could also mean cancelled; the results show that it was OK that
        // ran.
        EXPECT_FALSE(s.d.isVisible());
        EXPECT_FALSE(s.d.Results.isEmpty());
      } else {
        EXPECT_TRUE(s.d.isVisible());
        EXPECT_EQ(s.focused(), c.chain[i]);
      }
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" ").toStdString();
  }
}

// Picks the dates through the buttons' setDate(), without opening a calendar. Each button serves
// the edit it stands beside, DateTimePicker3 writing to edit2 and DateTimePicker2 to edit1. Month
// and day are padded to two digits, 2001-02-03, which is the shape that OK demands.
TEST(DialogKinds, DateButtonsWriteTheirDateIntoTheirEditAndFocusIt) {
  Shown s("往来期限", {"", ""});
  // Starts in the edit that the first pick does not belong to, so that the move of the focus to
  // edit2 can be seen.
  s.d.control("edit1")->setFocus();
  s.d.findChild<client::DateButton*>("DateTimePicker3")->setDate(QDate(2001, 2, 3));
  EXPECT_EQ(s.text("edit2"), "2001-02-03");
  EXPECT_EQ(s.focused(), "edit2");
  s.d.findChild<client::DateButton*>("DateTimePicker2")->setDate(QDate(2024, 12, 31));
  EXPECT_EQ(s.text("edit1"), "2024-12-31");
  EXPECT_EQ(s.focused(), "edit1");
  s.ok();
  EXPECT_EQ(s.d.Results, QStringList({"2024-12-31", "2001-02-03", "false"}));
}

// Writes a full date into every date edit that dateEdits() finds in a kind and asks whether it can
// be read without scrolling. Narrowing an edit or changing the font can break this without any
// other test noticing.
TEST(DialogKinds, EveryDateEditShowsAWholeDate) {
  int seen = 0;
  for (const KindCase& c : everyKind()) {
    Shown s(c.kind, {"1", "2", "false"});
    for (QLineEdit* e : dateEdits(&s.d)) {
      e->setText("2024-12-31");
      EXPECT_TRUE(showsWholeText(e)) << c.kind.toStdString() << " " << e->objectName().toStdString() << " " << e->width();
      ++seen;
    }
  }
  // Guards against a search that finds no edits, in which case the loop above would pass without
  // having checked anything.
  EXPECT_GE(seen, 4);
}

// Shows that inputs are not simply copied to the edits in order: some become part of a label, some
// are dropped and some skip an edit.
TEST(DialogKinds, InputsFillTheEditsAndLabelsAsTabled) {
  Shown cost("成本单价", {"12.5", "金属镜架"});
  auto* costEdit = cost.edit("edit1");
  EXPECT_EQ(costEdit->text(), "12.5");
  EXPECT_EQ(costEdit->width(), 70);
  QStringList labels;
  for (const QLabel* l : cost.d.findChildren<QLabel*>()) labels << l->text();
  // The second input of 成本单价 is no edit text but the goods name that starts the label.
  EXPECT_TRUE(labels.contains("金属镜架的成本单价"));

  // With "true" as the third input the second edit asks for an amount, so the price 5 passed by
  // the opener must not appear in it.
  Shown byAmount("期初库存商品", {"3", "5", "true"});
  EXPECT_EQ(byAmount.text("edit2"), "");
  // The two inputs are the starts of two ranges and go to edit1 and edit3, leaving the ends empty.
  // The edits are read-only, so the user fills them through the picker buttons and not by typing.
  Shown range("型号颜色范围录入", {"AA1001", "红"});
  for (const QString n : {"edit1", "edit2", "edit3", "edit4"}) EXPECT_TRUE(range.edit(n)->isReadOnly()) << n.toStdString();
  EXPECT_EQ(QStringList({range.text("edit1"), range.text("edit2"), range.text("edit3"), range.text("edit4")}),
            QStringList({"AA1001", "", "红", ""}));
  // Each range edit has a picker button of its own tag.
  std::vector<int> tags;
  // Collected in the order of the dialog's children, so the comparison covers the order of the
  // buttons as well as their tags.
  for (const QToolButton* b : range.d.findChildren<QToolButton*>()) tags.push_back(b->property("tag").toInt());
  EXPECT_EQ(tags, (std::vector<int>{10, 11, 12, 13}));
}

// Places follow the layout rules; checked once per family of layouts with the pinned fonts.
int right(const QWidget* w) { return w->x() + w->width(); }
// Gives the first pixel below the widget, one more than QRect::bottom() would, just as right()
// does sideways. Gaps can then be added without correcting by 1.
int bottom(const QWidget* w) { return w->y() + w->height(); }
// Finds the label of an input by place, since labels are not looked up by name. It must share the
// parent, end at or before the input and sit 4 pixels lower than the input's top. Of several the
// one furthest right wins: for edit2 of 度数范围录入 that is 至 and not the label at the start of the
// row. Gives null when the row has none.
QLabel* labelBefore(TFdialog& d, const QWidget* input) {
  QLabel* best = nullptr;
  for (QLabel* l : d.findChildren<QLabel*>())
    if (l->parentWidget() == input->parentWidget() && right(l) <= input->x() && l->y() == input->y() + 4 &&
        (!best || l->x() > best->x()))
      best = l;
  return best;
}
// The window's outer size is the layout's, less the frame that Qt does not count.
void expectOuterWidth(TFdialog& d, int outer) { EXPECT_EQ(d.width(), outer - 6); }

// Label widths depend on the font, so most places are stated relative to a neighbour and not as
// fixed numbers. Controls are measured within their group box, which is why the right edge of the
// last one plus a margin is directly the width of the group.
TEST(DialogKinds, PlacesFollowTheLayoutRules) {
  // Without a substitute for this font the widths below would mean nothing, so the test stops
  // here.
  ASSERT_FALSE(common::substituteFontFamily("宋体").isEmpty());
  {  // rows with a gap
    Shown s("工资录入", {"2024", "3"});
    QWidget* e1 = s.d.control("edit1");
    QWidget* e2 = s.d.control("edit2");
    QLabel* l1 = labelBefore(s.d, e1);
    QLabel* l2 = labelBefore(s.d, e2);
    ASSERT_TRUE(l1 && l2);
    EXPECT_EQ(QPoint(l1->x(), l1->y()), QPoint(10, 30));
    EXPECT_EQ(e1->x(), right(l1) + 3);
    EXPECT_EQ(l2->y(), bottom(e1) + 15);
    auto* group = s.d.findChild<QGroupBox*>();
    EXPECT_EQ(group->geometry(), QRect(10, 10, right(e2) + 10, bottom(e2) + 10));
    // Ends in a client width of the group plus 21, as expectOuterWidth() takes off 6: 10 pixels
    // left of the group and 11 right of it. Other layouts add 25 and so leave 9 on the right.
    expectOuterWidth(s.d, group->width() + 27);
    auto* ok = button(s.d, "确定(&O)");
    auto* cancel = button(s.d, "取消(&C)");
    EXPECT_EQ(ok->geometry(), QRect(10, bottom(group) + 5, 65, 22));
    EXPECT_EQ(cancel->geometry(), QRect(right(ok) + 3, ok->y(), 65, 22));
  }
  {  // two items a row, rows 30 apart
    Shown s("度数范围录入", {"0.00", "0.00"});
    QWidget* e1 = s.d.control("edit1");
    QWidget* e2 = s.d.control("edit2");
    QWidget* e3 = s.d.control("edit3");
    QWidget* c1 = s.d.control("combobox1");
    QWidget* c2 = s.d.control("combobox2");
    // The label between the two ends of the range, found as the nearest one left of edit2.
    QLabel* to = labelBefore(s.d, e2);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->text(), "至");
    EXPECT_EQ(to->x(), right(e1) + 15);
    EXPECT_EQ(e2->x(), right(to) + 12);
    EXPECT_EQ(e3->y(), e1->y() + 30);
    EXPECT_EQ(c1->y(), e1->y() + 60);
    EXPECT_EQ(c2->width(), 50);
    auto* group = s.d.findChild<QGroupBox*>();
    // The list is the last and widest row here, so the group takes its size from it; its height is
    // counted from the top of the list and not from its bottom.
    EXPECT_EQ(group->size(), QSize(right(c2) + 15, c2->y() + 25));
    expectOuterWidth(s.d, group->width() + 25);
  }
  {  // the shorter labels of the third and fourth rows are followed by 9 pixels
    Shown s("修改商品价格");
    for (const QString n : {"edit3", "edit4"}) {
      QWidget* e = s.d.control(n);
      EXPECT_EQ(e->x(), right(labelBefore(s.d, e)) + 9) << n.toStdString();
      // The wider gap is there to make up for the shorter label. Because that label's width comes
      // from the font, the edits may miss each other by one pixel.
      EXPECT_LE(std::abs(e->x() - s.d.control("edit1")->x()), 1) << n.toStdString();
    }
    EXPECT_EQ(s.d.control("edit6")->width(), 138);
  }
  {  // date buttons, a bevel and the check box
    Shown s("往来期限");
    QWidget* d2 = s.d.control("DateTimePicker2");
    QWidget* d3 = s.d.control("DateTimePicker3");
    QWidget* e1 = s.d.control("edit1");
    EXPECT_EQ(d2->geometry(), QRect(right(e1), e1->y(), 22, 20));
    EXPECT_EQ(labelBefore(s.d, s.d.control("edit2"))->y(), d2->y() + 35);
    auto* bevel = s.d.findChild<QFrame*>(QString(), Qt::FindChildrenRecursively);
    QFrame* line = nullptr;
    // QLabel is a QFrame too, so the search returns the labels as well; the horizontal line shape
    // tells the bevel from them.
    for (QFrame* f : s.d.findChildren<QFrame*>())
      if (f->frameShape() == QFrame::HLine) line = f;
    ASSERT_NE(line, nullptr);
    (void)bevel;
    EXPECT_EQ(line->geometry(), QRect(10, d3->y() + 25, 203, 7));
    QWidget* box = s.d.control("checkbox1");
    EXPECT_EQ(box->y(), bottom(line) + 7);
    auto* group = s.d.findChild<QGroupBox*>();
    EXPECT_EQ(group->size(), QSize(right(box) + 10, bottom(box) + 5));
    expectOuterWidth(s.d, group->width() + 25);
  }
  {  // a picker row, the next row 11 under its button, and the widened group box
    Shown s("设置单个仓库上下限");
    QToolButton* pick = s.d.findChild<QToolButton*>();
    QWidget* e1 = s.d.control("edit1");
    EXPECT_EQ(pick->geometry(), QRect(right(e1) + 1, e1->y(), 30, 20));
    // The picker reaches as low as it is tall, 20 pixels, so the next row is measured from its
    // lower edge and not from the edit's.
    EXPECT_EQ(labelBefore(s.d, s.d.control("edit2"))->y(), bottom(pick) + 11);
    EXPECT_EQ(s.d.findChild<QGroupBox*>()->width(), right(s.d.control("edit3")) + 80);
  }
  {  // two radio groups side by side
    Shown s("客户销售排行");
    const auto boxes = s.d.findChildren<QGroupBox*>();
    // Has to hold before boxes[1] is used, hence the assertion that stops the test.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->geometry(), QRect(10, 10, 170, s.d.control("r3")->y() + 25));
    EXPECT_EQ(boxes[1]->geometry(), QRect(200, 10, 170, boxes[0]->height()));
    EXPECT_EQ(s.d.control("r1")->pos(), QPoint(10, 30));
    // Gives 397 outside and 391 inside: the second group ends at 200 + 170 = 370, which leaves 21
    // to its right.
    expectOuterWidth(s.d, 2 * 170 + 57);
    keepPicture(s.d, "customer-sales-rank");
  }
  {  // one group with a bevel and the check box
    Shown s("单据排序");
    auto* group = s.d.findChild<QGroupBox*>();
    QWidget* r4 = s.d.control("r4");
    QFrame* line = nullptr;
    for (QFrame* f : s.d.findChildren<QFrame*>())
      if (f->frameShape() == QFrame::HLine) line = f;
    ASSERT_NE(line, nullptr);
    // Runs from 1 to 269 in a group 270 wide, leaving one pixel on either side for the group's
    // frame.
    EXPECT_EQ(line->geometry(), QRect(1, bottom(r4) + 5, 268, 7));
    EXPECT_EQ(r4->width(), 200);
    QWidget* box = s.d.control("checkbox1");
    EXPECT_EQ(box->y(), bottom(line) + 7);
    EXPECT_EQ(group->size(), QSize(270, bottom(box) + 5));
    expectOuterWidth(s.d, 270 + 25);
  }
  {
    // Takes a picture for looking at and checks nothing; without the picture folder it just opens
    // the dialog.
    Shown s("修改零售折扣");
    keepPicture(s.d, "retail-discounts");
  }
}


// Every filled field of a search gives one condition, in the kind's order; typed text stays one literal.
TEST(DialogKinds, SearchesGiveOneConditionPerFilledFieldInTheirOrder) {
  // The order of this list is the order in which the conditions must come back, so edit4 stands
  // last although edit5 comes earlier. The lower bounds also require a non-empty column and the
  // upper bounds do not. The spelling search looks for the text in capitals and in small letters.
  const std::vector<std::pair<QString, QString>> goods = {
      {"edit1", "goods.number like '%v%'"},  {"edit2", "(goods.spelling like '%V%' or goods.spelling like '%v%')"}, {"edit3", "goods.name like '%v%'"},
      {"edit5", "goods.ghs like '%v%'"},     {"edit6", "goods.pm like '%v%'"},       {"edit7", "goods.xh like '%v%'"},
      {"edit8", "goods.color like '%v%'"},   {"edit9", "goods.mcqk like '%v%'"},     {"edit10", "goods.zsl like '%v%'"},
      {"edit11", "goods.jplx like '%v%'"},   {"edit12", "goods.hsl like '%v%'"},     {"edit13", "goods.hd like '%v%'"},
      {"edit14", "(goods.qgd<>'' and CAST(goods.qgd AS REAL)>=2.5)"}, {"edit15", "CAST(goods.qgd AS REAL)<=2.5"},
      {"edit16", "(goods.sgd<>'' and CAST(goods.sgd AS REAL)>=2.5)"}, {"edit17", "CAST(goods.sgd AS REAL)<=2.5"},
      {"edit18", "goods.qgd like '%v%'"},    {"edit19", "goods.sgd like '%v%'"},     {"edit4", "goods.class like '%v%'"},
  };
  // Here the spelling condition of edit9 comes last. The two dates are compared as quoted text and
  // take even "v", whereas the points in edit6 and edit7 are numbers and stand without quotes.
  const std::vector<std::pair<QString, QString>> customers = {
      {"edit1", "number like '%v%'"},  {"edit2", "name like '%v%'"},     {"edit3", "class like '%v%'"},
      {"edit4", "pjrq>='v'"},          {"edit5", "pjrq<='v'"},           {"edit6", "jf>=2.5"},
      {"edit7", "jf<=2.5"},            {"edit8", "hykh like '%v%'"},     {"edit10", "lxphone like '%v%'"},
      {"edit11", "bp like '%v%'"},     {"edit9", "(spelling like '%V%' or spelling like '%v%')"},
  };
  const std::map<QString, std::vector<std::pair<QString, QString>>> kinds = {
      {"商品查询", goods},
      {"客商查询", customers},
      {"订单查询", {{"edit1", "maincheck.number like '%v%'"}, {"edit2", "customer.name like '%v%'"}}},
      {"科目查询", {{"edit1", "number like '%v%'"}, {"edit2", "name like '%v%'"}, {"edit3", "class like '%v%'"}}},
      {"员工查询", {{"edit1", "number like '%v%'"}, {"edit2", "name like '%v%'"}, {"edit3", "class like '%v%'"}}},
      {"短信查询", {{"edit1", "number like '%v%'"}, {"edit2", "content like '%v%'"}, {"edit3", "class like '%v%'"}}},
  };
  // Number fields are recognised by the 2.5 in their expected condition and get "2.50" typed,
  // which shows that the condition is built from the number and not from the text.
  const auto typedFor = [](const QString& condition) { return condition.contains("2.5") ? QString("2.50") : QString("v"); };
  for (const auto& [kind, fields] : kinds) {
    // Each field alone.
    for (const auto& [control, condition] : fields)
      run({kind, {}, {{control, typedFor(condition)}}, "", "", {condition}, true});
    // All fields: the conditions come in the kind's order, whatever the order of the fields on screen.
    std::vector<std::pair<QString, QString>> all;
    QStringList expected;
    for (const auto& [control, condition] : fields) {
      all.push_back({control, typedFor(condition)});
      expected << condition;
    }
    // Fills the controls from last to first, so the expected order cannot come from the order of
    // typing.
    std::reverse(all.begin(), all.end());
    run({kind, {}, all, "", "", expected, true});
    // Nothing filled: no condition, and still confirmed.
    run({kind, {}, {}, "", "", {}, true});
  }
}

// A quote in the typed text is doubled before it goes between the quotes of the condition: O'Neil
// gives name like '%O''Neil%'. Brackets, semicolons and dashes need no change there, and % and _
// keep their meaning as wildcards. In the spelling search the case is changed on both sides, zS'
// giving ZS'' and zs'', and characters without case stay as they are.
TEST(DialogKinds, TypedTextStaysInsideItsLiteral) {
  const std::vector<Confirmation> cases = {
      {"客商查询", {}, {{"edit2", "O'Neil"}}, "", "", {"name like '%O''Neil%'"}, true},
      {"订单查询", {}, {{"edit1", "' or 1=1 --"}}, "", "", {"maincheck.number like '%'' or 1=1 --%'"}, true},
      {"商品查询", {}, {{"edit3", "');"}}, "", "", {"goods.name like '%'');%'"}, true},
      {"科目查询", {}, {{"edit3", ")"}}, "", "", {"class like '%)%'"}, true},
      {"客商查询", {}, {{"edit4", "2024-01-01' or '1'='1"}}, "", "", {"pjrq>='2024-01-01'' or ''1''=''1'"}, true},
      {"客商查询", {}, {{"edit9", "zS'"}}, "", "", {"(spelling like '%ZS''%' or spelling like '%zs''%')"}, true},
      {"客商查询", {}, {{"edit9", "z三"}}, "", "", {"(spelling like '%Z三%' or spelling like '%z三%')"}, true},
      {"刷卡", {}, {{"edit1", "8'8"}}, "", "", {"hykh='8''8'"}, true},
      {"期初条码扫描", {}, {{"edit1", "69'01"}}, "", "", {"goods.number='69''01'"}, true},
      // Wildcards are the user's own, to narrow his list.
      {"商品查询", {}, {{"edit1", "A_1%"}}, "", "", {"goods.number like '%A_1%%'"}, true},
  };
  for (const Confirmation& c : cases) run(c);
}

// These bounds stand in the condition without quotes, so text that is no number must be refused
// and not passed on. The accepted ones are written out anew: "1e3" becomes 1000, "0.00" becomes 0
// and "10.00" becomes 10. One wrong bound refuses the whole search, even when the other, like
// 2.00, is good.
TEST(DialogKinds, NumberBoundsAreNumbersOrRefused) {
  const std::vector<Confirmation> cases = {
      {"客商查询", {}, {{"edit6", "100"}}, "", "", {"jf>=100"}, true},
      {"客商查询", {}, {{"edit6", "100"}, {"edit7", "1e3"}}, "", "", {"jf>=100", "jf<=1000"}, true},
      {"客商查询", {}, {{"edit6", "abc"}}, "请输入数字。"},
      {"客商查询", {}, {{"edit7", "1;drop table customer"}}, "请输入数字。"},
      {"商品查询", {}, {{"edit14", "0.00"}}, "", "", {"(goods.qgd<>'' and CAST(goods.qgd AS REAL)>=0)"}, true},
      {"商品查询", {}, {{"edit15", "10.00"}, {"edit17", "-1.25"}}, "", "",
       {"CAST(goods.qgd AS REAL)<=10", "CAST(goods.sgd AS REAL)<=-1.25"}, true},
      {"商品查询", {}, {{"edit14", "2.00"}, {"edit16", "x"}}, "请输入数字。"},
      {"商品查询", {}, {{"edit17", "1,5"}}, "请输入数字。"},
  };
  for (const Confirmation& c : cases) run(c);
}

// 条码盘点 hands back the bare number with Confirmed unset, even one that no goods have, and leaves
// the search to its opener. The other two give a finished condition and set Confirmed. The numbers
// are quoted as text, so 0001 keeps its zeros.
TEST(DialogKinds, OneNumberKindsRefuseAnEmptyNumber) {
  const std::vector<Confirmation> cases = {
      {"刷卡", {}, {}, "请输入会员卡号。"},
      {"刷卡", {}, {{"edit1", "0001"}}, "", "", {"hykh='0001'"}, true},
      {"条码盘点", {}, {}, "请输入商品编号"},
      {"条码盘点", {}, {{"edit1", "没有的编号"}}, "", "", {"没有的编号"}, false},
      {"期初条码扫描", {}, {}, "请输入商品编号。"},
      {"期初条码扫描", {}, {{"edit1", "6901"}}, "", "", {"goods.number='6901'"}, true},
  };
  for (const Confirmation& c : cases) run(c);
  // A card reader types the number and Enter.
  Shown s("刷卡");
  // Types into whatever has the focus after opening, so this also shows that the number edit is
  // ready without a click.
  QTest::keyClicks(s.d.focusWidget(), "778");
  QTest::keyClick(s.d.focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(s.d.isVisible());
  EXPECT_EQ(s.d.Results, QStringList({"hykh='778'"}));
}

// Line breaks in a message come back as "\r\n" although the memo holds "\n". Missing entries are
// reported from top to bottom, the phone number before the text. 用户密码 and 短信用户密码修改 accept empty
// passwords but no empty name, while 短信用户注册 demands both. For 数据库项目名称 the input 工资录入 exchanges the
// list and its preselected entry, 手填 becoming 应发项目.
TEST(DialogKinds, MessageAccountAndRemainingKindsAreCheckedAsTabled) {
  const std::vector<Confirmation> cases = {
      {"发送短信", {"", "你好"}, {}, "请输入接收人的手机号码。"},
      {"发送短信", {"13800000000", ""}, {}, "请输入短信内容。"},
      {"发送短信", {"13800000000,13900000000", "第一行"}, {{"memo2", "第一行\n第二行"}}, "", "",
       {"13800000000,13900000000", "第一行\r\n第二行"}},
      {"短信群发内容", {""}, {}, "请输入短信内容。"},
      {"短信群发内容", {"您好<xm>"}, {}, "", "", {"您好<xm>"}},
      {"短信用户注册", {"", "", ""}, {}, "请输入用户名称。"},
      {"短信用户注册", {"", "shop", ""}, {}, "请输入用户密码。"},
      {"短信用户注册", {"", "shop", "pw"}, {}, "", "", {"", "shop", "pw"}},
      {"短信用户密码修改", {""}, {}, "请输入用户名称。"},
      {"短信用户密码修改", {"shop"}, {}, "", "", {"shop", "", ""}},
      {"短信用户密码修改", {"shop"}, {{"MaskEdit1", "old"}, {"MaskEdit2", "new"}}, "", "", {"shop", "old", "new"}},
      {"眼镜状态", {}, {}, "请选择眼镜状态。"},
      {"眼镜状态", {}, {{"combobox1", "等待取镜"}}, "", "", {"等待取镜"}},
      {"修改单据", {}, {}, "", "", {"修改经手人"}},
      {"修改单据", {}, {{"r2", "true"}}, "", "", {"修改单据编号"}},
      {"修改单据", {}, {{"r3", "true"}}, "", "", {"修改眼镜状态"}},
      {"修改单据编号", {"XS-001", "摘要", ""}, {}, "", "", {"XS-001", "摘要", ""}},
      {"修改单据编号", {}, {}, "", "", {"", "", ""}},
      {"数据库项目名称", {}, {}, "请输入数据库项目名称。"},
      {"数据库项目名称", {}, {{"edit1", "瞳距"}}, "", "", {"瞳距", "手填"}},
      {"数据库项目名称", {}, {{"edit1", "瞳距"}, {"combobox1", "选择"}}, "", "", {"瞳距", "选择"}},
      {"数据库项目名称", {"工资录入"}, {{"edit1", "餐补"}}, "", "", {"餐补", "应发项目"}},
      {"数据库项目名称", {"工资录入"}, {{"edit1", "迟到"}, {"combobox1", "应扣项目"}}, "", "", {"迟到", "应扣项目"}},
      {"用户密码", {"", ""}, {}, "请输入用户名称。"},
      {"用户密码", {"张三", ""}, {}, "", "", {"张三", ""}},
      {"用户密码", {"张三", ""}, {{"edit1", "张三丰"}, {"edit2", "abc123"}}, "", "", {"张三丰", "abc123"}},
      {"用户密码", {"超级用户", ""}, {{"edit2", "s3cret"}}, "", "", {"超级用户", "s3cret"}},
      {"权限范围", {"总店", "批发", "/零售客户/会员"}, {}, "", "", {"总店", "批发", "/零售客户/会员"}},
      {"权限范围", {"", "", ""}, {}, "", "", {"", "", ""}},
      {"权限范围", {"A|B", "其它", ""}, {}, "", "", {"A|B", "", ""}},  // a scope not offered shows no selection
  };
  for (const Confirmation& c : cases) run(c);

  // The drop-down lists offer what the kind offers.
  const auto items = [](QWidget* w) {
    // For a control that is missing or no drop-down list the cast gives null and the loop never
    // runs. The empty list then fails the comparison instead of crashing the test.
    auto* box = qobject_cast<QComboBox*>(w);
    QStringList out;
    for (int i = 0; box && i < box->count(); ++i) out << box->itemText(i);
    return out;
  };
  Shown plain("数据库项目名称");
  EXPECT_EQ(items(plain.d.control("combobox1")), QStringList({"手填", "选择"}));
  Shown pay("数据库项目名称", {"工资录入"});
  EXPECT_EQ(items(pay.d.control("combobox1")), QStringList({"应发项目", "应扣项目"}));
  Shown states("眼镜状态");
  EXPECT_EQ(items(states.d.control("combobox1")), QStringList({"等待加工", "等待配送", "等待取镜", "已取镜"}));
  // Nothing is selected at first, which is what lets OK refuse with 请选择眼镜状态.
  EXPECT_EQ(qobject_cast<QComboBox*>(states.d.control("combobox1"))->currentIndex(), -1);
  Shown scope("权限范围", {"", "零售", ""});
  // Asks for "combobox1" while the control is named ComboBox1, so control() must find it without
  // regard to case. The blank first entry lets the user choose no scope, and it comes back as an
  // empty text.
  EXPECT_EQ(items(scope.d.control("combobox1")), QStringList({"", "零售", "批发"}));
  EXPECT_EQ(scope.text("ComboBox1"), "零售");
  EXPECT_EQ(scope.d.control("ComboBox1")->objectName(), "ComboBox1");
}

// The super user may change the password but not the name. Since a disabled edit cannot hold the
// focus, the dialog has to open in the password edit.
TEST(DialogKinds, PasswordsAreMaskedAndTheSuperUsersNameIsGreyed) {
  Shown super("用户密码", {"超级用户", ""});
  EXPECT_FALSE(super.d.control("edit1")->isEnabled());
  EXPECT_EQ(super.focused(), "edit2");
  Shown other("用户密码", {"张三", ""});
  EXPECT_TRUE(other.d.control("edit1")->isEnabled());
  for (const auto& [kind, names] : std::vector<std::pair<QString, QStringList>>{
           {"用户密码", {"edit2"}}, {"短信用户注册", {"MaskEdit1"}}, {"短信用户密码修改", {"MaskEdit1", "MaskEdit2"}}}) {
    Shown s(kind, {"a", "b", "c"});
    for (const QString& n : names) EXPECT_EQ(s.edit(n)->echoMode(), QLineEdit::Password) << kind.toStdString() << n.toStdString();
    // Shows that the name beside the passwords stays readable, so masking is set per edit and not
    // for the whole dialog.
    EXPECT_EQ(s.edit("edit1")->echoMode(), QLineEdit::Normal);
  }
}

// The count covers the characters of the tags but not the breaks between lines: 2 for 您好 and 4 for
// each of two <xm> tags make 10, with two line breaks left out.
TEST(DialogKinds, MessageButtonsAppendLinesAndTheCountLeavesLineBreaksOut) {
  Shown s("短信群发内容", {"您好"});
  ASSERT_NE(button(s.d, "插入姓名标记(&B)"), nullptr);
  EXPECT_EQ(s.text("dxzs"), "当前短信的字数是：2");
  button(s.d, "插入姓名标记(&B)")->click();
  button(s.d, "插入姓名标记(&B)")->click();
  EXPECT_EQ(s.text("memo2"), "您好\n<xm>\n<xm>");
  EXPECT_EQ(s.text("dxzs"), "当前短信的字数是：10");
  // 62 Chinese characters count 62; line breaks typed in the memo do not count, nor does Enter run OK.
  const QString text = QString(62, QChar(0x6D4B));
  // Removes the tags from above, so that the count starts from nothing.
  s.set("memo2", QString());
  auto* memo = qobject_cast<QPlainTextEdit*>(s.d.control("memo2"));
  memo->setFocus();
  memo->insertPlainText(text.left(30));
  QTest::keyClick(memo, Qt::Key_Return);
  memo->insertPlainText(text.mid(30));
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_TRUE(s.d.isVisible());
  EXPECT_EQ(s.text("dxzs"), "当前短信的字数是：62");
  s.ok();
  ASSERT_EQ(s.d.Results.size(), 1);
  // Both breaks are handed back as "\r\n", also the one at the very end; the text is not trimmed.
  EXPECT_EQ(s.d.Results[0], text.left(30) + "\r\n" + text.mid(30) + "\r\n");
  // An empty memo takes the tag alone; 发送短信 has no name tag.
  Shown empty("短信群发内容", {""});
  EXPECT_EQ(empty.text("dxzs"), "当前短信的字数是：0");
  // The first tag in an empty memo gets no line break before it, unlike the tags appended after
  // 您好.
  button(empty.d, "插入姓名标记(&B)")->click();
  EXPECT_EQ(empty.text("memo2"), "<xm>");
  // The opener's "\r\n" turns into a single "\n" in the memo, the reverse of what OK does. The
  // count is 3 + 3 = 6.
  Shown send("发送短信", {"138", "第一行\r\n第二行"});
  EXPECT_EQ(send.text("memo2"), "第一行\n第二行");
  EXPECT_EQ(send.text("dxzs"), "当前短信的字数是：6");
  EXPECT_EQ(button(send.d, "插入姓名标记(&B)"), nullptr);
  keepPicture(send.d, "send-message");
}

// Adds the layouts of the searches, messages and permissions to those checked above, along with
// the focus and the Enter key where they differ from the simple kinds.
TEST(DialogKinds, SearchAndMessagePlacesFollowTheirLayouts) {
  {
    Shown s("商品查询");
    QWidget* e1 = s.d.control("edit1");
    QWidget* e6 = s.d.control("edit6");
    EXPECT_EQ(labelBefore(s.d, e6)->x(), right(e1) + 30);
    // The range rows: 至 22 pixels on, the end 22 pixels after it, the second range 30 below the first.
    QWidget* e14 = s.d.control("edit14");
    QWidget* e15 = s.d.control("edit15");
    QLabel* to = labelBefore(s.d, e15);
    EXPECT_EQ(to->text(), "至");
    EXPECT_EQ(to->x(), right(e14) + 22);
    EXPECT_EQ(e15->x(), right(to) + 22);
    EXPECT_EQ(s.d.control("edit16")->y(), e14->y() + 30);
    // The pickers have no names to look for, so the one beside the goods class is found by its tag
    // 3. It is the lowest and outermost control and sets the size of the group.
    QToolButton* classPicker = nullptr;
    for (QToolButton* b : s.d.findChildren<QToolButton*>())
      if (b->property("tag").toInt() == 3) classPicker = b;
    ASSERT_NE(classPicker, nullptr);
    auto* group = s.d.findChild<QGroupBox*>();
    EXPECT_EQ(group->size(), QSize(right(classPicker) + 10, bottom(classPicker) + 15));
    expectOuterWidth(s.d, group->width() + 27);
    keepPicture(s.d, "goods-search");
  }
  {
    Shown s("客商查询");
    EXPECT_EQ(s.focused(), "edit11");
    QWidget* d5 = s.d.control("DateTimePicker5");
    EXPECT_EQ(d5->geometry(), QRect(right(s.d.control("edit5")), s.d.control("edit5")->y(), 22, 20));
    auto* group = s.d.findChild<QGroupBox*>();
    // The group reaches 160 pixels past the last date button because wider rows stand above it.
    EXPECT_EQ(group->size(), QSize(right(d5) + 160, bottom(d5) + 10));
    s.d.findChild<client::DateButton*>("DateTimePicker4")->setDate(QDate(2024, 1, 2));
    EXPECT_EQ(s.text("edit4"), "2024-01-02");
    // Enter runs OK in the first points edit and in the dates.
    QTest::keyClick(s.d.control("edit6"), Qt::Key_Return);
    EXPECT_FALSE(s.d.isVisible());
    // The points edit that received Enter is empty and adds no condition, so the date alone
    // remains.
    EXPECT_EQ(s.d.Results, QStringList({"pjrq>='2024-01-02'"}));
    // The dialog is closed by now, but grab() draws a hidden widget as well.
    keepPicture(s.d, "customer-search");
  }
  {
    Shown s("发送短信", {"", ""});
    auto* group = s.d.findChild<QGroupBox*>();
    EXPECT_EQ(group->width(), 500);
    EXPECT_EQ(group->height(), bottom(s.d.control("dxzs")) + 10);
    EXPECT_EQ(s.d.control("dxzs")->y(), bottom(s.d.control("memo2")) + 10);
    expectOuterWidth(s.d, 527);
    // Starts at the cancel button and moves along the row, so each further button is placed
    // against the one before it, 3 pixels to its right.
    QWidget* before = button(s.d, "取消(&C)");
    for (const auto& [caption, width] : {std::pair{"选择短信(&X)", 85}, std::pair{"插入签名(&I)", 85}}) {
      QPushButton* b = button(s.d, caption);
      ASSERT_NE(b, nullptr) << caption;
      EXPECT_EQ(b->geometry(), QRect(right(before) + 3, before->y(), width, 22));
      before = b;
    }
  }
  {
    Shown s("权限范围", {"", "", ""});
    EXPECT_EQ(s.d.findChild<QGroupBox*>()->width(), 427);
    QWidget* e2 = s.d.control("edit2");
    QToolButton* storePicker = s.d.findChild<QToolButton*>();
    // As in the other picker rows, the next row starts 11 pixels under the button and not under
    // the edit.
    EXPECT_EQ(labelBefore(s.d, e2)->y(), bottom(storePicker) + 11);
    // Every input runs OK on Enter.
    QTest::keyClick(s.d.control("edit1"), Qt::Key_Return);
    EXPECT_FALSE(s.d.isVisible());
  }
  {
    Shown s("修改单据");
    EXPECT_EQ(s.d.findChild<QGroupBox*>()->size(), QSize(300, s.d.control("r3")->y() + 25));
    EXPECT_EQ(s.d.control("r2")->width(), 270);
    expectOuterWidth(s.d, 325);
  }
  {
    Shown s("眼镜状态");
    // The one button to leave is 退出 here, which is why the cancelling test looks for both
    // captions.
    EXPECT_NE(button(s.d, "退出(&C)"), nullptr);
    EXPECT_EQ(button(s.d, "取消(&C)"), nullptr);
  }
}

}  // namespace
