// Backup archives from the main window: the database from a server snapshot, the layout tables, the
// backup on exit, volumes on a removable disk, and the archive component's messages. The client runs
// on a root of its own, apart from the server's.
#include "client/tests/clientfixture.h"

#include "client/dialogs/backupfile.h"
#include "client/shell/navigator.h"
#include "client/dialogs/tfmyhint.h"
#include "platform/archive/archive.h"
#include "server/host/fileops.h"
#include "testsupport/qtprint.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

using ui::Button;

const QString kDate = "2024-03-05";

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

class BackupTest : public ClientTest {
 protected:
  testsupport::TempDir clientRoot;
  testsupport::TempDir scratch;

  QString clientPath(const QString& name) const { return QDir(clientRoot.path()).filePath(name); }
  QString serverBackups() const { return QDir(root.path()).filePath("backup"); }

  void SetUp() override {
    ClientTest::SetUp();
    host::registerFolderOps();
  }

  // Server on root, the client on clientRoot, logged in as user.
  void startUp(const QString& user = "超级用户") {
    if (!server) startServer();
    rootgen::ensureRoot(clientRoot.path());
    QSettings(client::ClientIni(clientRoot.path()).path(), QSettings::IniFormat)
        .setValue("port", QString::number(server->port()));
    module = std::make_unique<Tdata>();
    main = std::make_unique<TFmain>(clientRoot.path());
    confirmAddress();
    login(user);
    confirmDate(kDate);
    main->start();
    ASSERT_TRUE(script.done());
    messages->clear();
  }
  // A later run of the program on the same roots.
  void restart() {
    main.reset();
    module.reset();
    client::resetProgramEnd();
    startUp();
  }
  void setRemovableDisk(const QString& folder) {
    QSettings(client::ClientIni(clientRoot.path()).path(), QSettings::IniFormat).setValue("floppy", folder);
  }
  // The save dialog: checks its folder, suggested name and settings, then accepts name (in its folder
  // when it is not a full path) as typed.
  void chooseArchive(const QString& folder, const QString& suggested, const QString& name = {}) {
    script.then([=](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr) << w->windowTitle().toStdString();
      EXPECT_EQ(d->directory().absolutePath(), folder);
      EXPECT_EQ(d->defaultSuffix(), "bck");
      EXPECT_EQ(d->nameFilters(), QStringList{"(*.bck)"});
      EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
      EXPECT_EQ(d->selectedFiles().value(0), QDir(folder).filePath(suggested + ".bck"));
      if (!name.isEmpty()) d->selectFile(name);
      // As the Save button does, after this step, so that the script can answer the overwrite question.
      QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->accept(); });
    });
  }
  // Restores an archive into a new folder, accepting only names; answers the folder, empty on failure.
  QString restore(const QString& archivePath, const QStringList& names) {
    const QString target = QDir(scratch.path()).filePath(QString("restored%1").arg(++restores_));
    QDir().mkpath(target);
    return archive::restore(archivePath, target, names) ? target : QString();
  }
  // The database restored from an archive, opened alone: its integrity and whether marker is a user.
  void expectDatabaseWith(const QString& archivePath, const QString& marker) {
    const QString folder = restore(archivePath, {"darevar.gdb"});
    ASSERT_FALSE(folder.isEmpty()) << archivePath.toStdString();
    EXPECT_EQ(filesIn(folder), QStringList{"darevar.gdb"});
    db::Connection c(QDir(folder).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    EXPECT_EQ(c.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(c.scalar("select count(*) from userinfo where name = ?", {marker}).toInt(), 1) << marker.toStdString();
  }
  // A user written on the server's account set only, so that an archive holding it came from the server.
  void markServerDatabase(int id, const QString& name) {
    addUser("darevar", id, QString::number(id), name);
  }

  // The message after a backup the user asked for names the archive written.
  static QString backupDone(const QString& archivePath) {
    return "数据备份完成。\n备份文件：" + QDir::toNativeSeparators(archivePath);
  }
  static bool anyBackupDone(const QStringList& texts) {
    return std::any_of(texts.cbegin(), texts.cend(), [](const QString& t) { return t.startsWith("数据备份完成。"); });
  }

 private:
  int restores_ = 0;
};

TEST_F(BackupTest, DatabaseBackupFromF4AndTheNavigatorPacksTheServersSnapshot) {
  startUp();
  const QString folder = clientPath("backup");
  const QString archivePath = QDir(folder).filePath("backup" + kDate + ".bck");
  struct Case {
    const char* path;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"F4",
       [&] {
         main->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
         QTest::keyClick(main.get(), Qt::Key_F4);
       }},
      {"navigator", [&] { main->navigator->Panel4->findChild<QToolButton*>("OutlookBtn35")->click(); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QString marker = QString("备份标记%1").arg(++n);
    markServerDatabase(900 + n, marker);  // written just before the backup
    messages->clear();
    chooseArchive(folder, "backup" + kDate);
    if (n == 2) script.then([](QWidget* w) {  // the same name again: the dialog asks before replacing it
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      box->button(QMessageBox::Yes)->click();
    });
    c.run();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), QStringList{backupDone(archivePath)});
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(archive::volumeFiles(archivePath), QStringList{archivePath});
    EXPECT_EQ(QFile::permissions(archivePath) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    expectDatabaseWith(archivePath, marker);
    EXPECT_EQ(filesIn(serverBackups()), QStringList()) << "the snapshot is removed on the server";
  }
  // The client's own account-set file was never the source.
  EXPECT_EQ(db::Connection(clientPath("data/darevar.gdb")).scalar("select count(*) from userinfo where name like '备份标记%'").toInt(), 0);
}

TEST_F(BackupTest, WithoutTheRightTheDatabaseBackupIsRefusedAndWritesNothing) {
  startServer();
  addUser("darevar", 950, "950", "张三");
  startUp("张三");
  main->PerformClick("N134");
  main->PerformClick("N232");
  EXPECT_EQ(messages->texts(), QStringList({"对不起，您没有此项操作的权限。", "对不起，您没有此项操作的权限。"}));
  EXPECT_TRUE(filesIn(clientPath("backup")).isEmpty());
  EXPECT_TRUE(filesIn(clientPath("peizhi")).isEmpty());
  EXPECT_TRUE(filesIn(serverBackups()).isEmpty());
}

TEST_F(BackupTest, LayoutBackupHoldsExactlyTheThreeLayoutTablesEachStandingAlone) {
  startUp();
  const QString folder = clientPath("peizhi");
  chooseArchive(folder, "peizhi" + kDate);
  main->PerformClick("N232");
  EXPECT_TRUE(script.done());
  const QString archivePath = QDir(folder).filePath("peizhi" + kDate + ".bck");
  EXPECT_EQ(messages->texts(), QStringList{backupDone(archivePath)});
  // Any other entry would fail the restore as unexpected.
  const QString restored = restore(archivePath, {"writeset.db", "readset.db", "printset.db"});
  ASSERT_FALSE(restored.isEmpty());
  EXPECT_EQ(filesIn(restored), QStringList({"printset.db", "readset.db", "writeset.db"}));
  for (const QString& name : QStringList{"writeset", "readset", "printset"}) {
    db::Connection c(QDir(restored).filePath(name + ".db"), db::OpenMode::ReadOnly);
    EXPECT_EQ(c.scalar("PRAGMA integrity_check").toString(), "ok") << name.toStdString();
    EXPECT_EQ(c.scalar("select count(*) from " + name).toInt(),
              db::Connection(clientPath("data/" + name + ".db")).scalar("select count(*) from " + name).toInt())
        << name.toStdString();
  }
}

TEST_F(BackupTest, ExitAsksYesNoCancelWithNoAsDefaultAndArchivesOnlyOnYesWithTheRight) {
  struct Case {
    const char* name;
    const char* user;
    Button answer;
    bool ends;
    bool archive;
  };
  const Case cases[] = {
      {"no", "超级用户", Button::No, true, false},
      {"cancel", "超级用户", Button::Cancel, false, false},
      {"yes without the right", "张三", Button::Yes, true, false},
      {"yes", "超级用户", Button::Yes, true, true},
  };
  startServer();
  addUser("darevar", 950, "950", "张三");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main.reset();
    module.reset();
    client::resetProgramEnd();
    startUp(c.user);
    messages->answerButtons({c.answer});
    const bool closed = main->close();
    ASSERT_EQ(messages->shown().size(), 1u);
    const ui::Shown& q = messages->shown().front();
    EXPECT_EQ(q.text, "是否让系统自动备份数据。");
    EXPECT_EQ(q.title, "确认");
    EXPECT_EQ(q.buttons, QList<Button>({Button::Yes, Button::No, Button::Cancel}));
    EXPECT_EQ(q.defaultButton, Button::No);
    EXPECT_EQ(closed, c.ends);
    EXPECT_EQ(client::programEnding(), c.ends);
    EXPECT_EQ(filesIn(clientPath("autobackup")), c.archive ? QStringList{"backup" + kDate + ".bck"} : QStringList());
  }
  expectDatabaseWith(clientPath("autobackup/backup" + kDate + ".bck"), "张三");
  EXPECT_TRUE(filesIn(serverBackups()).isEmpty());
}

TEST_F(BackupTest, ExitsOnOneDateLeaveOneArchiveAndAFailedOneLeavesTheLastIntact) {
  const QString archivePath = clientPath("autobackup/backup" + kDate + ".bck");
  startUp();
  markServerDatabase(901, "第一次");
  messages->answerButtons({Button::Yes});
  main->close();
  restart();
  markServerDatabase(902, "第二次");
  messages->answerButtons({Button::Yes});
  main->close();
  EXPECT_EQ(messages->texts(), QStringList{"是否让系统自动备份数据。"});  // no message on success
  EXPECT_EQ(filesIn(clientPath("autobackup")), QStringList{"backup" + kDate + ".bck"});
  expectDatabaseWith(archivePath, "第二次");
  const QByteArray before = readAll(archivePath);

  // The third exit cannot reach the server: it ends the program and the archive stays as it was.
  restart();
  server->stop();
  messages->answerButtons({Button::Yes});
  EXPECT_TRUE(main->close());
  EXPECT_TRUE(client::programEnding());
  EXPECT_TRUE(main->isEnabled());
  EXPECT_EQ(main->findChildren<Tfmyhint*>().size(), 0);
  EXPECT_FALSE(anyBackupDone(messages->texts()));
  EXPECT_EQ(readAll(archivePath), before);
  EXPECT_EQ(filesIn(clientPath("autobackup")), QStringList{"backup" + kDate + ".bck"});
}

TEST_F(BackupTest, OnTheRemovableDiskTheBackupSpansVolumesAndAsksForEachDisk) {
  startServer();
  // Random bytes do not compress: over 3 MB of archive, three volumes.
  accountSetExec("CREATE TABLE filler (b BLOB)");
  accountSetExec("INSERT INTO filler VALUES (randomblob(3200000))");
  const QString disk = QDir(scratch.path()).filePath("floppy");
  QDir().mkpath(disk);
  startUp();
  setRemovableDisk(disk);
  const QString folder = clientPath("backup");

  // Cancel at the second disk: nothing under the chosen name, no success message.
  const QString stopped = QDir(disk).filePath("stopped.bck");
  chooseArchive(folder, "backup" + kDate, stopped);
  messages->answerButtons({Button::Cancel});
  main->PerformClick("N134");
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(QFile::exists(stopped));
  EXPECT_FALSE(anyBackupDone(messages->texts()));
  ASSERT_GE(messages->shown().size(), 1u);
  EXPECT_EQ(messages->shown().front().text, "请插入第2张软盘");
  EXPECT_EQ(messages->shown().front().buttons, QList<Button>({Button::Ok, Button::Cancel}));
  EXPECT_TRUE(main->isEnabled());

  messages->clear();
  const QString spanned = QDir(disk).filePath("spanned.bck");
  chooseArchive(folder, "backup" + kDate, spanned);
  messages->answerButtons({Button::Ok, Button::Ok});
  main->PerformClick("N134");
  EXPECT_EQ(messages->texts(), QStringList({"请插入第2张软盘", "请插入第3张软盘", backupDone(spanned)}));
  const QStringList volumes = archive::volumeFiles(spanned);
  ASSERT_EQ(volumes.size(), 3);
  EXPECT_EQ(QFileInfo(volumes[0]).size(), client::kRemovableVolumeBytes);
  EXPECT_EQ(QFileInfo(volumes[1]).size(), client::kRemovableVolumeBytes);
  EXPECT_EQ(volumes[2], spanned);

  // Elsewhere one file, also the backup on exit right after in the same run.
  messages->clear();
  messages->answerButtons({Button::Yes});
  main->close();
  EXPECT_EQ(messages->texts(), QStringList{"是否让系统自动备份数据。"});
  const QString exitArchive = clientPath("autobackup/backup" + kDate + ".bck");
  EXPECT_EQ(archive::volumeFiles(exitArchive), QStringList{exitArchive});
  EXPECT_GT(QFileInfo(exitArchive).size(), 3000000);
}

TEST(BackupFileTest, ErrorTextsOfTheArchiveComponent) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Cannot write to archive", "软盘备份必须使用未损坏的空白软盘，请插入空白软盘再试一次。"},
      {"Stream read error", "文件已经损坏。"},
      {"Cannot read file", "文件已经损坏。"},
      {"Archive not found", "发生Archive not found错误"},
  };
  for (const auto& c : cases) {
    ui::ScriptedMessages messages;
    client::BackupFile component;
    component.BackupFile1Error(c.text);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, c.shown) << c.text;
    EXPECT_EQ(messages.shown()[0].title, "提示");
    EXPECT_EQ(messages.shown()[0].icon, ui::Icon::Information);
  }
}

TEST(BackupFileTest, ARestoredDatabaseTakesTheCurrentNameAndOtherFilesKeepTheirs) {
  testsupport::TempDir dir;
  QDir d(dir.path());
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(d.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  const QString archivePath = d.filePath("x.bck");
  ASSERT_TRUE(archive::pack({write("darevar.gdb", "database"), write("goods.db", "table")}, archivePath, 0));
  d.mkdir("target");
  ui::ScriptedMessages messages;
  client::BackupFile component;
  component.DatabaseFile = "branch";
  ASSERT_TRUE(component.Restore(archivePath, d.filePath("target"), {"branch.gdb", "goods.db"}));
  EXPECT_EQ(filesIn(d.filePath("target")), QStringList({"branch.gdb", "goods.db"}));
  EXPECT_EQ(readAll(d.filePath("target/branch.gdb")), "database");
  EXPECT_EQ(readAll(d.filePath("target/goods.db")), "table");
  EXPECT_FALSE(component.Restore(d.filePath("missing.bck"), d.filePath("target"), {"branch.gdb"}));
  EXPECT_TRUE(messages.shown().empty());
}

// The hint during a backup, for a look by eye when LUMORA_PICTURES names a folder.
TEST(BackupFileTest, HintPicture) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) GTEST_SKIP() << "set LUMORA_PICTURES to a folder to keep the pictures";
  Tfmyhint hint;
  hint.setWindowTitle("数据备份");
  hint.HintKind = "数据备份恢复";
  hint.show();
  client::BackupFile component;
  component.hint = &hint;
  component.BackupFile1Progress("darevar.gdb", 45);
  EXPECT_EQ(hint.Label2->text(), "45%");
  EXPECT_EQ(hint.Label3->text(), "darevar.gdb");
  EXPECT_EQ(hint.ProgressBar1->value(), 45);
  hint.grab().save(QDir(dir).filePath("backup-hint.png"));
  hint.close();

  // The real exit question and save dialog, grabbed and closed as they open.
  const auto grabModal = [dir](const QString& name) {
    QTimer::singleShot(300, [dir, name] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      w->grab().save(QDir(dir).filePath(name));
      client::closeModalWindows();
    });
  };
  grabModal("backup-exit-question.png");
  EXPECT_EQ(ui::confirmYesNoCancel("是否让系统自动备份数据。", Button::No), Button::Cancel);
  testsupport::TempDir folder;
  grabModal("backup-save-dialog.png");
  EXPECT_EQ(client::SaveDialog1(nullptr, folder.path(), "backup2024-03-05"), QString());
}

}  // namespace
