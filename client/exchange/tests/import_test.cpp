// The import windows against a real server: the server's import methods are replaced by a stub that
// counts its calls, records what intemp held and answers a scripted reply, so that what the window
// does with each reply, and that a damaged package never reaches the server, shows.
#include "exchangefixture.h"

#include "client/commands/commandtable.h"
#include "client/dialogs/tfmyhint.h"
#include "client/exchange/exchangecommands.h"
#include "client/exchange/importwindows.h"
#include "server/registry/registry.h"

#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <atomic>

namespace {

using namespace exchangetest;

const QString kBranchGroup = "导入分店数据";
const QString kHeadGroup = "导入公司数据";
const QString kNoRight = "对不起，您没有此项操作的权限。";

// The scripted messages, noting each text that came while a progress hint still showed (it stays on
// top and would hide the message's button). With LUMORA_PICTURES set, the screen as the first such
// message is shown, with a real message box, is kept as a picture.
class HintWatchingMessages : public ui::ScriptedMessages {
 public:
  QStringList underHint;

  void message(QWidget* parent, const QString& title, const QString& text, ui::Icon icon) override {
    look(parent, text);
    ScriptedMessages::message(parent, title, text, icon);
  }
  ui::Button ask(QWidget* parent, const QString& title, const QString& text, const QList<ui::Button>& buttons,
                 ui::Button defaultButton) override {
    look(parent, text);
    return ScriptedMessages::ask(parent, title, text, buttons, defaultButton);
  }

 private:
  void look(QWidget* parent, const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<Tfmyhint*>(w) && w->isVisible()) underHint << text;
    const QString out = qEnvironmentVariable("LUMORA_PICTURES");
    if (out.isEmpty() || pictured_) return;
    pictured_ = true;
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
    box.show();
    QApplication::processEvents();
    // A 1366x768 screen: the window and the message over it, each centred.
    QPixmap screen(1366, 768);
    screen.fill(Qt::darkGray);
    QPainter painter(&screen);
    for (QWidget* w : {parent ? parent->window() : nullptr, static_cast<QWidget*>(&box)})
      if (w) painter.drawPixmap((screen.width() - w->width()) / 2, (screen.height() - w->height()) / 2, w->grab());
    painter.end();
    screen.save(QDir(out).filePath("import-message.png"));
    box.close();
  }
  bool pictured_ = false;
};

class ImportTest : public ExchangeTest {
 protected:
  std::atomic<int> calls{0};
  QMutex seenMutex;
  std::map<QString, QByteArray> seen;  // intemp at the last call
  QString reply = "true";

  HintWatchingMessages* watched = nullptr;

  void SetUp() override {
    ExchangeTest::SetUp();
    messages.reset();  // the previous service goes back before the next installs itself
    auto own = std::make_unique<HintWatchingMessages>();
    watched = own.get();
    messages = std::move(own);
    for (const char* method : {"drfddata", "dralldata"}) {
      const QString right = QString(method) == "drfddata" ? "导入分店的数据" : "导入总部的数据";
      registry::registerMethod(
          method,
          [this](registry::CallContext& g, const QStringList&) {
            ++calls;
            QMutexLocker lock(&seenMutex);
            seen.clear();
            const QString in = g.exchangeFolder(common::kIncomingFolder);
            for (const QString& f : filesIn(in)) {
              QFile file(path(in, f));
              file.open(QIODevice::ReadOnly);
              seen[f] = file.readAll();
            }
            return std::optional(reply);
          },
          [right](const QStringList&) { return QStringList{right}; });
    }
    startServer();
    logIn("超级用户");
  }
  void TearDown() override {
    ExchangeTest::TearDown();
    admin::registerMethods();  // the real imports again
  }
  QString incoming() const { return serverFolder("intemp"); }
  std::map<QString, QByteArray> seenNow() {
    QMutexLocker lock(&seenMutex);
    return seen;
  }
  static std::map<QString, QByteArray> tables() {
    return {{"customer.db", QByteArray(70000, 'c')}, {"maincheck.db", "heads"}, {"detailcheck.db", "lines"}};
  }
};

// Each reply of the server: "true" ends in the success message with intemp cleared, the branch
// package deleted with its volumes and the head-office package kept, and so does a success with a
// note (a closed year's documents passed over), the note below the success text; any other reply is shown
// unchanged and the package stays. What the server found in intemp is exactly the package.
TEST_F(ImportTest, RepliesAsATable) {
  struct Case {
    bool branchPackage{};  // TFgetfddata
    QString reply{};
    QStringList shown{};
    bool packageKept{};
  };
  // A success that passed over a closed year's documents: the success, its note on the next line.
  const QString note = "另有3张单据的日期在本帐套本年度的起始日期（2027-01-01）之前，属于已经年结存的年度，没有导入。";
  const QList<Case> cases{
      {false, "true\n" + note, {"总部的数据已完全导入系统。\n" + note}, true},
      {true, "true\n" + note, {"分店的数据已完全导入系统。\n" + note}, false},
      {true, "true", {"分店的数据已完全导入系统。"}, false},
      {false, "true", {"总部的数据已完全导入系统。"}, true},
      {true, "此数据包不是分店导出的数据。", {"此数据包不是分店导出的数据。"}, true},
      {true, "false", {"false"}, true},
      {false, "总部导出的商品信息不连续，请让总部导出全部商品后再进行此项操作。",
       {"总部导出的商品信息不连续，请让总部导出全部商品后再进行此项操作。"}, true},
      {false, "操作失败。", {"操作失败。"}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.toStdString() + (c.branchPackage ? " (branch package)" : " (head-office package)"));
    reply = c.reply;
    calls = 0;
    messages->clear();
    // A stale table in intemp, as an earlier package left it.
    QFile stale(path(incoming(), "goods.db"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    const QString package = packFiles(path(scratch.path(), QString("包%1.bck").arg(++n)), tables());
    std::unique_ptr<exchange::ImportWindow> w;
    if (c.branchPackage)
      w = std::make_unique<TFgetfddata>();
    else
      w = std::make_unique<TFdralldata>();
    activate(w.get());
    openPackage(package);
    pressAlt(w.get(), w->SpeedButton4, Qt::Key_I);
    ASSERT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), c.shown);
    EXPECT_EQ(watched->underHint, QStringList{});
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(seenNow(), tables());
    EXPECT_EQ(QFileInfo::exists(package), c.packageKept);
    // intemp: cleared after "true"; otherwise the package's tables stay.
    EXPECT_EQ(filesIn(incoming()), c.reply.startsWith("true") ? QStringList{} : QStringList({"customer.db", "detailcheck.db", "maincheck.db"}));
    EXPECT_TRUE(w->isEnabled());
    const QString group = c.branchPackage ? kBranchGroup : kHeadGroup;
    EXPECT_EQ(optionRowsIn(dataDir, group), (Rows{{"导入目录", scratch.path() + "/"}}));
  }
  // The head-office package imported again: the dialog starts in the remembered folder.
  script.then([&](QWidget* d) {
    EXPECT_EQ(qobject_cast<QFileDialog*>(d)->directory().absolutePath(), scratch.path());
    static_cast<QDialog*>(d)->reject();
  });
  TFdralldata again;
  again.show();
  again.SpeedButton4->click();
  EXPECT_TRUE(script.done());
}

// The runs that stop before anything is restored: a refused right (no row, no dialog) and a
// cancelled dialog (only the empty folder row).
TEST_F(ImportTest, RefusedRightAndCancelledDialogImportNothing) {
  addUser("darevar", 900, "U9", "店员");
  logIn("店员");
  {
    TFgetfddata w;
    w.show();
    w.SpeedButton4->click();
    EXPECT_EQ(messages->texts(), QStringList{kNoRight});
    EXPECT_TRUE(optionRowsIn(dataDir, kBranchGroup).empty());
  }
  logIn("超级用户");
  messages->clear();
  TFdralldata w;
  w.show();
  cancelDialog();
  w.SpeedButton4->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty());
  EXPECT_EQ(optionRowsIn(dataDir, kHeadGroup), (Rows{{"导入目录", ""}}));
  EXPECT_EQ(calls.load(), 0);
  EXPECT_TRUE(w.isEnabled());
}

// A damaged package is never handed to the server: the archive handler's message, intemp empty
// (what an earlier package left there is cleared first), the package kept, the books unchanged.
TEST_F(ImportTest, DamagedPackagesReachNoServerMethod) {
  struct Case {
    const char* name{};
    std::function<QString(const QString& target)> make{};
    QStringList shown{};
    bool cancelDisk{};  // the disk question answered Cancel
  };
  const auto flip = [](const QString& file, qint64 at) {
    QFile f(file);
    f.open(QIODevice::ReadWrite);
    QByteArray bytes = f.readAll();
    const qint64 i = at < 0 ? bytes.size() + at : at;
    bytes[i] = char(bytes[i] ^ 0x55);
    f.seek(0);
    f.write(bytes);
  };
  const QList<Case> cases{
      {"truncated",
       [&](const QString& t) {
         packFiles(t, tables());
         QFile f(t);
         f.resize(f.size() / 2);
         return t;
       },
       {"文件已经损坏。"},
       false},
      {"a bad CRC",
       [&](const QString& t) {
         packFiles(t, {{"customer.db", QByteArray(5000, 'x')}});
         flip(t, -20);  // inside the last entry's data or its CRC
         return t;
       },
       {"文件已经损坏。"},
       false},
      {"a foreign entry", [&](const QString& t) { return packFiles(t, {{"customer.db", "c"}, {"readme.txt", "r"}}); },
       {"发生Unexpected file in archive: readme.txt错误"}, false},
      {"a traversal name",
       [&](const QString& t) {
         // Stored as "xxxcustomer.db", then renamed inside the archive, its header's CRC made good.
         packFiles(t, {{"xxxcustomer.db", "c"}});
         QFile f(t);
         f.open(QIODevice::ReadWrite);
         QByteArray bytes = f.readAll();
         const int record = 36, name = record + 12, crcAt = name + 14;
         bytes.replace(name, 14, "../customer.db");
         quint32 crc = 0xffffffffu;
         for (int i = record; i < crcAt; ++i) {
           crc ^= quint8(bytes[i]);
           for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
         }
         crc = ~crc;
         for (int k = 0; k < 4; ++k) bytes[crcAt + k] = char((crc >> (8 * k)) & 0xff);
         f.seek(0);
         f.write(bytes);
         return t;
       },
       {"文件已经损坏。"},
       false},
      {"a database file", [&](const QString& t) { return packFiles(t, {{"customer.db", "c"}, {"darevar.gdb", "db"}}); },
       {"发生Unexpected file in archive: darevar.gdb错误"}, false},
      {"a missing volume",
       [&](const QString& t) {
         QByteArray noise(300000, '\0');
         quint32 x = 11;
         for (char& ch : noise) {
           x = x * 1664525u + 1013904223u;
           ch = char(x >> 24);
         }
         packFiles(t, {{"customer.db", noise}}, 65536);
         QFile::remove(t + ".001");
         return t;
       },
       {"请插入第1张软盘"},
       true},
  };
  const QString before = scalar("SELECT count(*) FROM customer") + "/" + scalar("SELECT count(*) FROM maincheck");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages->clear();
    if (c.cancelDisk) messages->answerButtons({ui::Button::Cancel});
    QFile stale(path(incoming(), "maincheck.db"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("an earlier package's");
    stale.close();
    const QString package = c.make(path(scratch.path(), QString("坏%1.bck").arg(++n)));
    const QStringList volumes = archive::volumeFiles(package);
    TFgetfddata w;
    w.show();
    openPackage(package);
    w.SpeedButton4->click();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), c.shown);
    // The progress hint "数据导入" stepped back before the archive handler spoke.
    EXPECT_EQ(watched->underHint, QStringList{});
    watched->underHint.clear();
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(filesIn(incoming()), QStringList{});
    for (const QString& v : volumes) EXPECT_TRUE(QFileInfo::exists(v)) << v.toStdString();
    EXPECT_TRUE(w.isEnabled());
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM customer") + "/" + scalar("SELECT count(*) FROM maincheck"), before);
  // No restored file is left on this client either.
  EXPECT_EQ(filesIn(QDir(clientRoot.path()).filePath("intemp")), QStringList{});
}

// A package the server rejected leaves its tables in intemp; a damaged one after it clears them, so
// nothing of the first is ever imported with the second.
TEST_F(ImportTest, ARejectedPackageThenADamagedOneImportsNothingOfTheFirst) {
  reply = "此数据包不是分店导出的数据。";
  const QString first = packFiles(path(scratch.path(), "一.bck"), tables());
  TFgetfddata w;
  w.show();
  openPackage(first);
  w.SpeedButton4->click();
  ASSERT_TRUE(script.done());
  ASSERT_EQ(filesIn(incoming()).size(), 3);

  reply = "true";
  const QString second = packFiles(path(scratch.path(), "二.bck"), {{"customer.db", "c"}, {"x.gdb", "db"}});
  messages->clear();
  openPackage(second);
  w.SpeedButton4->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(filesIn(incoming()), QStringList{});
  EXPECT_TRUE(QFileInfo::exists(first));
  EXPECT_TRUE(QFileInfo::exists(second));
}

// The menu items open the import windows with no rights test; the right is tested as the import starts.
TEST(ImportCommandsTest, ImportItemsOpenTheirWindowsWithoutARightsTest) {
  exchange::registerExchangeWindows();
  const QList<client::Command>& table = client::commandTable();
  for (const auto& [control, window] : std::initializer_list<std::pair<const char*, const char*>>{{"N145", "TFgetfddata"},
                                                                                                  {"N148", "TFdralldata"}}) {
    const auto c = std::find_if(table.begin(), table.end(), [&](const client::Command& x) { return x.control == control; });
    ASSERT_NE(c, table.end()) << control;
    EXPECT_EQ(c->window, window);
    EXPECT_TRUE(c->rights.isEmpty()) << control;
    EXPECT_NE(client::commandWindow(window), nullptr) << window;
  }
}

// Both import windows as pictures, and their fixed parts.
TEST_F(ImportTest, WindowsAsPictures) {
  const QString out = qEnvironmentVariable("LUMORA_PICTURES");
  TFgetfddata branch;
  branch.show();
  TFdralldata head;
  head.show();
  EXPECT_EQ(branch.windowTitle(), "导入分店的数据");
  EXPECT_EQ(head.windowTitle(), "导入总部的数据");
  EXPECT_EQ(branch.Label2->text(), "注意：如果数据在分店的电脑上，请先使用拨号连接接通线路。");
  EXPECT_EQ(head.Label2->text(), "注意：如果数据在总部的电脑上，请先使用拨号连接接通线路。");
  for (exchange::ImportWindow* w : std::initializer_list<exchange::ImportWindow*>{&branch, &head}) {
    EXPECT_EQ(w->SpeedButton4->text(), "导入数据(&I)");
    EXPECT_FALSE(w->SpeedButton6->isVisible());
    const QImage image = w->grab().toImage();
    EXPECT_GE(image.width(), 522);
    EXPECT_LE(image.width(), 1366);
    EXPECT_LE(image.height(), 768);
    if (!out.isEmpty()) image.save(QDir(out).filePath(w->objectName() + ".png"));
  }
  QTest::keyClick(&head, Qt::Key_Escape);
  EXPECT_FALSE(head.isVisible());
}

}  // namespace
