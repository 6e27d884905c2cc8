// The system configuration window on a real server: what it shows from the stored settings, what 确定
// stores through xtpz, and what it refuses to send.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/commands/commandtable.h"
#include "client/shell/tfsystemconfig.h"
#include "client/widgets/stringgrid.h"
#include "common/catalogue.h"
#include "common/textformats.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

using common::CatalogueSetting;
using common::SettingForm;

// Runs the settings window against the server behind the shop fixture. A test prepares systemset
// rows directly with clearSettings() and store(), lets opened() load them, types with put() and
// clicks 确定. It then checks the result twice: in the table through stored() and tiers(), and often
// in a freshly opened window through shown(). shown() and put() share one text form for each kind
// of control, so tests can loop over the settings catalogue without knowing the widgets.
class SystemConfigTest : public DemoShopTest {
 protected:
  // No row of any configuration group: the account set as a new shop has it.
  void clearSettings() {
    // Deletes by group and not by key, because a group can hold rows that are not catalogue
    // settings, such as the discount tiers named after their threshold.
    for (const QString& g : common::SettingsGroups()) accountSetExec("DELETE FROM systemset WHERE mkey = ?", {g});
  }
  void store(const QString& group, const QString& key, const QString& value, const QString& param = "") {
    // Removing the old row first leaves one row per group and key, so a repeated store() replaces
    // the value.
    accountSetExec("DELETE FROM systemset WHERE mkey = ? AND name = ?", {group, key});
    // The new id is one above the highest, or 1 in an empty table, so rows stored later also come
    // later when read by id.
    accountSetExec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES "
                   "((SELECT COALESCE(MAX(id), 0) + 1 FROM systemset), ?, ?, ?, ?)",
                   {group, key, value, param});
  }
  // The stored value of a setting; "<none>" without a row.
  QString stored(const QString& group, const QString& key) {
    // An empty row list means the setting has no row. A row holding an empty value gives ""
    // instead, and several tests depend on that difference.
    const QStringList r = serverRow("select f_value from systemset where mkey=? and name=?", {group, key});
    return r.isEmpty() ? "<none>" : r.value(0);
  }
  QString stored(const CatalogueSetting& s) { return stored(s.group, s.key); }
  // The stored tiers as "threshold:rate", by id.
  QStringList tiers() {
    QStringList out;
    // 打折配置 also holds ordinary settings such as 打折依据, so IsDiscountTierKey picks out the tiers. A
    // tier keeps its threshold in name and its rate in f_value: 100 with 0.9 becomes "100:0.9".
    for (const QVariantList& r :
         connection().open(1, "select name, f_value from systemset where mkey='打折配置' order by id").rows)
      if (common::IsDiscountTierKey(db::valueText(r.value(0))))
        out << db::valueText(r.value(0)) + ":" + db::valueText(r.value(1));
    return out;
  }
  // Loads the settings by calling FormShow directly, without show(). Tests that need visibility,
  // focus or a picture call show() themselves.
  std::unique_ptr<TFsystemconfig> opened() {
    auto w = std::make_unique<TFsystemconfig>();
    w->FormShow();
    return w;
  }
  // What a control shows, in the form 确定 sends it.
  static QString shown(TFsystemconfig& w, const QString& name) {
    // qobject_cast gives null for a widget of another class and for a null pointer, so each line
    // handles one kind of control and an unknown name falls through to the last return.
    QWidget* c = w.control(name);
    if (auto* e = qobject_cast<QLineEdit*>(c)) return e->text();
    if (auto* b = qobject_cast<QCheckBox*>(c)) return b->isChecked() ? "true" : "false";
    if (auto* r = qobject_cast<QRadioButton*>(c)) return r->isChecked() ? "true" : "false";
    if (auto* s = qobject_cast<QSpinBox*>(c)) return QString::number(s->value());
    if (auto* t = qobject_cast<QTimeEdit*>(c)) return t->time().toString("HH:mm:ss");
    if (auto* m = qobject_cast<QPlainTextEdit*>(c)) return m->toPlainText();
    if (auto* l = qobject_cast<QComboBox*>(c)) return l->currentIndex() < 0 ? "<none>" : l->currentText();
    return "<no control " + name + ">";
  }
  static void put(TFsystemconfig& w, const QString& name, const QString& value) {
    QWidget* c = w.control(name);
    if (auto* e = qobject_cast<QLineEdit*>(c)) return e->setText(value);
    if (auto* b = qobject_cast<QCheckBox*>(c)) return b->setChecked(value == "true");
    // Setting a value checks one button of the pair and doesn't uncheck the other, since exclusive
    // radio buttons change by choosing another. "true" therefore picks RadioButton1 and any other
    // value RadioButton2, whichever of them was named.
    if (qobject_cast<QRadioButton*>(c)) return (value == "true" ? w.RadioButton1 : w.RadioButton2)->setChecked(true);
    if (auto* s = qobject_cast<QSpinBox*>(c)) return s->setValue(value.toInt());
    if (auto* t = qobject_cast<QTimeEdit*>(c)) return t->setTime(QTime::fromString(value, "HH:mm:ss"));
    if (auto* m = qobject_cast<QPlainTextEdit*>(c)) return m->setPlainText(value);
    // findText returns -1 for a text that is not in the list, which clears the selection.
    if (auto* l = qobject_cast<QComboBox*>(c)) return l->setCurrentIndex(l->findText(value));
    ADD_FAILURE() << "no control " << name.toStdString();
  }
};

TEST_F(SystemConfigTest, WithoutRowsTheWindowShowsItsDefaults) {
  clearSettings();
  auto w = opened();
  EXPECT_EQ(w->PageControl1->currentIndex(), 0);
  for (const CatalogueSetting& s : common::SettingsCatalogue()) {
    // whenMissing is the stored form of the default. Two forms show something else: the level list
    // has no selection, and the discount basis is read as the state of a radio button.
    QString expected = s.whenMissing;
    if (s.form == SettingForm::MemberLevel) expected = "<none>";
    if (s.form == SettingForm::DiscountBasis) expected = "true";
    EXPECT_EQ(shown(*w, s.control), expected) << s.key.toStdString();
  }
  // Checked apart from the loop because its value lives in the f_param column of another setting's
  // row, as the round trip test shows.
  EXPECT_EQ(shown(*w, "Edit19"), "0");
  EXPECT_EQ(w->RadioButton1->text(), "按消费积分打折");
  // The tier grid: header, the seven level titles, no tier.
  EXPECT_EQ(w->StringGrid1->rowCount(), 30);
  EXPECT_EQ(w->StringGrid1->cell(1, 0), "客户消费积分大于等于");
  EXPECT_EQ(w->StringGrid1->cell(0, 1), "一级会员");
  EXPECT_EQ(w->StringGrid1->cell(0, 7), "七级会员");
  EXPECT_EQ(w->StringGrid1->cell(0, 8), "");
  // Joining the two cells tests both at once: the sum is empty only if threshold and rate are both
  // empty.
  for (int r = 1; r <= TFsystemconfig::kTierRows; ++r) EXPECT_EQ(w->StringGrid1->cell(1, r) + w->StringGrid1->cell(2, r), "");
  // Saved with one counter typed: each counter as shown (0 untouched, so the first number given is 1),
  // the rest as shown.
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(shown(*w, QStringLiteral("SpinEdit%1").arg(n)), "0");
  // The picture is taken only when the variable names a folder. Events are processed first so that
  // the shown tab is laid out and painted before the grab.
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) {
    w->PageControl1->setCurrentIndex(1);
    w->show();
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath("systemconfig-counters.png"));
  }
  put(*w, "SpinEdit5", "41");
  w->SpeedButton1->click();
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(stored("自动编号配置", "零售客户自动编号当前号码"), "0");
  EXPECT_EQ(stored("自动编号配置", "单据自动编号当前号码"), "41");
  EXPECT_EQ(stored("短信配置", "自动接收短信的时间间隔"), "5");
  EXPECT_EQ(stored("打折配置", "打折依据"), "按消费积分打折");
  EXPECT_EQ(stored("启动配置", "会员级别"), "");
  EXPECT_TRUE(tiers().isEmpty());
}

TEST_F(SystemConfigTest, EverySettingGoesRoundTheServer) {
  clearSettings();
  opened()->SpeedButton1->click();  // every row exists, so the counters keep what is typed
  auto w = opened();
  // What is typed and what is stored differ for some forms, so both are kept: typed is compared
  // with the reopened window, expectStored with the table. The second is keyed by setting key
  // alone, which needs keys that are unique across groups.
  QHash<QString, QString> typed, expectStored;
  int n = 0;
  for (const CatalogueSetting& s : common::SettingsCatalogue()) {
    // The running number goes into most values, so a control wired to the wrong key shows up as a
    // mismatch. The seventh setting, for instance, would get 值7, true, 17, 0.7 or 10:20:07,
    // depending on its form.
    ++n;
    QString v, kept;
    switch (s.form) {
      case SettingForm::Text: v = kept = QString("值%1").arg(n); break;
      // Lines joined by CR LF; the last ends where it was typed (a message must not end in a break).
      case SettingForm::Lines: v = QString("第%1行\n第二行").arg(n), kept = QString("第%1行\r\n第二行").arg(n); break;
      case SettingForm::Flag: v = kept = n % 2 ? "true" : "false"; break;
      case SettingForm::Counter:
      case SettingForm::WholeNumber: v = kept = QString::number(10 + n); break;
      case SettingForm::Decimal: v = kept = QString("0.%1").arg(n); break;
      // The remainder keeps the seconds below 60 and the padding makes them two digits, since the
      // text must come back unchanged from HH:mm:ss.
      case SettingForm::Time: v = kept = QString("10:20:%1").arg(n % 60, 2, 10, QChar('0')); break;
      case SettingForm::MemberLevel: v = kept = "三级会员"; break;
      // "false" makes put() check RadioButton2, and the row then holds the text of that choice,
      // not a truth value.
      case SettingForm::DiscountBasis: v = "false", kept = "按会员级别打折"; break;
    }
    put(*w, s.control, v);
    typed[s.control] = v;
    expectStored[s.key] = kept;
  }
  put(*w, "Edit19", "0.25");
  w->SpeedButton1->click();
  // Stops here if the window refused the values, printing its messages; the comparisons below
  // would only repeat that one failure many times.
  ASSERT_EQ(w->result(), QDialog::Accepted) << messages->texts().join(" ").toStdString();
  for (const CatalogueSetting& s : common::SettingsCatalogue())
    EXPECT_EQ(stored(s), expectStored[s.key]) << s.key.toStdString();
  EXPECT_EQ(serverRow("select f_param from systemset where name='销售时按成交金额积分'").value(0), "0.25");
  // A new window has to read everything back from the server, so this proves loading as well as
  // saving.
  auto again = opened();
  for (const CatalogueSetting& s : common::SettingsCatalogue())
    EXPECT_EQ(shown(*again, s.control), typed[s.control]) << s.key.toStdString();
  EXPECT_EQ(shown(*again, "Edit19"), "0.25");
}

TEST_F(SystemConfigTest, AutoDiscountFollowsItsOwnRowOnly) {
  clearSettings();
  // The two settings get opposite values, so a window that read one row for both checkboxes, or
  // swapped them, would fail here.
  store("打折配置", "可按介绍人打折", "true");
  store("打折配置", "自动打折", "false");
  auto w = opened();
  EXPECT_EQ(shown(*w, "CheckBox11"), "false");
  EXPECT_EQ(shown(*w, "CheckBox39"), "true");
  w->SpeedButton1->click();
  EXPECT_EQ(stored("打折配置", "自动打折"), "false");
  EXPECT_EQ(stored("打折配置", "可按介绍人打折"), "true");
}

TEST_F(SystemConfigTest, TiersSendTheRowsOfTwoNumbers) {
  clearSettings();
  auto w = opened();
  // Rows 1, 2 and 4 are complete. Row 3 stays empty, row 5 has a threshold that is no number and
  // row 6 lacks its rate, so three different gaps are covered.
  w->StringGrid1->setCell(1, 1, "100");
  w->StringGrid1->setCell(2, 1, "0.9");
  w->StringGrid1->setCell(1, 2, "200");
  w->StringGrid1->setCell(2, 2, "0.8");
  w->StringGrid1->setCell(1, 4, "400");
  w->StringGrid1->setCell(2, 4, "0.6");
  w->StringGrid1->setCell(1, 5, "abc");
  w->StringGrid1->setCell(2, 5, "0.5");
  w->StringGrid1->setCell(1, 6, "600");  // no rate
  const common::NameValueText text(w->SettingsText());
  QStringList pairs;
  for (const common::TextItem& i : text.items())
    if (QRegularExpression("^(je|zk)\\d+$").match(i.name).hasMatch()) pairs << i.name + "=" + i.value;
  // Items keep the number of their grid row: row 4 is sent as je4 and zk4 and does not move up to
  // 3. Rows 5 and 6 are left out without a message.
  EXPECT_EQ(pairs, QStringList({"je1=100", "zk1=0.9", "je2=200", "zk2=0.8", "je4=400", "zk4=0.6"}));
  EXPECT_TRUE(messages->texts().isEmpty());
  w->SpeedButton1->click();
  // xtpz stops at the first missing row number.
  EXPECT_EQ(tiers(), QStringList({"100:0.9", "200:0.8"}));
  auto again = opened();
  EXPECT_EQ(again->StringGrid1->cell(1, 2), "200");
  EXPECT_EQ(again->StringGrid1->cell(2, 2), "0.8");
  EXPECT_EQ(again->StringGrid1->cell(1, 3), "");
}

TEST_F(SystemConfigTest, RefusedValuesSendNothing) {
  clearSettings();
  // A known stored value, so the checks below can tell an untouched row from a rewritten one.
  store("本单位信息", "单位全名", "老店");
  struct Case {
    QString control, value, message;
    // The tab the window must switch to, where the refused control must also have the focus; -1
    // leaves both unchecked.
    int tab;
  };
  const Case cases[] = {
      {"Edit17", "abc", "客户每购买一次商品所能获得的积分输入不正确，请重新输入。", -1},
      {"Edit16", "", "积分变为零的条件输入不正确，请重新输入。", -1},
      {"Edit18", "1,5", "介绍人能获得所介绍客户积分的比率输入不正确，请重新输入。", -1},
      {"Edit19", "x", "零售或批发时按成交金额的一定比例给客户积分的积分比例输入不正确，请重新输入。", -1},
      {"Memo2", "祝您|CheckBox19=true", "客户复查定时发送内容中不能含有“|”，请重新输入。", 7},
      {"Edit1", "新店|CheckBox19=true", "单位全名中不能含有“|”，请重新输入。", 0},
  };
  for (const Case& c : cases) {
    messages->clear();
    auto w = opened();
    w->show();
    // Starts on a tab that no case expects, so reaching tab 7 or 0 proves that the refusal moved
    // there.
    w->PageControl1->setCurrentIndex(2);
    // A valid change beside the refused one. Its row must still be missing afterwards, which shows
    // that one bad value holds back the whole save.
    put(*w, "Edit13", "www.new.example");
    put(*w, c.control, c.value);
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), QStringList{c.message}) << c.control.toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(shown(*w, c.control), c.value);
    if (c.tab >= 0) {
      EXPECT_EQ(w->PageControl1->currentIndex(), c.tab) << c.control.toStdString();
      // Asks the window for its own focus child, which works even if the window is not the active
      // one.
      EXPECT_EQ(w->focusWidget(), w->control(c.control)) << c.control.toStdString();
    }
    EXPECT_EQ(stored("本单位信息", "单位全名"), "老店");
    EXPECT_EQ(stored("本单位信息", "网址"), "<none>");
    EXPECT_EQ(stored("其它配置", "允许负库存"), "<none>");
  }
  // Cancel and Esc leave what was typed unsent.
  auto w = opened();
  put(*w, "Edit1", "新店");
  w->SpeedButton2->click();
  EXPECT_EQ(w->result(), QDialog::Rejected);
  auto esc = opened();
  esc->show();
  put(*esc, "Edit1", "新店");
  QTest::keyClick(esc->control("Edit1"), Qt::Key_Escape);
  EXPECT_FALSE(esc->isVisible());
  EXPECT_EQ(stored("本单位信息", "单位全名"), "老店");
}

TEST_F(SystemConfigTest, StoredValuesThatDoNotFitShowTheDefaults) {
  clearSettings();
  // The tier grid ends at 七级会员, so an eighth level matches no entry and the list shows no
  // selection.
  store("启动配置", "会员级别", "八级会员");
  store("打折配置", "打折依据", "随便");
  store("自动编号配置", "零售客户自动编号当前号码", "A12");
  store("启动配置", "客户生日提前提醒天数", "三天");
  store("短信配置", "自动接收短信的时间间隔", "");
  store("短信配置", "客户生日定时发送时间", "25:61");
  store("自动编号配置", "批发客户自动编号当前号码", "37");
  // Counters the numbering refuses: the window offers only what it counts on.
  store("自动编号配置", "供货商自动编号当前号码", "-5");
  // The largest 64-bit signed number parses, yet it is shown as 0, while 999999999 below is kept
  // as it is.
  store("自动编号配置", "商品自动编号当前号码", "9223372036854775807");
  store("自动编号配置", "单据自动编号当前号码", "999999999");
  auto w = opened();
  EXPECT_EQ(shown(*w, "ComboBox1"), "<none>");
  EXPECT_TRUE(w->RadioButton1->isChecked());
  EXPECT_EQ(shown(*w, "SpinEdit1"), "0");
  EXPECT_EQ(shown(*w, "SpinEdit2"), "37");
  EXPECT_EQ(shown(*w, "SpinEdit3"), "0");
  EXPECT_EQ(shown(*w, "SpinEdit4"), "0");
  EXPECT_EQ(shown(*w, "SpinEdit5"), "999999999");
  EXPECT_EQ(shown(*w, "SpinEdit6"), "0");
  EXPECT_EQ(shown(*w, "SpinEdit7"), "5");
  EXPECT_EQ(shown(*w, "DateTimePicker1"), "09:00:00");
  w->SpeedButton1->click();
  // Saving writes what the window shows, so values that did not fit are replaced: A12 becomes 0,
  // and 25:61 becomes 09:00:00.
  EXPECT_EQ(stored("启动配置", "会员级别"), "");
  EXPECT_EQ(stored("打折配置", "打折依据"), "按消费积分打折");
  EXPECT_EQ(stored("自动编号配置", "零售客户自动编号当前号码"), "0");
  EXPECT_EQ(stored("自动编号配置", "商品自动编号当前号码"), "0");
  EXPECT_EQ(stored("短信配置", "客户生日定时发送时间"), "09:00:00");
}

TEST_F(SystemConfigTest, KeysMoveOnWhereTheyShould) {
  auto w = opened();
  w->show();
  // QApplication::focusWidget() reports a widget only in the active window, so the window has to
  // be active before focus is checked.
  QApplication::setActiveWindow(w.get());
  w->control("Edit1")->setFocus();
  QTest::keyClick(w->control("Edit1"), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), w->control("Edit2"));
  // Enter in the grid: next column, then the next row's first column, and the last row stays.
  w->PageControl1->setCurrentIndex(4);
  struct Move {
    int col, row, toCol, toRow;
  };
  // Start cell and expected cell. From column 2 of row 3 Enter goes to column 1 of row 4. Row 29
  // is the last of the 30 rows, header included, so there the cell stays.
  for (const Move& m : {Move{1, 3, 2, 3}, Move{2, 3, 1, 4}, Move{2, 29, 2, 29}}) {
    w->StringGrid1->setCurrent(m.col, m.row);
    QTest::keyClick(w->StringGrid1, Qt::Key_Return);
    EXPECT_EQ(w->StringGrid1->col(), m.toCol) << m.col << "," << m.row;
    EXPECT_EQ(w->StringGrid1->row(), m.toRow) << m.col << "," << m.row;
  }
}

TEST_F(SystemConfigTest, ChoosingAMessageFillsItsMemo) {
  // The category list holds the bare name, while the message's class and the tree node use the
  // path form /节日.
  accountSetExec("INSERT OR REPLACE INTO t_blob (f_name, f_value) VALUES ('短信类别', '节日\r\n')");
  accountSetExec("INSERT INTO notemb (id, number, name, content, class) VALUES (901, '901', '生日', '祝您生日快乐', '/节日')");
  auto w = opened();
  put(*w, "Memo2", "原文");
  // The step is queued before the click, because the picker runs inside the click and has to be
  // answered from there.
  script.then([this](QWidget* p) {
    auto* picker = qobject_cast<TFchoose*>(p);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->ChooseKind, "短信选择");
    EXPECT_TRUE(picker->windowTitle().startsWith("短信内容选择"));
    selectNode(picker, "/节日");
    chooseRow(picker, "901");
  });
  w->SpeedButton9->click();
  EXPECT_EQ(shown(*w, "Memo1"), "祝您生日快乐");
  // Leaving the second picker without a choice must keep the memo's earlier text.
  script.then([](QWidget* p) { qobject_cast<QDialog*>(p)->reject(); });
  w->SpeedButton3->click();
  EXPECT_EQ(shown(*w, "Memo2"), "原文");
  // Confirms that both queued steps ran, so each button did open a picker; without this an
  // unopened one would pass for the cancelled case.
  EXPECT_TRUE(script.done());
}

TEST_F(SystemConfigTest, TheCommandNeedsItsRight) {
  shell::registerSystemConfigWindow();
  // Run after the registration, so that the menu item's state takes the new window into account.
  main->UpdateCommands();
  QString opened;
  script.then([&opened](QWidget* w) {
    opened = w->windowTitle();
    // Closes the window from within, so that trigger() below can return.
    QTest::keyClick(w, Qt::Key_Escape);
  });
  ASSERT_TRUE(main->menuItem("N89")->isEnabled());
  main->menuItem("N89")->trigger();
  EXPECT_EQ(opened, "系统配置");
  // An operator without 系统配置权限 is refused before the window opens.
  ASSERT_EQ(connection().call("writeuserinfo", {"添加", "09|无权"}).value_or(""), "true");
  login("无权");
  main->N153Click();
  // Makes sure the operator really changed; otherwise the refusal below would be tested with the
  // first operator's rights.
  ASSERT_EQ(main->UserName, "无权");
  messages->clear();
  // The title from the first opening has to go, or the emptiness check below would fail for the
  // wrong reason.
  opened.clear();
  main->menuItem("N89")->trigger();
  EXPECT_EQ(messages->texts().size(), 1);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(script.strays(), 0);
  // The registration outlives this test's window, so it is taken back for the tests that follow.
  client::unregisterCommandWindow("TFsystemconfig");
}

TEST_F(SystemConfigTest, Pictures) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) GTEST_SKIP() << "set LUMORA_PICTURES to a folder to keep the pictures";
  clearSettings();
  store("本单位信息", "单位全名", "明亮眼镜店");
  // A tier row: the threshold 100 is the row's name and 0.9 its rate, so the pictures show a
  // filled grid.
  store("打折配置", "100", "0.9");
  store("短信配置", "客户生日定时发送内容", "祝您生日快乐！\r\n明亮眼镜店\r\n");
  auto w = opened();
  w->show();
  // Saves one picture per tab, numbered by tab index from 0.
  for (int i = 0; i < w->PageControl1->count(); ++i) {
    w->PageControl1->setCurrentIndex(i);
    QCoreApplication::processEvents();
    w->grab().save(QDir(dir).filePath(QString("systemconfig-%1.png").arg(i)));
  }
}

}  // namespace
