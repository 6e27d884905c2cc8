// The dial-up panel of the four exchange windows on the scripted backend: the drop-down, the entry
// buttons, dialing with each window's texts, and the panel without a dial-up service.
#include "exchangefixture.h"

#include "client/exchange/importwindows.h"
#include "client/exchange/tfdcalldata.h"
#include "client/exchange/tffdtozb.h"
#include "platform/dialup/dialup.h"

#include <QLabel>
#include <QTest>

namespace {

using namespace exchangetest;

const QString kChooseEntry = "请先选择一个连接。";

class PanelTest : public ExchangeTest {
 protected:
  dialup::FakeDialUp* fake = nullptr;  // the backend of the last window made
  QStringList phonebook{"总部专线", "备用线路"};
  QList<dialup::FakeDialUp::Line> active{{"h1", "旧连接"}, {"h2", "别的连接"}};

  void SetUp() override {
    ExchangeTest::SetUp();
    dialup::setFactory([this] {
      auto f = std::make_unique<dialup::FakeDialUp>();
      f->phonebook = phonebook;
      f->active = active;
      fake = f.get();
      return f;
    });
    startServer();
    logIn("超级用户");
  }
  void TearDown() override {
    dialup::setFactory(nullptr);
    ExchangeTest::TearDown();
  }
  static void dropDown(exchange::ExchangeWindow& w) {
    w.ComboBox1->showPopup();
    w.ComboBox1->hidePopup();
    activate(&w);  // the popup took the activation
  }
  static QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  }
};

// The drop-down hangs up every active line and lists the entries, the first chosen; a deleted entry
// stays listed until the next drop-down; a new one is listed at once.
TEST_F(PanelTest, DropDownHangsUpTheActiveLinesAndListsTheEntries) {
  TFgetfddata w;
  activate(&w);
  EXPECT_EQ(w.ComboBox1->count(), 0);
  dropDown(w);
  EXPECT_EQ(fake->log, (QStringList{"hangup h1", "hangup h2"}));
  EXPECT_TRUE(fake->active.isEmpty());
  EXPECT_EQ(items(w.ComboBox1), phonebook);
  EXPECT_EQ(w.ComboBox1->currentText(), "总部专线");

  w.ComboBox1->setCurrentIndex(1);
  pressAlt(&w, w.SpeedButton7, Qt::Key_S);
  EXPECT_EQ(fake->log.last(), "delete 备用线路");
  EXPECT_EQ(items(w.ComboBox1), phonebook);
  dropDown(w);
  EXPECT_EQ(items(w.ComboBox1), QStringList{"总部专线"});

  w.ComboBox1->setCurrentIndex(0);
  pressAlt(&w, w.SpeedButton2, Qt::Key_E);
  EXPECT_EQ(fake->log.last(), "edit 总部专线");

  fake->createdEntry = "分店拨号";
  pressAlt(&w, w.SpeedButton1, Qt::Key_N);
  EXPECT_EQ(fake->log.last(), "create");
  EXPECT_EQ(items(w.ComboBox1), (QStringList{"总部专线", "分店拨号"}));
  EXPECT_EQ(w.ComboBox1->currentIndex(), 0);
  EXPECT_TRUE(messages->texts().isEmpty());
}

// Editing or deleting with no entry chosen, and dialing with none: the messages, the list focused,
// nothing asked of the backend.
TEST_F(PanelTest, NoChosenEntryIsRefusedWithItsMessage) {
  TFdralldata w;
  activate(&w);
  w.SpeedButton2->click();
  EXPECT_EQ(QApplication::focusWidget(), w.ComboBox1);
  w.SpeedButton4->setFocus();
  w.SpeedButton7->click();
  EXPECT_EQ(QApplication::focusWidget(), w.ComboBox1);
  w.SpeedButton3->click();
  EXPECT_EQ(messages->texts(), (QStringList{kChooseEntry, kChooseEntry, "请先选中一个已有的连接。"}));
  // Dialing drops the active lines first, even when it then stops.
  EXPECT_EQ(fake->log, (QStringList{"hangup h1", "hangup h2"}));
  EXPECT_EQ(fake->dialMode, dialup::DialMode::Sync);
}

// Dialing blanks the entry's user name and password, dials synchronously and shows each window's
// connected text; a failed dial shows the error after "发生如下错误：".
TEST_F(PanelTest, DialShowsEachWindowsTextsAndTheFailure) {
  struct Case {
    std::function<std::unique_ptr<exchange::ExchangeWindow>()> make{};
    QString connected{};
    QString shortConnected{};
  };
  const QList<Case> cases{
      {[] { return std::make_unique<TFfdtozb>(); }, "线路已经连通，现在您可以导出数据了。【数据文件应保存到总部的电脑硬盘里。】",
       "线路已经连通，现在您可以导出数据了。"},
      {[] { return std::make_unique<TFdcalldata>(); }, "线路已经连通，现在您可以导出数据了。【数据文件应保存到总经理的电脑硬盘里。】",
       "线路已经连通，现在可以导出数据了。"},
      {[] { return std::make_unique<TFgetfddata>(); }, "线路已经连通，现在您可以导入数据了。【数据文件应在分店的电脑上。】",
       "线路已经连通，现在可以导入数据了。"},
      {[] { return std::make_unique<TFdralldata>(); }, "线路已经连通，现在您可以导入数据了。【数据文件应在总部的电脑上。】",
       "线路已经连通，现在可以导入数据了。"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<exchange::ExchangeWindow> w = c.make();
    SCOPED_TRACE(w->windowTitle().toStdString());
    activate(w.get());
    dropDown(*w);
    fake->log.clear();
    QStringList shown;
    fake->events.dialing = [&, win = w.get()] {
      shown << win->Label2->text();
      win->DialUp1Dialing();
    };
    pressAlt(w.get(), w->SpeedButton3, Qt::Key_D);
    EXPECT_EQ(shown, QStringList{"正在拨号..."});
    EXPECT_EQ(fake->log, (QStringList{"user 总部专线=", "password 总部专线=", "dial 总部专线"}));
    EXPECT_EQ(w->Label2->text(), c.connected);

    // The next dial drops the line this one opened.
    fake->dialSucceeds = false;
    fake->dialError = "远程计算机没有应答。";
    fake->log.clear();
    w->SpeedButton3->click();
    EXPECT_EQ(fake->log, (QStringList{"hangup line-总部专线", "user 总部专线=", "password 总部专线=", "dial 总部专线"}));
    EXPECT_EQ(w->Label2->text(), "发生如下错误：远程计算机没有应答。");

    w->DialUp1AsyncEvent(1, "connecting", 0);
    EXPECT_EQ(w->Label2->text(), "正在拨号...");
    w->DialUp1AsyncEvent(2, "connected", 0);
    EXPECT_EQ(w->Label2->text(), c.shortConnected);
    EXPECT_TRUE(messages->texts().isEmpty());
  }
}

// Without a dial-up service the list stays empty and 新建连接 shows the error line.
TEST_F(PanelTest, WithoutADialUpServiceTheListStaysEmpty) {
  dialup::setFactory([] { return std::make_unique<dialup::NoDialUp>(); });
  TFgetfddata w;
  w.show();
  dropDown(w);
  EXPECT_EQ(w.ComboBox1->count(), 0);
  w.SpeedButton1->click();
  EXPECT_EQ(w.Label2->text(), "发生如下错误：本机没有可用的拨号连接。");
  EXPECT_EQ(w.ComboBox1->count(), 0);
  w.SpeedButton3->click();
  EXPECT_EQ(messages->texts(), QStringList{"请先选中一个已有的连接。"});
}

// An export window with its panel, after a dial, as a picture.
TEST_F(PanelTest, ExportWindowWithItsPanelAsAPicture) {
  const QString out = qEnvironmentVariable("LUMORA_PICTURES");
  TFfdtozb w;
  w.show();
  dropDown(w);
  w.SpeedButton3->click();
  for (QWidget* c : std::initializer_list<QWidget*>{w.ComboBox1, w.SpeedButton1, w.SpeedButton2, w.SpeedButton7, w.SpeedButton3})
    EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  const QImage image = w.grab().toImage();
  EXPECT_LE(image.width(), 1366);
  EXPECT_LE(image.height(), 768);
  if (!out.isEmpty()) image.save(QDir(out).filePath("TFfdtozb-panel.png"));
}

}  // namespace
