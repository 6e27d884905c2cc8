#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QString waitForLine(QProcess& p, const QString& needle) {
  QString seen;
  while (!seen.contains(needle) && p.waitForReadyRead(10000)) seen += QString::fromUtf8(p.readAllStandardOutput());
  return seen;
}

// A fresh root gets its template, local tables and default account set; the program stops cleanly.
TEST(ServerProgram, StartsOnFreshRootAndStopsOnTerminate) {
  testsupport::TempDir root;
  QProcess p;
  p.start(SERVER_BINARY, {"--root", root.path(), "--no-window", "--listen", "127.0.0.1", "--port", "0"});
  ASSERT_TRUE(p.waitForStarted(5000));
  const QString out = waitForLine(p, "listening");
  EXPECT_TRUE(out.contains("默认帐套")) << out.toStdString() << p.readAllStandardError().toStdString();
  for (const char* f : {"data/darevar.gdb", "data/darevar_backup.gdb", "data/systemset.db", "data/writeset.db",
                        "outtemp", "intemp", "backup", "server.ini"})
    EXPECT_TRUE(QFile::exists(root.file(f))) << f;

  // A second server on the same root ends at once.
  QProcess second;
  second.start(SERVER_BINARY, {"--root", root.path(), "--no-window", "--listen", "127.0.0.1", "--port", "0"});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 1);

  ::kill(pid_t(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
}

TEST(ServerProgram, FailedBindIsReported) {
  testsupport::TempDir root;
  QProcess p;
  p.start(SERVER_BINARY, {"--root", root.path(), "--no-window", "--listen", "203.0.113.1", "--port", "0"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("203.0.113.1"));
}

}  // namespace
