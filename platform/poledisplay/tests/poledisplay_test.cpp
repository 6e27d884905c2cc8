/*
 * Runs the display code against a pseudo-terminal: bytes sent to the slave path are read back at
 * the master end and compared. The display is state of the whole process, so the tests that open
 * it also reset it, leaving it closed for whichever test runs next.
 */
#include "platform/poledisplay/poledisplay.h"
#include "platform/poledisplay/tests/pty.h"
#include "testsupport/tempdir.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

TEST(PoleDisplay, SendsTheBytesAsGivenToTheDevice) {
  testsupport::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(poledisplay::init(pty.slavePath(), 2400));
  // Control bytes, a carriage return and a byte above 0x7f pass unchanged (raw line).
  const QByteArray total = QByteArray("\x1bs2") + QByteArray("\x1bQA12.5\r");
  EXPECT_TRUE(poledisplay::send(total));
  // With output processing left on, the line feed would arrive as carriage return plus line feed.
  EXPECT_TRUE(poledisplay::send(QByteArray("\x02\x4d\n\xff", 4)));
  const QByteArray expected = total + QByteArray("\x02\x4d\n\xff", 4);
  EXPECT_EQ(pty.read(expected.size()), expected);
  poledisplay::reset();
  EXPECT_FALSE(poledisplay::isOpen());
  EXPECT_FALSE(poledisplay::send("\x0c"));
}

TEST(PoleDisplay, NothingConfiguredOrNoDeviceMeansClosedAndSendsFail) {
  testsupport::TempDir dir;
  // The settings file does not exist, so the device reads as empty.
  EXPECT_FALSE(poledisplay::initFromIni(dir.file("Qarn.ini")));
  EXPECT_FALSE(poledisplay::send("\x1bs2"));
  EXPECT_FALSE(poledisplay::init(dir.file("no-such-device")));
  EXPECT_FALSE(poledisplay::isOpen());
}

TEST(PoleDisplay, TheWorkstationSettingNamesTheDevice) {
  testsupport::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  testsupport::TempDir dir;
  {
    // The inner scope ends the QSettings object, which writes the file before initFromIni reads
    // it.
    QSettings ini(dir.file("Qarn.ini"), QSettings::IniFormat);
    ini.setValue("poledisplay/device", pty.slavePath());
    ini.setValue("poledisplay/baud", 9600);
  }
  ASSERT_TRUE(poledisplay::initFromIni(dir.file("Qarn.ini")));
  EXPECT_TRUE(poledisplay::send("\x1bs4"));
  EXPECT_EQ(pty.read(3), QByteArray("\x1bs4"));
  poledisplay::reset();
}

}  // namespace
