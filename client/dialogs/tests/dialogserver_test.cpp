// The input dialog's kinds that read or write the server: the date range that "日期录入" keeps for
// every user, the dictionary ids of "型号颜色范围录入", and the picker buttons.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/widgets/stringgrid.h"
#include "client/dialogs/dialogkinds.h"
#include "common/catalogue.h"
#include "common/settings.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <thread>

namespace {

// Saves a picture of the dialog as date-range.png in the directory named by LUMORA_PICTURES. With
// the variable unset or empty nothing is written, and no check depends on the outcome of the save.
void keepPicture(QWidget& w) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath("date-range.png"));
}

// The helpers look at the two ends of each test: what the server holds, read over the fixture's
// connection, and what the dialog shows, reached by control name, button caption or the buttons'
// tag property. They keep no state of their own, so each call reads the present rows and controls.
class DialogServerTest : public DemoShopTest {
 protected:
  // The kept rows as "name=value", in id order, and their ids.
  QStringList keptRows(QList<qint64>* ids = nullptr) {
    // Ordering by id makes the result comparable as a plain list: the tests expect the ticked flag
    // first, then the start, then the end, which is the order the rows are created in.
    const auto r = connection().open(1, "select id, name, f_value from systemset where mkey=? order by id", {"日期录入"});
    QStringList out;
    for (const QVariantList& row : r.rows) {
      out << db::valueText(row.value(1)) + "=" + db::valueText(row.value(2));
      // The ids are appended, so the caller passes an empty list. An id that does not parse
      // becomes -1 instead of being dropped, which keeps both lists the same length.
      if (ids) ids->append(db::parseInteger(db::valueText(row.value(0))).value_or(-1));
    }
    return out;
  }
  // The id counter of systemset is itself a row of systemset. Comparing it before and after shows
  // how many ids a step used up; a value that does not parse gives -1.
  qint64 counter() {
    return db::parseInteger(serverRow("select f_value from systemset where mkey='标识' and name='systemset'").value(0)).value_or(-1);
  }
  // The control must exist and be a line edit, since the cast result is used without a check.
  // box() leaves that to its callers in the same way.
  static QString text(TFdialog& d, const QString& name) { return qobject_cast<QLineEdit*>(d.control(name))->text(); }
  static QCheckBox* box(TFdialog& d) { return qobject_cast<QCheckBox*>(d.control("checkbox1")); }
  // The caption must match in full, accelerator included, as in "确定(&O)". FAIL records the failure
  // but leaves only this helper, so the calling test runs on to its next check.
  static void click(TFdialog& d, const QString& caption) {
    for (QPushButton* b : d.findChildren<QPushButton*>())
      if (b->text() == caption) return b->click();
    FAIL() << "no button " << caption.toStdString();
  }
  // A button that has no tag property reads as 0, so only tags from 1 up identify a picker. An
  // unknown tag gives nullptr.
  static QToolButton* picker(TFdialog& d, int tag) {
    for (QToolButton* b : d.findChildren<QToolButton*>())
      if (b->property("tag").toInt() == tag) return b;
    return nullptr;
  }
  // The dictionary rows of a list, in id order.
  QList<std::pair<QString, QString>> dictionary(const QString& list) {
    // Id order matters to the range tests: they take models[0] and models[2] as a lower and a
    // higher end and swap them to get a reversed range.
    const auto r = connection().open(
        1, "select id, pvalue from systemparam where mkey='数据字典' and pname=? order by id", {list});
    QList<std::pair<QString, QString>> out;
    for (const QVariantList& row : r.rows) out.append({db::valueText(row.value(0)), db::valueText(row.value(1))});
    return out;
  }
  // Column 0 holds the record's id. The search begins at row 1, which leaves 0 free to mean "not
  // found"; callers assert that the row is above 0 before they select it.
  static int rowOf(TFchoose* p, const QString& id) {
    for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
      if (p->StringGrid1->cell(0, r) == id) return r;
    return 0;
  }
};

// Four dialogs run one after the other, each starting from the rows the one before left behind, so
// the blocks cannot be reordered or run alone.
TEST_F(DialogServerTest, TheDateRangeIsKeptOnEveryCloseWhileTheBoxIsTicked) {
  ASSERT_TRUE(keptRows().isEmpty());
  // The counter's starting value depends on the demo data, so the expected ids are written
  // relative to it.
  const qint64 before = counter();
  {  // no rows: both edits hold the business date; a ticked close by 取消 makes the three rows
    TFdialog d;
    d.DialogKind = "日期录入";
    d.show();
    EXPECT_EQ(text(d, "edit1"), "2024-03-05");
    EXPECT_EQ(text(d, "edit2"), "2024-03-05");
    EXPECT_FALSE(box(d)->isChecked());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(d.control("edit1"))->isReadOnly());
    keepPicture(d);
    // DateTimePicker2 sets the start of the range and DateTimePicker3 the end. Only the start is
    // moved here, so the kept rows must show 2024-01-01 beside the untouched business date.
    d.findChild<client::DateButton*>("DateTimePicker2")->setDate(QDate(2024, 1, 1));
    box(d)->setChecked(true);
    click(d, "取消(&C)");
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.Results.isEmpty());
  }
  QList<qint64> ids;
  EXPECT_EQ(keptRows(&ids), QStringList({"是否自动保存=true", "起始日期=2024-01-01", "终止日期=2024-03-05"}));
  // Three new rows take exactly three consecutive ids, and the counter ends on the last one used.
  EXPECT_EQ(ids, (QList<qint64>{before + 1, before + 2, before + 3}));
  EXPECT_EQ(counter(), before + 3);
  {  // the next dialog starts from the kept start, the end is the business date; unticked, Esc keeps the dates
    TFdialog d;
    d.DialogKind = "日期录入";
    d.show();
    EXPECT_EQ(text(d, "edit1"), "2024-01-01");
    EXPECT_EQ(text(d, "edit2"), "2024-03-05");
    EXPECT_TRUE(box(d)->isChecked());
    // The end is moved to 2024-02-01 just before an unticked close. The kept end must still read
    // 2024-03-05 afterwards, which shows that such a close writes the flag but not the dates.
    d.findChild<client::DateButton*>("DateTimePicker3")->setDate(QDate(2024, 2, 1));
    box(d)->setChecked(false);
    QTest::keyClick(d.control("edit1"), Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.Results.isEmpty());
  }
  QList<qint64> after;
  EXPECT_EQ(keptRows(&after), QStringList({"是否自动保存=false", "起始日期=2024-01-01", "终止日期=2024-03-05"}));
  EXPECT_EQ(after, ids);
  {  // the start is still kept; OK hands back both dates by Enter and writes nothing
    TFdialog d;
    d.DialogKind = "日期录入";
    d.show();
    EXPECT_EQ(text(d, "edit1"), "2024-01-01");
    EXPECT_FALSE(box(d)->isChecked());
    QTest::keyClick(d.control("edit2"), Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Results, QStringList({"2024-01-01", "2024-03-05"}));
  }
  EXPECT_EQ(keptRows().first(), "是否自动保存=false");
  {  // an empty kept start gives the business date; ticking again updates the rows in place
    accountSetExec("UPDATE systemset SET f_value = '' WHERE mkey = '日期录入' AND name = '起始日期'");
    TFdialog d;
    d.DialogKind = "日期录入";
    d.show();
    EXPECT_EQ(text(d, "edit1"), "2024-03-05");
    box(d)->setChecked(true);
    d.close();  // the close box
  }
  QList<qint64> again;
  EXPECT_EQ(keptRows(&again), QStringList({"是否自动保存=true", "起始日期=2024-03-05", "终止日期=2024-03-05"}));
  // Equal ids and an unmoved counter tell an update in place from a delete followed by fresh
  // inserts, which would leave the same names and values.
  EXPECT_EQ(again, ids);
  EXPECT_EQ(counter(), before + 3);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" ").toStdString();
}

// Both dialogs are shown before either closes, so both start with no kept rows. The second close
// must still find the rows made by the first and update them, or each name would appear twice.
TEST_F(DialogServerTest, TwoDialogsClosedOneAfterTheOtherLeaveOneRowPerNameAndTheLastRangeWins) {
  TFdialog first;
  first.DialogKind = "日期录入";
  first.show();
  TFdialog second;
  second.DialogKind = "日期录入";
  second.show();
  // The dialogs get different starts, 2024-02-10 and 2024-02-20, so that the kept start tells
  // which one wrote last.
  for (auto [d, day] : {std::pair{&first, 10}, std::pair{&second, 20}}) {
    d->findChild<client::DateButton*>("DateTimePicker2")->setDate(QDate(2024, 2, day));
    box(*d)->setChecked(true);
  }
  first.close();
  second.close();
  QList<qint64> ids;
  EXPECT_EQ(keptRows(&ids), QStringList({"是否自动保存=true", "起始日期=2024-02-20", "终止日期=2024-03-05"}));
  // A set drops duplicates, so a size of 3 means the three rows have three different ids.
  EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), 3);
}

// A second workstation keeps its range over its own connection while this one closes its dialog.
TEST_F(DialogServerTest, TwoClientsClosingAtOnceLeaveOneRowPerNameWithDistinctIds) {
  TFdialog d;
  d.DialogKind = "日期录入";
  d.show();
  box(d)->setChecked(true);
  // The other workstation's connection lives in its own thread; both start writing together.
  std::atomic<bool> ready = false;
  // The worker thread counts its failures here and the test checks the count after the join, so
  // the assertions stay on the main thread.
  std::atomic<int> refused = 0;
  const quint16 port = server->port();
  std::thread second([&] {
    // An exception that left the thread function would end the whole test program. The handler
    // must also set ready, because the main thread spins on it and would otherwise wait for ever
    // after a failed connect or login.
    try {
      transport::ClientConnection other;
      other.connectTo("127.0.0.1", port);
      QCborMap login;
      login.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
      login.insert(QStringLiteral("password"), QString());
      other.request("login", login);
      // Connecting, logging in and setting the parameters all come before ready, so that only the
      // three writes overlap with the closing dialog.
      if (!other.call("setparam", {"超级用户|2024-03-05"})) ++refused;
      ready = true;
      // Each write carries key, name and value joined by bars. An answer other than "true", or no
      // answer at all, counts as refused.
      for (const QString pair : {"日期录入|是否自动保存|true", "日期录入|起始日期|2024-02-02", "日期录入|终止日期|2024-03-05"})
        if (other.call("writeinfo", {"系统配置信息录入", "", pair}).value_or("") != "true") ++refused;
    } catch (const std::exception&) {
      ++refused;
      ready = true;
    }
  });
  while (!ready) std::this_thread::yield();
  d.close();
  // The thread uses refused, ready and port by reference, so it must end before the count is read
  // and before these locals go out of scope.
  second.join();
  EXPECT_EQ(refused, 0);
  EXPECT_FALSE(d.isVisible());
  QList<qint64> ids;
  const QStringList rows = keptRows(&ids);
  ASSERT_EQ(rows.size(), 3) << rows.join(" ").toStdString();
  QStringList names;
  // Either client may insert a given row first, so the id order is not fixed; the names are sorted
  // before the comparison. The dates are left unchecked because either range may win, while the
  // flag is "true" from both sides.
  for (const QString& r : rows) names << r.section('=', 0, 0);
  names.sort();
  QStringList expected = {"是否自动保存", "起始日期", "终止日期"};
  expected.sort();
  EXPECT_EQ(names, expected);
  EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), 3);
  EXPECT_TRUE(rows.contains("是否自动保存=true"));
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" ").toStdString();
}

TEST_F(DialogServerTest, AFailedWriteKeepsTheDialogOpenAndClosingAgainRetries) {
  // The trigger makes the database itself refuse the insert, so the failure takes the real path
  // from the server back to the dialog. It covers only the range rows and leaves other settings
  // writable.
  accountSetExec(
      "CREATE TRIGGER refuse_range BEFORE INSERT ON systemset WHEN NEW.mkey = '日期录入' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  TFdialog d;
  d.DialogKind = "日期录入";
  d.show();
  box(d)->setChecked(true);
  click(d, "确定(&O)");
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.Results.isEmpty());
  ASSERT_EQ(messages->texts().size(), 1);
  EXPECT_TRUE(keptRows().isEmpty());

  accountSetExec("DROP TRIGGER refuse_range");
  // The same dialog is used again after the trigger is gone: its dates and tick must have survived
  // the refused attempt for this click to succeed without new input.
  click(d, "确定(&O)");
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.Results, QStringList({"2024-03-05", "2024-03-05"}));
  EXPECT_EQ(keptRows(), QStringList({"是否自动保存=true", "起始日期=2024-03-05", "终止日期=2024-03-05"}));
}

TEST_F(DialogServerTest, ModelAndColourRangesHandBackDictionaryIds) {
  const auto models = dictionary("型号");
  const auto colours = dictionary("颜色");
  ASSERT_GE(models.size(), 3);
  ASSERT_GE(colours.size(), 2);
  // A case expects either a message or results. With a message, results stays empty and the dialog
  // must remain open and unconfirmed.
  struct Case {
    QStringList typed;  // edit1 … edit4
    QString message;
    QStringList results{};
  };
  // The first two cases reverse the model and the colour range. The next two leave out a start;
  // with both missing, the model is asked for first. An empty end is accepted and comes back as
  // "0", and so does a text that the dictionary does not know, such as "没有的型号".
  const std::vector<Case> cases = {
      {{models[2].second, models[0].second, colours[0].second, ""}, "型号范围不正确，请重新选择。"},
      {{models[0].second, "", colours[1].second, colours[0].second}, "颜色范围不正确，请重新选择。"},
      {{"", "", colours[0].second, ""}, "请输入起始型号。"},
      {{models[0].second, "", "", ""}, "请输入起始颜色。"},
      {{models[0].second, models[2].second, colours[0].second, ""}, "",
       {models[0].first, models[2].first, colours[0].first, "0"}},
      {{"没有的型号", models[1].second, colours[0].second, "没有的颜色"}, "", {"0", models[1].first, colours[0].first, "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.join(",").toStdString());
    // The message list grows over all cases, so only the entries after this position belong to the
    // current one.
    const qsizetype shownBefore = messages->texts().size();
    TFdialog d;
    d.DialogKind = "型号颜色范围录入";
    d.show();
    for (int i = 0; i < 4; ++i) qobject_cast<QLineEdit*>(d.control(QString("edit%1").arg(i + 1)))->setText(c.typed[i]);
    QTest::keyClick(d.control("edit4"), Qt::Key_Return);
    const QStringList shown = messages->texts().mid(shownBefore);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(shown.isEmpty()) << shown.join(" ").toStdString();
      EXPECT_EQ(d.Results, c.results);
      EXPECT_TRUE(d.Confirmed);
    } else {
      EXPECT_EQ(shown, QStringList({c.message}));
      EXPECT_TRUE(d.isVisible());
      EXPECT_TRUE(d.Results.isEmpty());
      EXPECT_FALSE(d.Confirmed);
    }
  }
}

TEST_F(DialogServerTest, PickerButtonsFillTheirEdits) {
  const auto models = dictionary("型号");
  ASSERT_GE(models.size(), 3);
  {  // the model list, whatever the edit holds; a colour picker closed without a choice changes nothing
    TFdialog d;
    d.DialogKind = "型号颜色范围录入";
    d.Inputs = {models[0].second, "红"};
    d.show();
    qobject_cast<QLineEdit*>(d.control("edit2"))->setText("部分");
    // The handler must be queued before the click. It runs on the picker while the click is still
    // in progress, which is why the edit can be checked on the line right after it.
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_NE(p, nullptr) << w->metaObject()->className();
      EXPECT_EQ(p->ChooseKind, "型号选择");
      EXPECT_EQ(w->windowTitle().left(4), "型号选择");
      const int row = rowOf(p, models[2].first);
      ASSERT_GT(row, 0);
      // The selection goes to the first column after the fixed ones, and SpeedButton4 then accepts
      // the current row.
      p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), row);
      p->SpeedButton4->click();
    });
    picker(d, 11)->click();
    EXPECT_EQ(text(d, "edit2"), models[2].second);
    // The global Fdialog must point to the calling dialog once the picker has closed.
    EXPECT_EQ(Fdialog, &d);
    script.then([](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->ChooseKind, "颜色选择");
      p->reject();
    });
    picker(d, 13)->click();
    EXPECT_EQ(text(d, "edit4"), "");
    EXPECT_EQ(text(d, "edit3"), "红");
  }
  {  // stores: the typed text filters by name, quotes doubled
    // These are the cells of a single row: store[0] is the id used to find the row in the picker,
    // store[1] the name expected in the edit.
    const QStringList store = serverRow("select id, name from store order by id");
    ASSERT_EQ(store.size(), 2);
    TFdialog d;
    d.DialogKind = "设置单个仓库上下限";
    d.show();
    qobject_cast<QLineEdit*>(d.control("edit1"))->setText("a'b");
    script.then([](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->ChooseKind, "分店仓库选择");
      EXPECT_EQ(p->ChooseParam, "name like '%a''b%'");
      p->reject();
    });
    picker(d, 7)->click();
    EXPECT_EQ(text(d, "edit1"), "a'b");
    // With the edit empty there must be no condition at all, so the picker lists the stores
    // unfiltered and the first one can be found in it.
    qobject_cast<QLineEdit*>(d.control("edit1"))->clear();
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(p->ChooseParam.isEmpty());
      const int row = rowOf(p, store[0]);
      ASSERT_GT(row, 0);
      p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), row);
      p->SpeedButton4->click();
    });
    picker(d, 7)->click();
    EXPECT_EQ(text(d, "edit1"), store[1]);
  }
  {  // goods categories: the chosen path, and a confirmed empty choice empties the edit
    TFdialog d;
    d.DialogKind = "商品批量修改";
    d.show();
    QString chosen;
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFcchoose*>(w);
      ASSERT_NE(p, nullptr) << w->metaObject()->className();
      EXPECT_EQ(p->CategoryKind, "商品类别");
      ASSERT_GT(p->TreeView1->topLevelItemCount(), 0);
      p->TreeView1->setCurrentItem(p->TreeView1->topLevelItem(0));
      // SpeedButton4Click takes the selected tree item into Memo1, and SpeedButton5Click confirms
      // what Memo1 holds. The text is copied in between, while the window is still open.
      p->SpeedButton4Click();
      chosen = p->Memo1->text();
      p->SpeedButton5Click();
    });
    picker(d, 3)->click();
    EXPECT_FALSE(chosen.isEmpty());
    EXPECT_EQ(text(d, "edit5"), chosen);
    EXPECT_EQ(d.focusWidget(), d.control("edit5"));
    script.then([](QWidget* w) {
      auto* p = qobject_cast<TFcchoose*>(w);
      ASSERT_NE(p, nullptr);
      // SpeedButton7Click clears the choice before it is confirmed. This differs from closing
      // without a choice, which leaves the edit as it was.
      p->SpeedButton7Click();
      p->SpeedButton5Click();
    });
    picker(d, 3)->click();
    EXPECT_EQ(text(d, "edit5"), "");
  }
  EXPECT_EQ(script.strays(), 0);
}


// Rows written on the account-set file, with ids from the counters.
class DialogSearchTest : public DialogServerTest {
 protected:
  void addGoods(const QString& number, const QString& name, const QString& qgd, const QString& pm = QString()) {
    // The rows go straight into the database file over a separate connection, so the commit is
    // needed before the server's own connection can see them.
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    books.exec("INSERT INTO goods (id, number, name, class, qgd, sgd, pm) VALUES (?, ?, ?, '/镜片', ?, '0.50', ?)",
               {common::NextId(books, "goods"), number, name, qgd, pm});
    t.commit();
  }
  // The numbers of the test goods that the dialog's conditions find in a real query.
  QStringList found(const QStringList& conditions) {
    // The PWR prefix keeps the demo shop's own goods out of the result. The dialog's conditions
    // are added unchanged, so a malformed one would show up in this query.
    QString sql = "select number from goods where number like 'PWR%'";
    for (const QString& c : conditions) sql += " and " + c;
    const auto r = connection().open(1, sql + " order by number");
    QStringList out;
    for (const QVariantList& row : r.rows) out << db::valueText(row.value(0));
    return out;
  }
  // Types into the named edits of a fresh "商品查询" dialog and confirms it. The results are SQL
  // conditions, ready for found() to join with "and".
  QStringList search(const std::vector<std::pair<QString, QString>>& typed) {
    TFdialog d;
    d.DialogKind = "商品查询";
    d.show();
    for (const auto& [name, text] : typed) qobject_cast<QLineEdit*>(d.control(name))->setText(text);
    click(d, "确定(&O)");
    EXPECT_TRUE(d.Confirmed);
    return d.Results;
  }
};

TEST_F(DialogSearchTest, PowerBoundsCompareAsNumbersAndLeaveGoodsWithoutPowerOutOfALowerBound) {
  addGoods("PWR1", "树脂片 2.50", "2.50");
  addGoods("PWR2", "树脂片 9.75", "9.75");
  addGoods("PWR3", "树脂片 10.00", "10.00");
  addGoods("PWR4", "树脂片 12.25", "12.25");
  addGoods("PWRF", "金属镜架", "");
  struct Case {
    QString from, to;
    QStringList numbers;
  };
  // The bounds are chosen so that comparing text would give other answers: as text "9.75" sorts
  // after "10.00", and "10.00" and "12.25" both fall between "1.00" and "2.00". The "0.00" case
  // checks that an empty power is not counted as zero, so PWRF must be missing there.
  const std::vector<Case> cases = {
      {"2.00", "10.00", {"PWR1", "PWR2", "PWR3"}},
      {"1.00", "2.00", {}},
      {"0.00", "", {"PWR1", "PWR2", "PWR3", "PWR4"}},
      {"10", "12.25", {"PWR3", "PWR4"}},
      {"", "9.75", {"PWR1", "PWR2", "PWRF"}},  // as before: an upper bound alone keeps goods without power
      {"", "", {"PWR1", "PWR2", "PWR3", "PWR4", "PWRF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.from + ".." + c.to).toStdString());
    EXPECT_EQ(found(search({{"edit14", c.from}, {"edit15", c.to}})), c.numbers);
  }
  // All test goods store "0.50", so the upper bound "0.5" matches only when both are read as
  // numbers. The name condition is what removes the frame PWRF.
  EXPECT_EQ(found(search({{"edit16", "0.50"}, {"edit17", "0.5"}, {"edit3", "树脂"}})),
            QStringList({"PWR1", "PWR2", "PWR3", "PWR4"}));
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" ").toStdString();
}

TEST_F(DialogSearchTest, HostileTextFindsNothingAndBreaksNoStatement) {
  addGoods("PWR1", "O'Neil 镜架", "");
  addGoods("PWR2", "普通镜架", "");
  EXPECT_EQ(found(search({{"edit3", "O'Neil"}})), QStringList({"PWR1"}));
  // Each text tries to end the quoted literal early. If one succeeded, the query would fail or
  // find goods whose names do not contain the text; taken literally, it matches neither row.
  for (const QString hostile : {"' or 1=1 --", "');", ")", "' or ''='"}) {
    SCOPED_TRACE(hostile.toStdString());
    EXPECT_TRUE(found(search({{"edit3", hostile}})).isEmpty());
    EXPECT_TRUE(found(search({{"edit1", hostile}, {"edit4", hostile}})).isEmpty());
  }
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" ").toStdString();
}

TEST_F(DialogSearchTest, PickerTagsOpenTheirKindsWithTheirConditions) {
  struct Case {
    QString kind;
    int tag;
    QString edit;
    QString typed;
    QString picker;     // the record picker's kind, or the category window's
    bool category;
    QString condition;  // of the record picker
  };
  const QString models = "mkey='数据字典' and pname='型号'";
  // Tags mean the same picker in each kind, but the edit they fill differs: tag 1 fills edit5 in
  // "商品查询" and edit2 in "订单查询". Attribute pickers with an empty edit ask for a non-empty
  // attribute, and typed text must match both name and attribute. The conditions are compared
  // exactly, leading blank included.
  const std::vector<Case> cases = {
      {"商品查询", 14, "edit6", "", "品名选择", false, " pm<>''"},
      {"商品查询", 14, "edit6", "树脂", "品名选择", false, "name like '%树脂%' and pm like '%树脂%'"},
      {"商品查询", 15, "edit9", "a'b", "膜层情况选择", false, "name like '%a''b%' and mcqk like '%a''b%'"},
      {"商品查询", 16, "edit10", "", "折射率选择", false, " zsl<>''"},
      {"商品查询", 10, "edit7", "部分", "型号选择", false, models},
      {"商品查询", 12, "edit8", "", "颜色选择", false, "mkey='数据字典' and pname='颜色'"},
      {"商品查询", 1, "edit5", "张", "零售客户选择", false, "name like '%张%'"},
      {"商品查询", 3, "edit4", "", "商品类别", true, ""},
      {"订单查询", 1, "edit2", "", "零售客户选择", false, ""},
      {"客商查询", 4, "edit3", "", "零售客户类别", true, ""},
      {"科目查询", 6, "edit3", "", "科目类别", true, ""},
      {"员工查询", 5, "edit3", "", "员工类别", true, ""},
      {"短信查询", 9, "edit3", "", "短信类别", true, ""},
      {"权限范围", 7, "edit1", "总店", "分店仓库选择", false, ""},  // the whole list: the edit holds the scope so far
      {"权限范围", 4, "edit2", "", "零售客户类别", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.kind + " " + QString::number(c.tag) + " " + c.typed).toStdString());
    TFdialog d;
    d.DialogKind = c.kind;
    d.Inputs = {"", "", ""};
    d.show();
    qobject_cast<QLineEdit*>(d.control(c.edit))->setText(c.typed);
    // If the click opened no window, the handler's checks would never run and the case would pass
    // unnoticed; this flag catches that.
    bool opened = false;
    script.then([&](QWidget* w) {
      opened = true;
      if (c.category) {
        auto* p = qobject_cast<TFcchoose*>(w);
        ASSERT_NE(p, nullptr) << w->metaObject()->className();
        EXPECT_EQ(p->CategoryKind, c.picker);
        p->SpeedButton6Click();
        return;
      }
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_NE(p, nullptr) << w->metaObject()->className();
      EXPECT_EQ(p->ChooseKind, c.picker);
      EXPECT_EQ(p->ChooseParam, c.condition);
      p->reject();
    });
    ASSERT_NE(picker(d, c.tag), nullptr);
    picker(d, c.tag)->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(text(d, c.edit), c.typed);  // closed without a choice
    EXPECT_EQ(Fdialog, &d);
  }
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(DialogSearchTest, AttributePickersWriteTheAttributeAndScopesAppendWithABar) {
  // The name "超薄树脂片 1.56" and the attribute "超薄树脂片" differ on purpose, so the edit shows which of
  // the two the picker wrote.
  addGoods("PWR1", "超薄树脂片 1.56", "1.00", "超薄树脂片");
  {
    TFdialog d;
    d.DialogKind = "商品查询";
    d.show();
    qobject_cast<QLineEdit*>(d.control("edit6"))->setText("超薄");
    script.then([](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_NE(p, nullptr);
      ASSERT_GT(p->StringGrid1->rowCount(), 1);
      p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), 1);
      p->SpeedButton4->click();
    });
    picker(d, 14)->click();
    EXPECT_EQ(text(d, "edit6"), "超薄树脂片");
  }
  // The list is flat, id and name by turns: store i has its id at 2 * i and its name at 2 * i + 1.
  // Two stores therefore need at least four entries.
  const QStringList stores = [&] {
    QStringList out;
    for (const QVariantList& r : connection().open(1, "select id, name from store order by id").rows)
      out << db::valueText(r.value(0)) << db::valueText(r.value(1));
    return out;
  }();
  ASSERT_GE(stores.size(), 4);
  TFdialog d;
  d.DialogKind = "权限范围";
  d.Inputs = {"", "", ""};
  d.show();
  for (int i = 0; i < 2; ++i) {
    script.then([&, i](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_NE(p, nullptr);
      const int row = rowOf(p, stores[2 * i]);
      ASSERT_GT(row, 0);
      p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), row);
      p->SpeedButton4->click();
    });
    picker(d, 7)->click();
  }
  // The second choice is added after a bar and does not replace the first, which is why the picker
  // is run twice.
  EXPECT_EQ(text(d, "edit1"), stores[1] + "|" + stores[3]);
  QString path;
  script.then([&](QWidget* w) {
    auto* p = qobject_cast<TFcchoose*>(w);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->TreeView1->topLevelItemCount(), 0);
    p->TreeView1->setCurrentItem(p->TreeView1->topLevelItem(0));
    p->SpeedButton4Click();
    path = p->Memo1->text();
    p->SpeedButton5Click();
  });
  picker(d, 4)->click();
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(text(d, "edit2"), path);
  click(d, "确定(&O)");
  // The category path from edit2 comes back as the third result; the second stays empty.
  EXPECT_EQ(d.Results, QStringList({stores[1] + "|" + stores[3], "", path}));
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(DialogSearchTest, MessageButtonsReadTheServer) {
  const auto memoText = [](TFdialog& d) { return qobject_cast<QPlainTextEdit*>(d.control("memo2"))->toPlainText(); };
  {  // no signature row: nothing happens
    TFdialog d;
    d.DialogKind = "短信群发内容";
    d.Inputs = {"您好"};
    d.show();
    click(d, "插入签名(&I)");
    EXPECT_EQ(memoText(d), "您好");
  }
  {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    common::WriteSetting(books, "短信配置", "短信签名", "【明亮眼镜】");
    // The category list is one text with a line per category. The template's class "/节日" is the
    // path of that single category, so selecting the first tree item brings the template into the
    // grid.
    books.exec("INSERT OR REPLACE INTO t_blob (f_name, f_value) VALUES ('短信类别', '节日\r\n')");
    books.exec("INSERT INTO notemb (id, number, name, content, class) VALUES (?, 'M1', '中秋', '中秋快乐<xm>', '/节日')",
               {common::NextId(books, "notemb")});
    t.commit();
  }
  TFdialog d;
  d.DialogKind = "发送短信";
  d.Inputs = {"13800000000", "您好"};
  d.show();
  click(d, "插入签名(&I)");
  EXPECT_EQ(memoText(d), "您好\n【明亮眼镜】");
  // 选择短信 closed without a choice leaves the text; a chosen template replaces it.
  script.then([](QWidget* w) {
    auto* p = qobject_cast<TFchoose*>(w);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ChooseKind, "短信选择");
    EXPECT_TRUE(w->windowTitle().startsWith("短信内容选择"));
    p->reject();
  });
  click(d, "选择短信(&X)");
  EXPECT_EQ(memoText(d), "您好\n【明亮眼镜】");
  script.then([](QWidget* w) {
    auto* p = qobject_cast<TFchoose*>(w);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->TreeView1->topLevelItemCount(), 0);
    p->TreeView1->setCurrentItem(p->TreeView1->topLevelItem(0));
    ASSERT_GT(p->StringGrid1->rowCount(), 1);
    p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), 1);
    p->SpeedButton4->click();
  });
  click(d, "选择短信(&X)");
  EXPECT_EQ(memoText(d), "中秋快乐<xm>");
  // The count covers the text as written: four characters of "中秋快乐" and four of "<xm>" make 8.
  EXPECT_EQ(qobject_cast<QLabel*>(d.control("dxzs"))->text(), "当前短信的字数是：8");
  EXPECT_EQ(Fdialog, &d);
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(DialogSearchTest, TheSignatureIsStoredWholeAndShownNextTime) {
  const auto stored = [&] {
    return serverRow("select f_value from systemset where mkey='短信管理' and name='短信签名'");
  };
  ASSERT_TRUE(stored().isEmpty());
  // The first signature contains a bar, the character that separates key, name and value in a
  // setting write, so it shows that the value is not cut there. The second pass must open with the
  // first signature already in the edit.
  for (const QString signature : {"【明亮|眼镜】", "新签名"}) {
    TFdialog d;
    d.DialogKind = "短信签名";
    d.show();
    auto* edit = qobject_cast<QLineEdit*>(d.control("edit1"));
    EXPECT_EQ(edit->text(), signature == "新签名" ? "【明亮|眼镜】" : "");
    edit->setText(signature);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Results, QStringList({signature}));
    EXPECT_EQ(stored(), QStringList({signature}));
  }
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" ").toStdString();

  // A signature the server does not store is said, and the dialog keeps it for another try.
  accountSetExec("CREATE TRIGGER refuse_signature BEFORE UPDATE ON systemset WHEN NEW.mkey = '短信管理' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  TFdialog d;
  d.DialogKind = "短信签名";
  d.show();
  auto* edit = qobject_cast<QLineEdit*>(d.control("edit1"));
  edit->setText("拒收的签名");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(messages->texts(), QStringList{"操作失败。"});
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.Results.isEmpty());
  EXPECT_EQ(edit->text(), "拒收的签名");
  EXPECT_EQ(stored(), QStringList({"新签名"}));
  accountSetExec("DROP TRIGGER refuse_signature");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(stored(), QStringList({"拒收的签名"}));
}

// Every setting a dialog kind keeps is one the server stores.
TEST(DialogKeptSettings, AreAllAdmittedByTheServer) {
  int kept = 0;
  for (const dialogs::Layout& l : dialogs::layouts()) {
    if (l.keepsSetting.isEmpty()) continue;
    ++kept;
    // The part before the first bar is the key, and all that follows is the name, further bars
    // included.
    EXPECT_TRUE(common::IsWriteinfoSetting(l.keepsSetting.section('|', 0, 0), l.keepsSetting.section('|', 1)))
        << l.keepsSetting.toStdString();
  }
  // Without this check the test would pass with nothing compared if no layout kept a setting.
  EXPECT_GT(kept, 0);
  for (const char* key : {"是否自动保存", "起始日期", "终止日期"}) EXPECT_TRUE(common::IsWriteinfoSetting("日期录入", key));
  EXPECT_TRUE(common::IsWriteinfoSetting("启动显示", "操作流程"));
}

}  // namespace
