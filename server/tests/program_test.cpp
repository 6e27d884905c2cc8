#include "platform/db/database.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

// The program starts on a fresh root and stops cleanly when asked to.
TEST(ServerProgram, StartsOnFreshRootAndStopsOnTerminate) {
  testsupport::TempDir root;
  const QString data = QDir(root.path()).filePath("data");
  QDir().mkpath(data);
  for (const char* f : {"systemset.db", "darevar_backup.gdb"})
    db::Connection(QDir(data).filePath(f), db::OpenMode::Create)
        .execScript("CREATE TABLE systemset (id INTEGER, mkey TEXT, name TEXT, f_value TEXT, f_param TEXT)");
  QProcess p;
  p.start(SERVER_BINARY, {"--root", root.path(), "--no-window"});
  ASSERT_TRUE(p.waitForStarted(5000));
  ASSERT_TRUE(p.waitForReadyRead(10000));
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("started"));
  EXPECT_TRUE(QFile::exists(QDir(data).filePath("darevar.gdb")));
  ::kill(pid_t(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
}
