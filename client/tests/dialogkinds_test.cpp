// The input dialog's table of kinds through the calling protocol: what each kind shows, how Enter
// walks it, what its confirmation refuses and what it hands back. Kinds that read the server are in
// dialogserver_test.cpp.
#include "wholetext.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>

namespace {

// Does nothing unless the environment names a directory for pictures, so ordinary runs write no
// files. The result of the save is ignored: a directory that does not exist costs the picture but
// does not fail the test.
void keepPicture(QWidget& w, const QString& name) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(name + ".png"));
}

// Matches the full caption, mnemonic included, so "确定(&O)" is found and "确定" is not. Returns null
// when no button matches; Shown::ok and most tests use the result without a check, so their
// captions must stay equal to the dialog's.
QPushButton* button(TFdialog& d, const QString& text) {
  for (QPushButton* b : d.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// A dialog of the kind, shown and active, as an opener shows it.
struct Shown {
  TFdialog d;
  // The kind and inputs are set before show(), because the controls are read straight after
  // construction. Inputs may be shorter than the number of edits, or left out. The window is made
  // active so that focus can be set and read as in use.
  Shown(const QString& kind, const QStringList& inputs = {}) {
    d.DialogKind = kind;
    d.Inputs = inputs;
    d.show();
    QApplication::setActiveWindow(&d);
  }
  QLineEdit* edit(const QString& name) { return qobject_cast<QLineEdit*>(d.control(name)); }
  // A control that is missing or of another type gives "<no edit1>" instead of a crash, so a
  // failed comparison names the control it wanted.
  QString text(const QString& name) {
    QWidget* w = d.control(name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return "<no " + name + ">";
  }
  // The meaning of the text depends on the control found. A check box is ticked by "true" and
  // cleared by anything else; a radio button is selected whatever the text. A combo box text that
  // is not on the list gives index -1, which clears the selection. A missing control fails the
  // test, but FAIL leaves just this function and the caller runs on.
  void set(const QString& name, const QString& text) {
    QWidget* w = d.control(name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(text);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->setCurrentIndex(c->findText(text));
    if (auto* b = qobject_cast<QCheckBox*>(w)) return b->setChecked(text == "true");
    if (auto* r = qobject_cast<QRadioButton*>(w)) return r->setChecked(true);
    FAIL() << "no control " << name.toStdString();
  }
  void ok() { button(d, "确定(&O)")->click(); }
  // Gives the object name, which the first test holds equal to the name passed to control(), so it
  // can be compared with table entries. Empty when nothing in the dialog has the focus.
  QString focused() { return d.focusWidget() ? d.focusWidget()->objectName() : QString(); }
};

// Every kind of the table with its window caption and the named controls it has.
struct KindCase {
  QString kind;
  QString caption;
  // For kinds with radio buttons the order matters: neighbours in the list that share a parent are
  // expected 20 pixels apart. A new button therefore goes where it stands on screen, as r6 and r7
  // stand between r3 and r4 in 商品销售排行.
  QStringList controls;
};
const std::vector<KindCase>& everyKind() {
  // Built on the first call and kept, so callers may hold the reference. A kind added here is
  // picked up by the test of controls and cancelling and by the test of date edits.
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
  };
  return cases;
}

TEST(DialogKinds, EveryKindShowsItsControlsInsideItsWindowAndCancellingLeavesNoResults) {
  for (const KindCase& c : everyKind()) {
    SCOPED_TRACE(c.kind.toStdString());
    // A new dialog is opened for each way of leaving, since each one closes it.
    for (int way = 0; way < 3; ++way) {  // 取消, Esc, the close box
      // One set of inputs serves all kinds. The texts are not meant to be valid for each, because
      // this test never presses OK.
      Shown s(c.kind, {"1", "2", "false"});
      EXPECT_EQ(s.d.windowTitle(), c.caption);
      QStringList names;
      for (const QString& n : c.controls) {
        QWidget* w = s.d.control(n);
        // An assertion, not an expectation, because the next line uses the pointer.
        ASSERT_NE(w, nullptr) << n.toStdString();
        EXPECT_EQ(w->objectName(), n);
        names << n;
      }
      // Radio buttons stand top-down in the order tabled, the groups side by side.
      if (c.controls.first() == "r1") {
        for (int i = 1; i < c.controls.size(); ++i) {
          QWidget* a = s.d.control(c.controls[i - 1]);
          QWidget* b = s.d.control(c.controls[i]);
          // Neighbours with different parents belong to different groups and are skipped, as is a
          // trailing checkbox1, whose place is checked in the layout test. The step is relative to
          // the button above, so one misplaced button is reported by its own name.
          if (a->parentWidget() == b->parentWidget() && c.controls[i].startsWith("r")) EXPECT_EQ(b->y(), a->y() + 20) << c.controls[i].toStdString();
        }
      }
      // Every control lies inside the window.
      const QRect client = s.d.rect();
      for (const QWidget* w : s.d.findChildren<QWidget*>()) {
        // Hidden widgets have no place to check, and popups owned by a control, such as a combo
        // box list, are windows of their own that may reach outside the dialog.
        if (!w->isVisibleTo(&s.d) || w->isWindow()) continue;
        // Children sit in group boxes with coordinates of their own, so the corner is mapped to
        // the dialog before the rectangles are compared.
        EXPECT_TRUE(client.contains(QRect(w->mapTo(&s.d, QPoint(0, 0)), w->size())))
            << w->metaObject()->className() << " " << w->objectName().toStdString();
      }
      ASSERT_NE(button(s.d, "确定(&O)"), nullptr);
      if (way == 0)
        button(s.d, "取消(&C)")->click();
      else if (way == 1)
        QTest::keyClick(s.d.focusWidget() ? s.d.focusWidget() : &s.d, Qt::Key_Escape);
      else
        s.d.close();
      EXPECT_FALSE(s.d.isVisible());
      // Empty Results are how a caller can tell a cancelled dialog from an accepted one; Confirmed
      // alone cannot, since many kinds leave it false after OK as well.
      EXPECT_TRUE(s.d.Results.isEmpty());
      EXPECT_FALSE(s.d.Confirmed);
    }
  }
}

TEST(DialogKinds, OkAtOnceGivesThePreselectedAnswersOfEverySortKind) {
  // The strings are what the dialog hands back, column names in some kinds and Chinese phrases in
  // others. They are compared exactly, and near twins differ on purpose: 从小到大排行 and 从小到大排序 are not
  // interchangeable.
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
    // Sort kinds leave Confirmed false even when accepted. The kinds expected to set it are
    // 度数范围录入, 积分率设置 and 商品批量修改.
    EXPECT_FALSE(s.d.Confirmed);
  }
}

TEST(DialogKinds, TheChosenButtonsGiveTheirAnswers) {
  struct Case {
    QString kind;
    QStringList choose;  // radio buttons to select, and "checkbox1" to tick
    QStringList results;
  };
  // One button per group gives one part of the answer: r1 with r4 in 客户销售排行 gives "xssl" and the
  // ascending phrase. A group left alone keeps its preselected answer. In 单据排序 the check box works
  // in reverse: unticked gives "true", ticked gives "false".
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
    // Must stop here if Enter closed the dialog, otherwise the OK below would act on a closed
    // window and hide the cause.
    ASSERT_TRUE(s.d.isVisible());
    s.ok();
    EXPECT_EQ(s.d.Results, c.results);
  }
}

// One press of OK after setting the controls: the messages shown, where the focus went, and either
// the results or, when refused, the typed values kept.
struct Confirmation {
  QString kind;
  // Handed over before the dialog is shown, while typed is written into the controls afterwards
  // and so replaces whatever the inputs put there.
  QStringList inputs;
  std::vector<std::pair<QString, QString>> typed;
  QString message;       // empty: accepted
  QString focus;         // refused: the control that has the focus; empty: not checked
  QStringList results;   // accepted
  bool confirmed = false;
};

// Plays one row of a table: opens the kind, types, presses OK once and checks either the accepted
// or the refused outcome. A row without a message must close the dialog; a row with one must leave
// it open with no results.
void run(const Confirmation& c) {
  SCOPED_TRACE(QString(c.kind + " [" + c.inputs.join(",") + "] " + c.message).toStdString());
  // Declared before the dialog so that it is in place for messages raised at any point and
  // outlives the dialog that raises them.
  ui::ScriptedMessages messages;
  Shown s(c.kind, c.inputs);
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
  // Exactly one message per press of OK: the checks stop at the first fault, even when a second
  // edit is wrong too.
  EXPECT_EQ(messages.texts(), QStringList({c.message}));
  for (const auto& shown : messages.shown()) EXPECT_EQ(shown.title, "提示");
  EXPECT_TRUE(s.d.isVisible());
  EXPECT_TRUE(s.d.Results.isEmpty());
  EXPECT_FALSE(s.d.Confirmed);
  if (!c.focus.isEmpty()) {
    EXPECT_EQ(s.focused(), c.focus);
  }
  // What was typed stays; an empty input may have become "0" or "1" (tested on its own below).
  for (const auto& [name, text] : c.typed)
    if (name.startsWith("edit") && !text.isEmpty()) EXPECT_EQ(s.text(name), text) << name.toStdString();
}

TEST(DialogKinds, DatesAndPeriodsAreCheckedAsTabled) {
  const QString format = "日期的格式应为'xxxx-xx-xx',例如：'2001-01-01'。";
  // The date check looks at shape alone: "abcd-ef-gh" passes with its hyphens in the fifth and
  // eighth places, while "2001-1-1", "2001/01/01" and "20240305" are refused. An empty date is
  // allowed. Year and month must be present and numeric, but no range applies, so months 0 and 13
  // are accepted.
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

TEST(DialogKinds, PowerRangesCountQuarterStepsWhateverTheSign) {
  struct Case {
    QString e1, e2, e3, e4, step1, step2;
    QString message;
    QString focus;
    QStringList results;
  };
  // Results are start, step count, start, step count, then both step sizes. The start is its
  // magnitude in quarters: 1.10 is 4.4 quarters and gives 4. The count is the span divided by the
  // chosen step: 1.00 to 3.00 is 12 - 4 = 8 quarters, and a step of 0.50 is two of them, giving 4.
  // Signs are dropped before the ends are compared, so 1.00 to -3.00 is accepted with 8 steps and
  // 2.00 to -1.00 is refused.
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
  // The opener supplies just the two starts, so e1 and e3 travel as inputs; both ends and the
  // steps are set in the controls. The final true matters to accepted rows alone, because a
  // refusal is always expected to leave Confirmed false.
  for (const Case& c : cases)
    run({"度数范围录入", {c.e1, c.e3},
         {{"edit2", c.e2}, {"edit4", c.e4}, {"combobox1", c.step1}, {"combobox2", c.step2}},
         c.message, c.focus, c.results, true});
  // The edits start from the opener's sphere and cylinder and the usual ends.
  Shown s("度数范围录入", {"1.25", "0.50"});
  EXPECT_EQ(QStringList({s.text("edit1"), s.text("edit2"), s.text("edit3"), s.text("edit4"), s.text("combobox1")}),
            QStringList({"1.25", "6.00", "0.50", "0.00", "0.25"}));
  auto* steps = qobject_cast<QComboBox*>(s.d.control("combobox2"));
  // The step cannot be typed, so a zero or a non-number cannot be entered as the divisor of the
  // step count.
  EXPECT_FALSE(steps->isEditable());
  QStringList offered;
  for (int i = 0; i < steps->count(); ++i) offered << steps->itemText(i);
  EXPECT_EQ(offered, QStringList({"0.25", "0.50", "0.75", "1.00", "1.25", "1.50", "1.75", "2.00", "2.25", "2.50", "2.75", "3.00"}));
  keepPicture(s.d, "power-range");
}

// An empty edit means something different per kind. Prices and retail discounts turn it into "0",
// 修改商品折扣 into "1", while 镜片数量价格录入 and 商品批量修改 hand it back empty and other kinds refuse it. Where a
// kind has separate messages, the missing entry is reported before the number check.
TEST(DialogKinds, NumbersAreCheckedAsTabled) {
  const QStringList none6 = {"", "", "", "", "", ""};
  std::vector<std::pair<QString, QString>> emptied6, emptied8;
  // Edits 1 to 6 go to the first list and 7 and 8 to the second; the insert below puts the six in
  // front, so emptied8 ends up as edit1 to edit8 in order.
  for (int i = 1; i <= 8; ++i) (i <= 6 ? emptied6 : emptied8).push_back({QString("edit%1").arg(i), ""});
  emptied8.insert(emptied8.begin(), emptied6.begin(), emptied6.end());
  // Takes the list by value, so the shared emptied lists stay unchanged and calls can be nested to
  // spoil two edits. A name not in the list changes nothing, and the row would then test plain
  // empty edits.
  auto with = [](std::vector<std::pair<QString, QString>> v, const QString& name, const QString& text) {
    for (auto& p : v)
      if (p.first == name) p.second = text;
    return v;
  };
  // Zero is judged in two ways. 成本单价 compares text: "0" counts as missing, yet "0.00" and "0.0"
  // are accepted. 期初应收应付款 compares values: "0.00" beside "-20" passes because one side is zero.
  // With four inputs, 修改商品折扣 fills its fifth and sixth edits with 0.8 and 0.7, the texts of the
  // second and third. In 期初库存商品 a third input of "true" asks for an amount instead of a unit
  // price.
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

TEST(DialogKinds, EmptyInputsThatBecomeZeroKeepThatTextAfterARefusal) {
  ui::ScriptedMessages messages;
  // The bad entry stands in the middle on purpose. edit6, behind it, must also read "0", which
  // shows that all empty edits are filled before the first number is checked.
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
    // The first name is where the focus is put; each later one is where a single Enter must take
    // it. Repeating the same name means that Enter changes nothing.
    QStringList chain;
  };
  // Rows that end in OK need inputs the confirmation accepts, or a kind that accepts empty edits,
  // since a refusal would keep the window open. 设置单个仓库上下限 has two rows because Enter in edit1 runs
  // OK directly, while edit2 leads on to edit3 first.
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
    // Without a warehouse this kind refuses with 请选择仓库, and the inputs cannot supply one: they
    // fill edit2 and edit3.
    if (c.kind == "设置单个仓库上下限") s.set("edit1", "总店");
    s.d.control(c.chain.first())->setFocus();
    for (int i = 1; i < c.chain.size(); ++i) {
      QTest::keyClick(s.d.focusWidget(), Qt::Key_Return);
      if (c.chain[i] == "OK") {
        EXPECT_FALSE(s.d.isVisible());
        // Tells OK from a cancel, which would close the window as well but leave no results.
        EXPECT_FALSE(s.d.Results.isEmpty());
      } else {
        EXPECT_TRUE(s.d.isVisible());
        EXPECT_EQ(s.focused(), c.chain[i]);
      }
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" ").toStdString();
  }
}

TEST(DialogKinds, DateButtonsWriteTheirDateIntoTheirEditAndFocusIt) {
  Shown s("往来期限", {"", ""});
  // Starts in edit1 so that the move to edit2 is seen to come from the button; the second button
  // then has to bring the focus back.
  s.d.control("edit1")->setFocus();
  // Button numbers run one ahead of the edits: DateTimePicker3 belongs to edit2 and
  // DateTimePicker2 to edit1. A single-digit month and day show that zeros are padded, which the
  // date check at OK requires.
  s.d.findChild<client::DateButton*>("DateTimePicker3")->setDate(QDate(2001, 2, 3));
  EXPECT_EQ(s.text("edit2"), "2001-02-03");
  EXPECT_EQ(s.focused(), "edit2");
  s.d.findChild<client::DateButton*>("DateTimePicker2")->setDate(QDate(2024, 12, 31));
  EXPECT_EQ(s.text("edit1"), "2024-12-31");
  EXPECT_EQ(s.focused(), "edit1");
  s.ok();
  EXPECT_EQ(s.d.Results, QStringList({"2024-12-31", "2001-02-03", "false"}));
}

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
  // Keeps the test from passing with nothing checked. The table has four edits with a date button:
  // two in 往来期限 and one each in 单据应收期限 and 单据应付期限.
  EXPECT_GE(seen, 4);
}

TEST(DialogKinds, InputsFillTheEditsAndLabelsAsTabled) {
  Shown cost("成本单价", {"12.5", "金属镜架"});
  auto* costEdit = cost.edit("edit1");
  EXPECT_EQ(costEdit->text(), "12.5");
  EXPECT_EQ(costEdit->width(), 70);
  QStringList labels;
  for (const QLabel* l : cost.d.findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains("金属镜架的成本单价"));

  Shown byAmount("期初库存商品", {"3", "5", "true"});
  // The second input "5" is a unit price; with the third input "true" the edit asks for an amount,
  // so the price is not carried into it.
  EXPECT_EQ(byAmount.text("edit2"), "");
  Shown range("型号颜色范围录入", {"AA1001", "红"});
  // Values can come in through the inputs or the picker buttons but not by typing. The two inputs
  // fill the first edit of each range, edit1 and edit3, and the range ends start empty.
  for (const QString n : {"edit1", "edit2", "edit3", "edit4"}) EXPECT_TRUE(range.edit(n)->isReadOnly()) << n.toStdString();
  EXPECT_EQ(QStringList({range.text("edit1"), range.text("edit2"), range.text("edit3"), range.text("edit4")}),
            QStringList({"AA1001", "", "红", ""}));
  // Each range edit has a picker button of its own tag.
  std::vector<int> tags;
  for (const QToolButton* b : range.d.findChildren<QToolButton*>()) tags.push_back(b->property("tag").toInt());
  // The comparison includes order: the buttons must be found in the sequence of their edits, with
  // tags running from 10 to 13.
  EXPECT_EQ(tags, (std::vector<int>{10, 11, 12, 13}));
}

// Places follow the layout rules; checked once per family of layouts with the pinned fonts.
int right(const QWidget* w) { return w->x() + w->width(); }
// One past the last pixel, unlike QRect::bottom(), which is one less. Both helpers give parent
// coordinates, so they are comparable between siblings.
int bottom(const QWidget* w) { return w->y() + w->height(); }
// Finds the label of an input by position: same parent, ending at or before the input, and exactly
// 4 pixels lower. When several qualify the rightmost wins, so edit2 in 度数范围录入 yields 至 and not the
// label that opens the row. Null when none fits, so a changed vertical offset shows up here first.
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

TEST(DialogKinds, PlacesFollowTheLayoutRules) {
  // Label widths follow from the font and the controls are placed after them, so measuring without
  // the substitute would test another layout.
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
    // The last input of the rows sets the size of the box: 10 pixels are left to its right and
    // below it.
    EXPECT_EQ(group->geometry(), QRect(10, 10, right(e2) + 10, bottom(e2) + 10));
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
    QLabel* to = labelBefore(s.d, e2);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->text(), "至");
    EXPECT_EQ(to->x(), right(e1) + 15);
    EXPECT_EQ(e2->x(), right(to) + 12);
    EXPECT_EQ(e3->y(), e1->y() + 30);
    EXPECT_EQ(c1->y(), e1->y() + 60);
    EXPECT_EQ(c2->width(), 50);
    auto* group = s.d.findChild<QGroupBox*>();
    EXPECT_EQ(group->size(), QSize(right(c2) + 15, c2->y() + 25));
    expectOuterWidth(s.d, group->width() + 25);
  }
  {  // the shorter labels of the third and fourth rows are followed by 9 pixels
    Shown s("修改商品价格");
    for (const QString n : {"edit3", "edit4"}) {
      QWidget* e = s.d.control(n);
      EXPECT_EQ(e->x(), right(labelBefore(s.d, e)) + 9) << n.toStdString();
      // The shorter label plus the wider gap brings these edits back to the column of edit1. One
      // pixel is tolerated because the label widths are measured text.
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
    // The label sits 4 pixels below the top of its edit, so 35 here puts edit2 itself 31 pixels
    // below the first date row.
    EXPECT_EQ(labelBefore(s.d, s.d.control("edit2"))->y(), d2->y() + 35);
    auto* bevel = s.d.findChild<QFrame*>(QString(), Qt::FindChildrenRecursively);
    QFrame* line = nullptr;
    // QLabel is a QFrame too, so the first frame found may be a label; the horizontal line shape
    // picks out the bevel.
    for (QFrame* f : s.d.findChildren<QFrame*>())
      if (f->frameShape() == QFrame::HLine) line = f;
    ASSERT_NE(line, nullptr);
    (void)bevel;
    // The date button is 20 pixels high, so the bevel starts 5 pixels below it.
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
    EXPECT_EQ(labelBefore(s.d, s.d.control("edit2"))->y(), bottom(pick) + 11);
    EXPECT_EQ(s.d.findChild<QGroupBox*>()->width(), right(s.d.control("edit3")) + 80);
  }
  {  // two radio groups side by side
    Shown s("客户销售排行");
    const auto boxes = s.d.findChildren<QGroupBox*>();
    // Must hold before the boxes are indexed. The left group is expected first.
    ASSERT_EQ(boxes.size(), 2);
    // Buttons start at 30 and step by 20, which puts r3 at 70 and makes the box 95 high. The
    // second box takes the same height although it holds fewer buttons.
    EXPECT_EQ(boxes[0]->geometry(), QRect(10, 10, 170, s.d.control("r3")->y() + 25));
    EXPECT_EQ(boxes[1]->geometry(), QRect(200, 10, 170, boxes[0]->height()));
    EXPECT_EQ(s.d.control("r1")->pos(), QPoint(10, 30));
    // 2 * 170 + 57 is 397 outside and 391 by Qt's count. The right box ends at 200 + 170 = 370,
    // which leaves 21 pixels.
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
    // In a box 270 wide, a line of 268 starting at 1 leaves one pixel free on either side.
    EXPECT_EQ(line->geometry(), QRect(1, bottom(r4) + 5, 268, 7));
    EXPECT_EQ(r4->width(), 200);
    QWidget* box = s.d.control("checkbox1");
    EXPECT_EQ(box->y(), bottom(line) + 7);
    EXPECT_EQ(group->size(), QSize(270, bottom(box) + 5));
    expectOuterWidth(s.d, 270 + 25);
  }
  {
    // Has no expectations of its own; the dialog is opened to have its picture kept.
    Shown s("修改零售折扣");
    keepPicture(s.d, "retail-discounts");
  }
}

}  // namespace
