// The latest logins kept across a restart: what a new memory reads of the file an old one wrote.
#include "platform/transport/loginmemory.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace transport;
using namespace std::chrono_literals;

namespace {

std::chrono::milliseconds ageOf(const LoginMemory& memory, const QString& address) {
  const auto logins = memory.logins();
  const auto it = std::find_if(logins.begin(), logins.end(), [&](const LoginMemory::Login& l) { return l.address == address; });
  return it == logins.end() ? -1ms : it->age;
}

// Written whole at a save and read back by the next server: each address with the age of its last
// login; one older than kKept, one later than now, a line no server writes and a file's missing parts
// are passed over; no more than kAddresses are kept, the newest.
TEST(LoginMemory, ANewServerReadsTheLoginsTheLastOneWrote) {
  testsupport::TempDir dir;
  const QString path = QDir(dir.path()).filePath("logins.txt");
  qint64 now = 1'800'000'000'000;
  {
    LoginMemory before(path, [&] { return now; });
    before.note("192.168.1.20");
    now += 60'000;
    before.note("2001:db8::7");
    before.note("192.168.1.20");  // its latest login counts
    now += 9 * 60'000;
    ASSERT_TRUE(before.save());
  }
  // The file holds addresses and times, nothing else.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  file.close();
  EXPECT_EQ(written.count('\n'), 2);
  EXPECT_EQ(written.count('\t'), 2);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("not an address\t" + QByteArray::number(now) + "\n10.0.0.1\tsoon\n10.0.0.3\t" + QByteArray::number(now + 1) +
             "\n10.0.0.2\t" + QByteArray::number(now - 31LL * 24 * 3600 * 1000) + "\n");
  file.close();
  const LoginMemory after(path, [&] { return now; });
  EXPECT_EQ(after.logins().size(), 2u);
  EXPECT_EQ(ageOf(after, "192.168.1.20"), 9min);
  EXPECT_EQ(ageOf(after, "2001:db8::7"), 9min);
  now += std::chrono::milliseconds(LoginMemory::kKept).count();
  EXPECT_TRUE(after.logins().empty()) << "forgotten after kKept";
  // Bounded: the oldest goes.
  LoginMemory full(path, [&] { return now; });
  for (int i = 0; i < LoginMemory::kAddresses + 1; ++i) {
    full.note(QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256));
    ++now;
  }
  ASSERT_TRUE(full.save());
  const LoginMemory reread(path, [&] { return now; });
  EXPECT_EQ(reread.logins().size(), size_t(LoginMemory::kAddresses));
  EXPECT_EQ(ageOf(reread, "10.0.0.1"), -1ms);
  EXPECT_EQ(ageOf(reread, "10.16.0.1"), 1ms);
}

// A file that cannot be written leaves the logins to be written at the next save.
TEST(LoginMemory, ASaveThatFailsIsTriedAgain) {
  testsupport::TempDir dir;
  const QString path = QDir(dir.path()).filePath("gone/logins.txt");
  LoginMemory memory(path);
  memory.note("192.168.1.20");
  EXPECT_FALSE(memory.save());
  ASSERT_TRUE(QDir(dir.path()).mkpath("gone"));
  EXPECT_TRUE(memory.save());
  EXPECT_EQ(LoginMemory(path).logins().size(), 1u);
}

}  // namespace
