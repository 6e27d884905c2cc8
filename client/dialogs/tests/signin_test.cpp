// Staff sign-in from the main window: F5 opens the dialog, cards are swiped one after another, each
// sign-in lands in the attendance book of the demo shop.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/dialogcommands.h"
#include "client/dialogs/tfdialog.h"
#include "client/commands/commandtable.h"

#include <QComboBox>
#include <QPainter>
#include <QTest>

namespace {

// The command registrations live outside the fixture object, so SetUp makes them once the
// fixture's main window exists and TearDown takes them out before the fixture goes.
class SignInTest : public DemoShopTest {
 protected:
  void SetUp() override {
    DemoShopTest::SetUp();
    dialogs::registerDialogCommands();
    main->UpdateCommands();
  }
  void TearDown() override {
    client::unregisterCommandWindow("TFdialog");
    client::unregisterCommandFlow("职员签到");
    DemoShopTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the test that called it; the caller's check that
  // the script is done then fails as well.
  void pressF5() {
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));  // shortcuts need the active window
    QTest::keyClick(main.get(), Qt::Key_F5);
  }
  // Rows of the attendance book: staff name, date, time, slot.
  QStringList timebook() {
    // Ordering by t.id gives a fixed order, in which the test compares the sign-ins one by one. A
    // row reads like name|2024-03-05|time|上午上班.
    QStringList out;
    const auto r = connection().open(
        1, "select e.name, t.rq, t.qdtime, t.bsmc from timebook t join employee e on e.id = t.employeeid order by t.id");
    for (const QVariantList& row : r.rows) {
      QStringList f;
      for (const QVariant& v : row) f << v.toString();
      out << f.join('|');
    }
    return out;
  }
  // value(0) gives an empty string when no employee holds the card, which the test turns into a
  // failed precondition.
  QString staffWithCard(const QString& card) { return serverRow("select name from employee where qdkh = ?", {card}).value(0); }
};

// Six attempts leave three rows and six messages: no card, 10001, 10002, 10002 again, 10003 under
// a bad date, then 10001 for the second slot. Only the second, third and sixth are expected in the
// book.
TEST_F(SignInTest, CardsSwipedOneAfterAnotherSignInEachPersonAndTheDialogStaysOpen) {
  const QString first = staffWithCard("10001");
  const QString second = staffWithCard("10002");
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  QStringList shownWhileOpen;
  bool stayedOpen = false;
  // The handler must be in place before pressF5. It captures locals by reference, and what it
  // gathers from the open dialog is checked after pressF5 returns.
  script.then([&](QWidget* w) {
    auto* d = qobject_cast<TFdialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "职员签到");
    auto* clock = qobject_cast<QLabel*>(d->control("dqtime"));
    auto* shift = qobject_cast<QComboBox*>(d->control("combobox1"));
    auto* card = qobject_cast<QLineEdit*>(d->control("MaskEdit1"));
    ASSERT_TRUE(clock && shift && card);
    EXPECT_EQ(shift->currentText(), "上午上班");
    EXPECT_EQ(shift->count(), 6);
    EXPECT_EQ(card->echoMode(), QLineEdit::Password);
    // The clock ticks.
    const QString before = clock->text();
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(before).hasMatch()) << before.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock->text() != before; }, 2500));

    // No card: refused, nothing sent.
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    // A card reader: digits and Enter, twice in a row.
    QTest::keyClicks(card, "10001");
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(card->text(), "10001");
    // The accepted number stays selected, so the next card's digits replace it; without the
    // selection the field would hold 1000110002.
    EXPECT_EQ(card->selectedText(), "10001");
    QTest::keyClicks(card, "10002");
    QTest::keyClick(card, Qt::Key_Return);
    // The same card again for the same slot.
    QTest::keyClicks(card, "10002");
    QTest::keyClick(card, Qt::Key_Return);
    // A business date the server will not take answers "false".
    main->WorkDate = "2024-3-5";
    QTest::keyClicks(card, "10003");
    QTest::keyClick(card, Qt::Key_Return);
    // The good date has to be back before the button sign-in, whose row is expected under
    // 2024-03-05.
    main->WorkDate = "2024-03-05";
    // The button signs in too.
    shift->setCurrentIndex(1);
    QTest::keyClicks(card, "10001");
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "签到(&Q)") b->click();
    // Messages and visibility are read before the exit button is clicked, while the dialog is
    // still up.
    shownWhileOpen = messages->texts();
    stayedOpen = d->isVisible();
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "退出(&C)") b->click();
  });
  pressF5();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  EXPECT_TRUE(stayedOpen);

  const QStringList rows = timebook();
  // The loop below indexes three rows, so a wrong count must stop the test here.
  ASSERT_EQ(rows.size(), 3) << rows.join('\n').toStdString();
  QStringList expected{"请输入签到卡号。"};
  const QStringList shifts{"上午上班", "上午上班", "上午下班"};
  const QStringList names{first, second, first};
  for (int i = 0; i < 3; ++i) {
    const QStringList f = rows[i].split('|');
    EXPECT_EQ(f[0], names[i]);
    EXPECT_EQ(f[1], "2024-03-05");
    EXPECT_EQ(f[3], shifts[i]);
    // The time is taken from the row itself because it depends on the moment of the run.
    const QString confirmation = names[i] + shifts[i] + "【2024-03-05 " + f[2] + "】";
    expected << confirmation;
    // The repeated 10002 and the refused 10003 fall between the second and third sign-ins, so
    // their messages go in at i == 1.
    if (i == 1) expected << second + "上午上班已刷卡。" << "操作失败。";
  }
  EXPECT_EQ(shownWhileOpen, expected);
}

TEST_F(SignInTest, Picture) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) GTEST_SKIP() << "set LUMORA_PICTURES to a folder to keep the pictures";
  main->showNormal();
  main->resize(1366, 768);
  TFdialog d(main.get());
  d.DialogKind = "职员签到";
  d.show();
  QCoreApplication::processEvents();
  QPixmap screen(1366, 768);
  QPainter p(&screen);
  main->render(&p);
  p.drawPixmap((1366 - d.width()) / 2, (768 - d.height()) / 2, d.grab());
  // The painter has to let go of the pixmap before it is saved.
  p.end();
  screen.save(QDir(dir).filePath("signin.png"));
}

}  // namespace
