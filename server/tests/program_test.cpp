#include "testsupport/tempdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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

// Every file and folder under dir, relative to it.
QStringList treeOf(const QString& dir) {
  QStringList found;
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(dir).relativeFilePath(it.next());
  found.sort();
  return found;
}

// Asking for the options prints them and makes nothing: neither the default root around the program
// (a copy of it in a folder of the test's) nor a root named on the command line.
TEST(ServerProgram, HelpPrintsTheOptionsAndMakesNothing) {
  testsupport::TempDir around;
  ASSERT_TRUE(QDir().mkpath(around.file("bin")));
  ASSERT_TRUE(QFile::copy(SERVER_BINARY, around.file("bin/server")));
  // The copy finds its libraries beside it, as the built program does.
  ASSERT_TRUE(QFile::link(QFileInfo(QStringLiteral(SERVER_BINARY)).dir().absoluteFilePath("../lib"), around.file("lib")));
  const QStringList before = treeOf(around.path());
  for (const QStringList& args : {QStringList{"--help"}, QStringList{"-h", "--no-window"},
                                  QStringList{"--root", around.file("named"), "--help"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QProcess p;
    p.start(around.file("bin/server"), args);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* option : {"--root", "--no-window", "--listen", "--port", "--help"})
      EXPECT_TRUE(out.contains(QLatin1String(option))) << option << '\n' << out.toStdString();
    EXPECT_FALSE(out.contains("listening"));
    EXPECT_EQ(treeOf(around.path()), before);
  }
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
