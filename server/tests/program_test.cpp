#include "testsupport/tempdir.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

// The program starts on a fresh root and stops cleanly when asked to.
TEST(ServerProgram, StartsOnFreshRootAndStopsOnTerminate) {
  testsupport::TempDir root;
  QProcess p;
  p.start(SERVER_BINARY, {"--root", root.path(), "--no-window"});
  ASSERT_TRUE(p.waitForStarted(5000));
  ASSERT_TRUE(p.waitForReadyRead(10000));
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("started"));
  EXPECT_TRUE(QDir(root.file("data")).exists());
  ::kill(pid_t(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
}
