// The login checked by the server: who may do what before login, passwords, re-login, the
// account-set switch and setparam.
#include "adminfixture.h"

#include "server/admin/passwords.h"
#include "server/admin/users.h"
#include "server/host/loginthrottle.h"
#include "platform/transport/frame.h"

#include <QFile>
#include <QHostAddress>
#include <QSslSocket>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace admintest;
using transport::ServerError;

namespace {

TEST(Passwords, StoredTextNamesTheMethodAndChecksOnlyTheRightPassword) {
  const QString stored = admin::HashPassword("秘密 pass", 1000);
  EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$1000$")) << stored.toStdString();
  EXPECT_FALSE(stored.contains("pass"));
  EXPECT_NE(admin::HashPassword("秘密 pass", 1000), stored);  // a fresh salt every time
  EXPECT_TRUE(admin::CheckPassword(stored, "秘密 pass"));
  for (const QString typed : {"", "秘密 Pass", "秘密 pass ", "秘密"}) EXPECT_FALSE(admin::CheckPassword(stored, typed));
  // No password accepts only the empty entry; a stored text of another form matches nothing.
  EXPECT_EQ(admin::HashPassword("", 1000), "");
  // The count travels with the text: a smaller one is an older form, no password is none.
  EXPECT_TRUE(admin::IsOlderHash(stored, 1001));
  EXPECT_FALSE(admin::IsOlderHash(stored, 1000));
  EXPECT_FALSE(admin::IsOlderHash("", 600000));
  EXPECT_TRUE(admin::CheckPassword("", ""));
  EXPECT_FALSE(admin::CheckPassword("", "x"));
  for (const QString bad : {"secret", "pbkdf2-sha256$x$AA==$AA==", "md5$1$AA==$AA==", "pbkdf2-sha256$10$$",
                            "pbkdf2-sha256$999999999$AA==$AA=="})
    EXPECT_FALSE(admin::CheckPassword(bad, "secret")) << bad.toStdString();
}

// Tries sent at once on many connections are counted while they are checked: they get no more than
// tries sent one after another.
TEST(LoginThrottle, TriesUnderWayCountAsFailuresUntilTheyEnd) {
  host::LoginThrottle t;
  qint64 now = 0;
  t.setClock([&] { return now; });
  const QString a = "10.0.0.1";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.admit(a, "张三"), 0);
  // A fifth at once is turned back without a wait: those under way are no failures yet.
  EXPECT_EQ(t.admit(a, "张三"), host::LoginThrottle::kUnderWay);
  EXPECT_EQ(t.admit(a, "李四"), 0);  // other names are not held up
  t.succeeded(a, "李四");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.failed(a, "张三"), 0);
  EXPECT_EQ(t.admit(a, "张三"), 0);
  EXPECT_EQ(t.admit(a, "张三"), 1000);
  EXPECT_EQ(t.failed(a, "张三"), 1000);
  EXPECT_EQ(t.admit(a, "张三"), 1000);
  now += 1000;
  // A check that came to no answer gives its place back.
  EXPECT_EQ(t.admit(a, "张三"), 0);
  t.abandoned(a, "张三");
  EXPECT_EQ(t.admit(a, "张三"), 0);
  EXPECT_EQ(t.failed(a, "张三"), 2000);
  // A name is forgotten a while after its last failure.
  now += host::LoginThrottle::kForgetAfterMs;
  EXPECT_EQ(t.admit(a, "张三"), 0);
  EXPECT_EQ(t.failed(a, "张三"), 0);
}

// A storm of one name's logins (the staff after a power cut) is checked a few at a time: the tries past
// them are turned back as under way, whichever count holds them up, and never turn into failures or
// waits; a guesser whose failures reach the free ones still waits.
TEST(LoginThrottle, TriesPastThoseUnderWayAreTurnedBackWithoutAFailure) {
  host::LoginThrottle t;
  qint64 now = 0;
  t.setClock([&] { return now; });
  constexpr qint64 kUnderWay = host::LoginThrottle::kUnderWay;
  // 45 tries of one name from one address, then from 45 addresses.
  const struct {
    const char* what;
    bool oneAddress;
    int checkedAtOnce;
  } storms[] = {{"one address", true, host::LoginThrottle::kFreeFailures},
                {"many addresses", false, host::LoginThrottle::kFreeNameFailures}};
  for (const auto& storm : storms) {
    SCOPED_TRACE(storm.what);
    const auto address = [&](int i) { return storm.oneAddress ? QStringLiteral("10.0.0.1") : QStringLiteral("10.0.2.%1").arg(i); };
    std::vector<int> underWay;
    int turnedBack = 0;
    for (int i = 0; i < 45; ++i) {
      const qint64 r = t.admit(address(i), "张三");
      if (r == 0) {
        underWay.push_back(i);
      } else {
        EXPECT_EQ(r, kUnderWay) << i;
        ++turnedBack;
      }
    }
    EXPECT_EQ(int(underWay.size()), storm.checkedAtOnce);
    EXPECT_EQ(turnedBack, 45 - storm.checkedAtOnce);
    // Those checked succeed; every one turned back comes again at once and gets in.
    for (const int i : underWay) t.succeeded(address(i), "张三");
    for (int i = 0; i < 45; ++i) {
      if (std::find(underWay.begin(), underWay.end(), i) != underWay.end()) continue;
      ASSERT_EQ(t.admit(address(i), "张三"), 0) << i;
      t.succeeded(address(i), "张三");
    }
    EXPECT_EQ(t.entries(), 0) << "nothing is kept of a storm that got in";
  }
  // A guesser at its free failures with a try under way: the next waits, as after a failure.
  const QString guesser = "10.0.0.66";
  for (int i = 0; i < host::LoginThrottle::kFreeFailures; ++i) {
    ASSERT_EQ(t.admit(guesser, "李四"), 0);
    EXPECT_EQ(t.failed(guesser, "李四"), 0);
  }
  ASSERT_EQ(t.admit(guesser, "李四"), 0);
  EXPECT_EQ(t.admit(guesser, "李四"), 1000);
  EXPECT_EQ(t.failed(guesser, "李四"), 1000);
  EXPECT_EQ(t.admit(guesser, "李四"), 1000);
}

// One machine guessing never keeps the same user out from another; many machines together are slowed
// once their free failures add up to the name's.
TEST(LoginThrottle, CountsPerAddressAndNameWithAFarHigherCountPerName) {
  host::LoginThrottle t;
  qint64 now = 0;
  t.setClock([&] { return now; });
  const auto fail = [&](const QString& address, const QString& name) {
    EXPECT_EQ(t.admit(address, name), 0) << address.toStdString();
    return t.failed(address, name);
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fail("10.0.0.66", "超级用户"), 0);
  EXPECT_EQ(fail("10.0.0.66", "超级用户"), 1000);
  // The guesser goes on, from now on one try a wait; the owner's machine is not held up.
  for (int i = 0; i < 20; ++i) {
    now += 30000;
    EXPECT_GT(fail("10.0.0.66", "超级用户"), 0);
    EXPECT_EQ(t.admit("10.0.0.9", "超级用户"), 0);
    t.abandoned("10.0.0.9", "超级用户");
  }
  EXPECT_GT(t.admit("10.0.0.66", "超级用户"), 0);
  // Ten machines' four free failures each reach the name's forty: the next failure anywhere makes every
  // machine wait.
  for (int m = 1; m < 10; ++m)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fail(QStringLiteral("10.0.1.%1").arg(m), "超级用户"), 0) << m << " " << i;
  EXPECT_EQ(t.admit("10.0.0.9", "超级用户"), 0);
  EXPECT_EQ(t.failed("10.0.0.9", "超级用户"), 1000);
  EXPECT_EQ(t.admit("10.0.0.10", "超级用户"), 1000);
  EXPECT_EQ(t.admit("10.0.0.10", "张三"), 0);  // other names are not held up
}

// One machine trying many names waits as one trying one name does, once its free failures across
// names are spent; a success of another name there does not start that count afresh, another machine
// is not held up, and the count is forgotten a while after its last failure.
TEST(LoginThrottle, AnAddressTryingManyNamesWaitsWhateverNameSucceedsThere) {
  host::LoginThrottle t;
  qint64 now = 0;
  t.setClock([&] { return now; });
  const QString a = "10.0.0.66";
  const auto name = [](int i) { return QStringLiteral("猜%1").arg(i); };
  for (int i = 0; i < host::LoginThrottle::kFreeAddressFailures; ++i) {
    ASSERT_EQ(t.admit(a, name(i)), 0) << i;
    EXPECT_EQ(t.failed(a, name(i)), 0) << i;
    if (i == 10) {
      ASSERT_EQ(t.admit(a, "李四"), 0);
      t.succeeded(a, "李四");
    }
  }
  ASSERT_EQ(t.admit(a, "李四"), 0);
  t.succeeded(a, "李四");
  const struct {
    qint64 waitMs;
  } steps[] = {{1000}, {2000}, {4000}, {8000}, {16000}, {30000}, {30000}};
  int next = host::LoginThrottle::kFreeAddressFailures;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.waitMs);
    ASSERT_EQ(t.admit(a, name(next)), 0);
    EXPECT_EQ(t.failed(a, name(next)), step.waitMs);
    ++next;
    EXPECT_EQ(t.admit(a, "李四"), step.waitMs);  // the right password of another name waits too
    EXPECT_EQ(t.admit("10.0.0.9", name(next)), 0);
    t.abandoned("10.0.0.9", name(next));
    now += step.waitMs;
  }
  // The count lasts until 15 minutes after the last failure.
  now += host::LoginThrottle::kForgetAfterMs - 30000 - 1;
  ASSERT_EQ(t.admit(a, name(next)), 0);
  EXPECT_EQ(t.failed(a, name(next)), 30000);
  ++next;
  now += host::LoginThrottle::kForgetAfterMs;
  ASSERT_EQ(t.admit(a, name(next)), 0);
  EXPECT_EQ(t.failed(a, name(next)), 0);
}

// Whatever names arrive from however many addresses, each table holds a bounded number of entries
// keyed by digests; when a table is full the entries that cost nothing yet give way, never one that
// makes a name wait. The guessed name waits on at its address, and its owner elsewhere gets in.
TEST(LoginThrottle, ANameThatWaitsIsKeptWhateverNamesFollowFromAnyAddress) {
  host::LoginThrottle t;
  qint64 now = 0;
  t.setClock([&] { return now; });
  const QString guesser = "10.0.0.66";
  const QString owner = "10.0.0.9";
  const QString guessed = "超级用户";
  for (int i = 0; i < host::LoginThrottle::kFreeFailures; ++i) {
    ASSERT_EQ(t.admit(guesser, guessed), 0);
    EXPECT_EQ(t.failed(guesser, guessed), 0);
  }
  ASSERT_EQ(t.admit(guesser, guessed), 0);
  EXPECT_EQ(t.failed(guesser, guessed), 1000);

  // 4,096 other machines, each within its free failures, send more made-up names than a table holds.
  const QString longName(64, QChar(u'名'));
  const int machines = 4096;
  const int namesEach = host::LoginThrottle::kMaxEntries / machines + 1;
  ASSERT_LT(namesEach, host::LoginThrottle::kFreeAddressFailures);
  for (int m = 0; m < machines; ++m) {
    const QString address = QStringLiteral("10.1.%1.%2").arg(m / 256).arg(m % 256);
    for (int i = 0; i < namesEach; ++i) {
      const QString name = longName + QString::number(m * namesEach + i);
      ASSERT_EQ(t.admit(address, name), 0) << address.toStdString() << " " << i;
      ASSERT_EQ(t.failed(address, name), 0);
    }
    now += 50;  // about 3.4 minutes in all
  }
  EXPECT_LE(t.entries(), 4 * host::LoginThrottle::kMaxEntries);
  // The guessed name's sixth failure costs the wait after five: its count was kept.
  ASSERT_EQ(t.admit(guesser, guessed), 0);
  EXPECT_EQ(t.failed(guesser, guessed), 2000);

  // 5,000 made-up names from the guesser itself: past its free failures across names it waits too.
  int checked = 0;
  for (int i = 0; i < 5000; ++i) {
    const QString name = longName + QStringLiteral("g%1").arg(i);
    if (t.admit(guesser, name) > 0) {
      now += 20;
      continue;
    }
    ++checked;
    t.failed(guesser, name);
  }
  // Its free failures left (the 7th to the 21st), then one try after each wait of 1, 2, 4, 8, 16, 30
  // and 30 s in the 100 s these tries took.
  EXPECT_EQ(checked, host::LoginThrottle::kFreeAddressFailures - 6 + 1 + 7);
  EXPECT_GT(t.admit(guesser, guessed), 0);
  // Its owner from another machine is admitted at once.
  EXPECT_EQ(t.admit(owner, guessed), 0);
  t.succeeded(owner, guessed);
}

// A flood of one name's wrong passwords from a network of guessers, while a till of that name logs in
// from the shop's network: the flood's failures make its own network wait, never the till, neither
// the one that logged in lately nor one from another network never seen (its first login after a
// restart); the till's success takes only its own failures off the name's count, so the flood's next
// try still waits.
TEST(LoginThrottle, AFloodOfWrongPasswordsOfANameKeepsNoTillOfThatNameWaiting) {
  host::LoginThrottle t;
  qint64 now = 0;
  t.setClock([&] { return now; });
  const QString name = "收银";
  const QString till = "192.168.1.20";
  const QString firstLogin = "192.168.2.30";
  // The till logged in a minute ago, after two slips of its own.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(t.admit(till, name), 0);
    t.failed(till, name);
  }
  ASSERT_EQ(t.admit(till, name), 0);
  t.succeeded(till, name);
  EXPECT_TRUE(t.stands(till));
  EXPECT_FALSE(t.stands(firstLogin));
  now += 60000;
  // Ten guessers of one /24 spend their free failures of the name, the name's free failures in all.
  const int guessers = host::LoginThrottle::kFreeNameFailures / host::LoginThrottle::kFreeFailures;
  for (int g = 0; g < guessers; ++g)
    for (int i = 0; i < host::LoginThrottle::kFreeFailures; ++i) {
      const QString address = QStringLiteral("10.1.0.%1").arg(1 + g);
      ASSERT_EQ(t.admit(address, name), 0) << g << " " << i;
      t.failed(address, name);
    }
  ASSERT_EQ(t.admit("10.1.0.100", name), 0);
  EXPECT_EQ(t.failed("10.1.0.100", name), 1000) << "past the name's free failures";
  const struct {
    const char* who;
    QString address;
    qint64 wait;
  } tries[] = {
      {"a guesser of that network never seen", "10.1.0.101", 1000},
      {"the till that logged in lately", till, 0},
      {"a till from another network, its first login", firstLogin, 0},
  };
  for (const auto& at : tries) {
    SCOPED_TRACE(at.who);
    EXPECT_EQ(t.admit(at.address, name), at.wait);
    if (at.wait == 0) t.succeeded(at.address, name);
  }
  // Both tills' successes left the flood's failures on the name: the guessers still wait.
  EXPECT_EQ(t.admit("10.1.0.102", name), 1000);
  EXPECT_TRUE(t.stands(firstLogin));
  // A shop's network where clerks slipped as often as a shop's clerks may, ten times: its first logins
  // are not held by the flood's count of the name; the eleventh slip there, and its strangers wait on
  // the name too.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(t.admit(QStringLiteral("192.168.3.%1").arg(10 + i), name), 0);
    t.failed(QStringLiteral("192.168.3.%1").arg(10 + i), name);
    EXPECT_EQ(t.admit("192.168.3.40", name), 0) << "after " << i + 1 << " slips";
    t.abandoned("192.168.3.40", name);
  }
  ASSERT_EQ(t.admit("192.168.3.20", name), 0);
  t.failed("192.168.3.20", name);
  EXPECT_GT(t.admit("192.168.3.41", name), 0);
  // Forty strangers' tries of the name under way, each from a network never seen: the next stranger's
  // is turned back as under way, never the till's.
  for (int i = 0; i < host::LoginThrottle::kFreeNameFailures; ++i) ASSERT_EQ(t.admit(QStringLiteral("10.9.%1.1").arg(i), name), 0);
  EXPECT_EQ(t.admit("10.9.99.1", name), host::LoginThrottle::kUnderWay);
  EXPECT_EQ(t.admit(till, name), 0);
  // Standing lasts ten minutes from the login: nine minutes after it the address stands, eleven after
  // it no longer.
  now = 60000 + 9 * 60000;
  EXPECT_TRUE(t.stands(firstLogin));
  EXPECT_EQ(t.admit(firstLogin, name), 0) << "a till nine minutes after its login";
  t.abandoned(firstLogin, name);
  now = 60000 + 11 * 60000;
  EXPECT_FALSE(t.stands(firstLogin));
  EXPECT_FALSE(t.stands(till));
}

// During a flood, password checks of addresses without standing run one at a time, those of a network
// that failed the name less first, else in the order they came; a till's (an address a login succeeded
// from) is taken at once beside the one running.
TEST(LoginThrottle, StrangersChecksRunOneAtATimeInOrderAndATillsRunsBesideThem) {
  host::LoginThrottle t;
  const QString name = "收银";
  const QString till = "192.168.1.20";
  ASSERT_EQ(t.admit(till, name), 0);
  t.succeeded(till, name);
  // A network guessing the name: a flood.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(t.admit(QStringLiteral("10.9.0.%1").arg(1 + i), name), 0);
    t.failed(QStringLiteral("10.9.0.%1").arg(1 + i), name);
  }
  std::optional<host::LoginThrottle::CheckTurn> running(t.checkTurn("10.1.0.1", name));
  ASSERT_TRUE(running->taken());
  std::mutex mutex;
  std::vector<QString> order;
  // Each check waits for its turn at most a minute: a rule broken ends the test failing, not hanging.
  const auto check = [&](const QString& address) {
    const host::LoginThrottle::CheckTurn turn = t.checkTurn(address, name, 60000);
    std::lock_guard lock(mutex);
    order.push_back(turn.taken() ? address : address + " (no turn)");
  };
  const auto waitFor = [&](int waiting) {
    const QDeadlineTimer deadline(10000);
    while (t.checksWaiting() < waiting && !deadline.hasExpired()) std::this_thread::yield();
    return t.checksWaiting() >= waiting;
  };
  std::vector<std::thread> strangers;
  for (const char* address : {"10.9.0.50", "10.1.0.2", "10.2.0.3"}) {
    strangers.emplace_back(check, QString::fromLatin1(address));
    EXPECT_TRUE(waitFor(int(strangers.size()))) << address << " did not wait behind the check running";
  }
  // The till's check starts while the stranger's runs and three more wait; it waits for none.
  const auto tillCheck = std::async(std::launch::async, check, till);
  EXPECT_EQ(tillCheck.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the till waited in the strangers' line";
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(order.empty() ? QString() : order.front(), till);
  }
  EXPECT_EQ(t.checksWaiting(), 3);
  running.reset();
  for (std::thread& s : strangers) s.join();
  tillCheck.wait();
  EXPECT_EQ(order, (std::vector<QString>{till, "10.1.0.2", "10.2.0.3", "10.9.0.50"}));
  EXPECT_EQ(t.checksWaiting(), 0);
}

// Strangers' checks wait in one line only while wrong passwords are being refused: ten within a minute
// (of any names, from anywhere). Otherwise, the morning's tills logging in together, each is checked at
// once beside the others, on every core.
TEST(LoginThrottle, StrangersChecksRunSideBySideUnlessWrongPasswordsAreBeingRefused) {
  host::LoginThrottle t;
  qint64 now = 1000000;
  t.setClock([&] { return now; });
  // Whether a second stranger's check starts while one runs (the second, in a thread of its own, would
  // take its turn once the first ends: the test ends whatever the rules).
  const auto sideBySide = [&] {
    std::optional<host::LoginThrottle::CheckTurn> first(t.checkTurn("10.1.0.1", "收银", 0));
    auto second = std::async(std::launch::async, [&] { return t.checkTurn("10.2.0.1", "店长", 0).taken(); });
    const bool ended = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const bool firstTaken = first->taken();
    first.reset();
    EXPECT_TRUE(ended) << "a check waited past its wait";
    return firstTaken && second.get() && ended;
  };
  const auto refuse = [&](int i) {
    const QString address = QStringLiteral("172.16.%1.1").arg(i);
    ASSERT_EQ(t.admit(address, QStringLiteral("名%1").arg(i)), 0);
    t.failed(address, QStringLiteral("名%1").arg(i));
  };
  EXPECT_TRUE(sideBySide()) << "no password refused";
  for (int i = 0; i < 9; ++i) {
    refuse(i);
    now += 6000;
  }
  EXPECT_TRUE(sideBySide()) << "nine refused in 54 s";
  refuse(9);
  EXPECT_FALSE(sideBySide()) << "ten refused within a minute";
  // The first of the ten a minute old: nine within the last minute.
  now += 6000;
  EXPECT_TRUE(sideBySide()) << "nine of the ten within the last minute";
  refuse(10);
  EXPECT_FALSE(sideBySide()) << "ten again within a minute";
  now += 60000;
  EXPECT_TRUE(sideBySide()) << "a quiet minute";
}

// A stranger's check waits for its turn only so long: past it the turn is not taken and the check
// leaves the line, which goes on without it; the login is then answered that others are being checked,
// no failure counted, and its next try is checked at once once the line is free.
TEST(LoginThrottle, AStrangersCheckLeavesTheLineWhenItsWaitIsOver) {
  host::LoginThrottle t;
  const QString name = "收银";
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(t.admit(QStringLiteral("10.9.0.%1").arg(1 + i), name), 0);
    t.failed(QStringLiteral("10.9.0.%1").arg(1 + i), name);
  }
  std::optional<host::LoginThrottle::CheckTurn> running(t.checkTurn("10.1.0.1", name));
  ASSERT_TRUE(running->taken());
  auto late = std::async(std::launch::async, [&] { return t.checkTurn("10.1.0.2", name, 200).taken(); });
  const bool ended = late.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) running.reset();  // the check then takes its turn, and the test ends
  ASSERT_TRUE(ended) << "the wait has no end";
  EXPECT_FALSE(late.get());
  EXPECT_EQ(t.checksWaiting(), 0);
  // Another waits as long as it may, and takes its turn when the running check ends.
  auto next = std::async(std::launch::async, [&] { return t.checkTurn("10.1.0.3", name, 60000).taken(); });
  const QDeadlineTimer deadline(10000);
  while (t.checksWaiting() < 1 && !deadline.hasExpired()) std::this_thread::yield();
  EXPECT_EQ(t.checksWaiting(), 1);
  running.reset();
  ASSERT_EQ(next.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(next.get());
  EXPECT_TRUE(t.checkTurn("10.1.0.4", name, 0).taken()) << "the line is free";
}

// 200,000 made-up names from 10,000 addresses, each address's free failures, tried from a thread per
// address as the server takes each connection in a thread of its own: the resident memory stays within
// 16 MB of what it was before the throttle was made. A hash table grown from many threads left its
// pieces in every thread's allocator (over 50 MB here, growing with the names).
TEST(LoginThrottle, MadeUpNamesFromManyThreadsKeepTheMemoryBounded) {
  const auto resident = [] {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return qint64(-1);
    return f.readAll().split(' ').value(1).toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
  };
  const qint64 before = resident();
  ASSERT_GT(before, 0);
  auto t = std::make_unique<host::LoginThrottle>();
  constexpr int kAddresses = 10000;
  constexpr int kNames = host::LoginThrottle::kFreeAddressFailures;
  constexpr int kAtOnce = 64;
  std::atomic<int> refused{0};
  for (int first = 0; first < kAddresses; first += kAtOnce) {
    std::vector<std::thread> wave;
    for (int a = first; a < std::min(first + kAtOnce, kAddresses); ++a)
      wave.emplace_back([&t, &refused, a] {
        const QString address = QStringLiteral("10.%1.%2.%3").arg(a / 65536).arg(a / 256 % 256).arg(a % 256);
        for (int n = 0; n < kNames; ++n) {
          const QString name = QStringLiteral("made-up-%1-%2").arg(a).arg(n);
          if (t->admit(address, name) > 0)
            ++refused;
          else
            t->failed(address, name);
        }
      });
    for (std::thread& w : wave) w.join();
  }
  const qint64 grown = resident() - before;
  std::cout << "[ figures ] resident memory after " << kAddresses * kNames << " names: " << grown / 1024 << " KB more\n";
  EXPECT_EQ(refused.load(), 0);  // every try within the free failures of its address and name
  EXPECT_LE(t->entries(), 4 * host::LoginThrottle::kMaxEntries);
  EXPECT_LE(grown, 16 * 1024 * 1024);
}

class LoginTest : public AdminTest {};

TEST_F(LoginTest, BeforeLoginOnlyTheLoginDialogsRequestsAreAnswered) {
  addUser("王五", "003");
  addUser("张三", "001");
  auto c = connect();
  EXPECT_NO_THROW(c->ping());
  EXPECT_FALSE(c->call("Isactive").has_value());
  EXPECT_EQ(call(*c, "getzt"), "默认帐套|分店");
  // The names in the dialog's order: by number, then id (the super user has no number).
  QStringList names;
  for (const QCborValue& row : c->request("usernames").value(QStringLiteral("rows")).toArray())
    names << row.toArray().at(0).toString() + ":" + row.toArray().at(1).toString();
  EXPECT_EQ(names, QStringList({":超级用户", "001:张三", "003:王五"}));
  for (auto request : std::initializer_list<std::function<void()>>{
           [&] { c->call("setparam", {"超级用户|2024-03-05"}); },
           [&] { c->call("writeuserinfo", {"添加", "9|李四"}); },
           [&] { c->open(1, "SELECT name FROM userinfo"); },
           [&] { setPassword(*c, 1, "x"); },
           [&] { c->request("changepassword", {}); }})
    EXPECT_EQ(failure(request).first, "refused");
}

TEST_F(LoginTest, PasswordsAreCheckedOnTheServerAndNeverShown) {
  const qint64 zhang = addUser("张三", "001");
  auto admin = session();
  // The users window sets a password; no hash ever comes back through the providers.
  setPassword(*admin, zhang, "zs-123");
  const auto rows = admin->open(1, "SELECT f_password, name FROM userinfo WHERE id = ?", {zhang}).rows;
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(db::valueText(rows.at(0).at(0)).isEmpty());
  EXPECT_TRUE(database()->scalar("SELECT f_password FROM userinfo WHERE id = ?", {zhang}).toString().startsWith("pbkdf2"));

  auto c = connect();
  for (const QString wrong : {"", "ZS-123", "zs-1234"}) {
    const auto [kind, message] = failure([&] { login(*c, "张三", wrong); });
    EXPECT_EQ(kind, "refused");
    EXPECT_EQ(message, "密码不正确，请重新输入。");
  }
  EXPECT_EQ(failure([&] { login(*c, "没有这个人", ""); }).first, "refused");
  EXPECT_EQ(failure([&] { c->open(1, "SELECT 1"); }).first, "refused");  // still not logged in
  login(*c, "张三", "zs-123");
  EXPECT_EQ(call(*c, "setparam", {"张三|2024-03-05"}), "darevar|默认帐套");
  // The super user has no password: only the empty entry logs in.
  auto d = connect();
  EXPECT_EQ(failure([&] { login(*d, kSuper, "x"); }).first, "refused");
  EXPECT_NO_THROW(login(*d, kSuper, ""));
}

TEST_F(LoginTest, FiveWrongPasswordsInARowCloseTheConnection) {
  std::atomic<qint64> now{0};
  server->state.loginThrottle.setClock([&] { return now.load(); });
  auto c = connect();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(failure([&] { login(*c, kSuper, "x"); }).first, "refused");
  login(*c, kSuper, "");  // a success starts the count again
  for (int i = 0; i < 4; ++i) EXPECT_EQ(failure([&] { login(*c, kSuper, "x"); }).first, "refused");
  EXPECT_NO_THROW(c->ping());
  EXPECT_EQ(failure([&] { login(*c, kSuper, "x"); }).first, "refused");  // the fifth still gets its answer
  EXPECT_THROW(c->ping(), transport::ConnectionLostError);
  // Other connections are not touched (once the name's wait is over).
  now += host::LoginThrottle::kLongestWaitMs;
  EXPECT_NO_THROW(session());
}

// Reconnecting buys a guesser nothing: from the fifth failure on, a name's next try waits, twice as
// long after each further failure up to 30 s, on a clock the test turns. A try that comes too early is
// refused unchecked, the right password too; other names are not held up; a success starts afresh.
// A refused login tells the client which it is: a wrong password, a wait after failures, or other
// tries of the name being checked. Only a wrong password counts against the connection: tries turned
// back while others are checked, more of them than the connection's five, leave it open.
TEST_F(LoginTest, ARefusedLoginSaysWhichItIsAndOnlyAWrongPasswordCountsAgainstTheConnection) {
  std::atomic<qint64> now{1000000};
  host::LoginThrottle& throttle = server->state.loginThrottle;
  throttle.setClock([&] { return now.load(); });
  const qint64 zhang = addUser("张三");
  {
    auto admin = session();
    setPassword(*admin, zhang, "zs");
  }
  const auto answer = [&](transport::ClientConnection& c, const QString& password) {
    try {
      login(c, "张三", password);
      return QStringLiteral("admitted");
    } catch (const ServerError& e) {
      return QString(e.kind() + " " + e.cause() + " " + e.message());
    }
  };
  auto c = connect();
  // Four tries of the name from this address are being checked on other connections.
  for (int i = 0; i < host::LoginThrottle::kFreeFailures; ++i) ASSERT_EQ(throttle.admit("127.0.0.1", "张三"), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(answer(*c, "zs"), "refused underway 正在验证其他登录，请稍后再试。") << i;
  for (int i = 0; i < host::LoginThrottle::kFreeFailures; ++i) throttle.abandoned("127.0.0.1", "张三");
  EXPECT_EQ(answer(*c, "x"), "refused wrongpassword 密码不正确，请重新输入。");
  EXPECT_EQ(answer(*c, "zs"), "admitted");
  for (int i = 0; i < 5; ++i) {
    auto guesser = connect();
    EXPECT_EQ(answer(*guesser, "x"), "refused wrongpassword 密码不正确，请重新输入。");
  }
  auto late = connect();
  EXPECT_EQ(answer(*late, "zs"), "refused wait 密码输入错误次数过多，请1秒后再试。");
}

TEST_F(LoginTest, FailedLoginsMakeTheNamesNextTryWaitLongerEachTime) {
  std::atomic<qint64> now{1000000};
  server->state.loginThrottle.setClock([&] { return now.load(); });
  const qint64 zhang = addUser("张三");
  addUser("李四");
  {
    auto admin = session();
    setPassword(*admin, zhang, "zs");
  }
  const QString wrong = "密码不正确，请重新输入。";
  const auto tryLogin = [&](const QString& name, const QString& password) {
    auto c = connect();  // a fresh connection each time, as a guesser would reconnect
    return failure([&] { login(*c, name, password); });
  };
  const auto waitText = [](int seconds) { return QStringLiteral("密码输入错误次数过多，请%1秒后再试。").arg(seconds); };

  for (int i = 0; i < 4; ++i) EXPECT_EQ(tryLogin("张三", "x").second, wrong);
  EXPECT_EQ(tryLogin("张三", "zs").first, "answered");  // the dialog's tries and a slip cost nothing
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tryLogin("张三", "x").second, wrong);
  EXPECT_EQ(tryLogin("张三", "zs"), std::make_pair(QStringLiteral("refused"), waitText(1)));
  EXPECT_EQ(tryLogin("李四", ""), std::make_pair(QStringLiteral("answered"), QString()));
  now += 999;
  EXPECT_EQ(tryLogin("张三", "zs").second, waitText(1));
  now += 1;
  EXPECT_EQ(tryLogin("张三", "zs").first, "answered");

  // Each further failure doubles the wait, up to 30 s; an early try does not lengthen it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tryLogin("张三", "x").second, wrong);
  const struct {
    qint64 waitMs;
  } steps[] = {{1000}, {2000}, {4000}, {8000}, {16000}, {30000}, {30000}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.waitMs);
    EXPECT_EQ(tryLogin("张三", "x").second, wrong);
    EXPECT_EQ(tryLogin("张三", "x").second, waitText(int(step.waitMs / 1000)));
    now += step.waitMs - 1;
    EXPECT_EQ(tryLogin("张三", "zs").second, waitText(1));
    now += 1;
  }
  EXPECT_EQ(tryLogin("张三", "zs").first, "answered");
  EXPECT_EQ(tryLogin("张三", "x").second, wrong);  // the success started the count again
  // An unknown name waits the same way, so a wait tells nothing about who exists (once this address's
  // failures across names are forgotten).
  now += host::LoginThrottle::kForgetAfterMs;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tryLogin("没有这个人", "x").second, wrong);
  EXPECT_EQ(tryLogin("没有这个人", "x").second, waitText(1));
}

// The stored text names its rounds: an older form still logs in, and that login rewrites it at the
// server's count (server.ini's password-iterations); a failed one leaves it alone.
TEST_F(LoginTest, AnOlderPasswordFormStillLogsInAndIsRewritten) {
  const qint64 zhang = addUser("张三");
  server->state.passwordIterations = 2000;
  const QString older = admin::HashPassword("旧密码", 500);
  database()->exec("UPDATE userinfo SET f_password = ? WHERE id = ?", {older, zhang});
  const auto stored = [&] { return database()->scalar("SELECT f_password FROM userinfo WHERE id = ?", {zhang}).toString(); };

  auto c = connect();
  EXPECT_EQ(failure([&] { login(*c, "张三", "新密码"); }).first, "refused");
  EXPECT_EQ(stored(), older);
  login(*c, "张三", "旧密码");
  const QString rewritten = stored();
  EXPECT_TRUE(rewritten.startsWith("pbkdf2-sha256$2000$")) << rewritten.toStdString();
  EXPECT_TRUE(admin::CheckPassword(rewritten, "旧密码"));
  login(*connect(), "张三", "旧密码");
  EXPECT_EQ(stored(), rewritten);  // current already: not written again
  // A password set now takes the server's count too.
  auto admin = session();
  setPassword(*admin, zhang, "另一个");
  EXPECT_TRUE(stored().startsWith("pbkdf2-sha256$2000$")) << stored().toStdString();
}

TEST_F(LoginTest, ReloginBindsAnotherUserOnlyOnSuccess) {
  addUser("张三");
  const qint64 li = addUser("李四");
  {
    auto admin = session();
    setPassword(*admin, li, "ls");
  }
  auto c = session("张三");
  EXPECT_EQ(failure([&] { login(*c, "李四", "wrong"); }).first, "refused");
  EXPECT_EQ(call(*c, "setparam", {"张三|2024-03-06"}), "darevar|默认帐套");  // still 张三
  login(*c, "李四", "ls");
  const auto [kind, message] = failure([&] { c->call("setparam", {"张三|2024-03-06"}); });
  EXPECT_EQ(kind, "refused");
  EXPECT_EQ(message, kNoRight);
  EXPECT_EQ(call(*c, "setparam", {"李四|2024-03-06"}), "darevar|默认帐套");
}

TEST_F(LoginTest, SetparamNamesTheBoundUserAndKeepsTheDateAsSent) {
  database()->exec("UPDATE userinfo SET newsid = 4 WHERE id = 1");
  auto c = connect();
  login(*c, kSuper);
  // Another name is refused with the no-right text, so it cannot be split as a file name.
  EXPECT_EQ(failure([&] { c->call("setparam", {"张三|2024-03-05"}); }).second, kNoRight);
  EXPECT_EQ(failure([&] { c->call("setparam", {"超级用户"}); }).first, "method");
  EXPECT_EQ(call(*c, "setparam", {"超级用户|2024-13-45"}), "darevar|默认帐套");  // not validated here
  // The notice id comes from the user's row: a newer notice is offered from id 4 on.
  server->state.setNewsId("默认帐套", "6");
  EXPECT_EQ(call(*c, "ifgetnews"), "4");
  // The business date is what a log line takes.
  EXPECT_EQ(call(*c, "writeinfo", {"短信收发记录录入", "", "138|手动发送|你好"}), "true");
  EXPECT_EQ(database()->scalar("SELECT rq FROM noteinout").toString(), "2024-13-45");
}

TEST_F(LoginTest, SetztDropsTheLoginAndUsersBelongToEachSet) {
  const qint64 zhang = addUser("张三");
  auto c = session("张三");
  ASSERT_EQ(call(*c, "setzt", {"分店"}), "true");
  EXPECT_EQ(failure([&] { c->call("setparam", {"张三|2024-03-05"}); }).first, "refused");
  EXPECT_EQ(failure([&] { c->open(1, "SELECT 1"); }).first, "refused");
  // 张三 is a user of the default set only.
  EXPECT_EQ(failure([&] { login(*c, "张三"); }).first, "refused");
  login(*c, kSuper);
  EXPECT_EQ(call(*c, "setparam", {"超级用户|2024-03-05"}), "branch|分店");
  EXPECT_GT(zhang, 1);
}

TEST_F(LoginTest, ChangepasswordChecksTheOldPasswordOnTheServer) {
  addUser("张三");
  auto c = session("张三");
  auto change = [&](const QString& oldPassword, const QString& newPassword) {
    QCborMap f;
    f.insert(QStringLiteral("old"), oldPassword);
    f.insert(QStringLiteral("new"), newPassword);
    c->request("changepassword", f);
  };
  change("", "first");
  const auto [kind, message] = failure([&] { change("wrong", "second"); });
  EXPECT_EQ(kind, "refused");
  EXPECT_EQ(message, "对不起，您的旧密码输入不正确。");
  auto d = connect();
  EXPECT_EQ(failure([&] { login(*d, "张三", "second"); }).first, "refused");
  EXPECT_NO_THROW(login(*d, "张三", "first"));
  change("first", "second");
  EXPECT_EQ(failure([&] { login(*d, "张三", "first"); }).first, "refused");
  EXPECT_NO_THROW(login(*d, "张三", "second"));
}

// A login sent from another loopback address, on a socket of its own: the reply's error kind and
// message, or "answered".
std::pair<QString, QString> loginFrom(const QString& address, quint16 port, const QString& name, const QString& password) {
  QSslSocket socket;
  if (!socket.bind(QHostAddress(address))) return {"cannot bind", socket.errorString()};
  socket.setPeerVerifyMode(QSslSocket::VerifyNone);  // the test server's throwaway certificate
  socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
  if (!socket.waitForEncrypted(10000)) return {"cannot connect", socket.errorString()};
  QCborMap request;
  request.insert(QStringLiteral("id"), 1);
  request.insert(QStringLiteral("op"), QStringLiteral("login"));
  request.insert(QStringLiteral("name"), name);
  request.insert(QStringLiteral("password"), password);
  socket.write(transport::encodeFrame(request));
  transport::FrameReader reader;
  QCborMap reply;
  while (reader.next(&reply) == transport::FrameReader::Status::NeedMore) {
    if (!socket.waitForReadyRead(10000)) return {"no reply", socket.errorString()};
    reader.append(socket.readAll());
  }
  if (reply.value(QStringLiteral("ok")).toBool()) return {"answered", {}};
  const QCborMap error = reply.value(QStringLiteral("error")).toMap();
  return {error.value(QStringLiteral("kind")).toString(), error.value(QStringLiteral("message")).toString()};
}

// A stranger's login whose password check finds the line held past its wait is answered that others
// are being checked, counted as no failure: once the line is free, it gets in.
TEST_F(LoginTest, AStrangersLoginThatWaitedItsTurnTooLongIsToldOthersAreBeingChecked) {
  host::LoginThrottle& throttle = server->state.loginThrottle;
  const qint64 zhang = addUser("张三");
  {
    auto admin = session();
    setPassword(*admin, zhang, "zs");
  }
  const QString stranger = "127.0.0.3";
  ASSERT_FALSE(throttle.stands(stranger));
  // Wrong passwords of another name are being refused: a flood.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(throttle.admit(QStringLiteral("10.9.0.%1").arg(1 + i), "王五"), 0);
    throttle.failed(QStringLiteral("10.9.0.%1").arg(1 + i), "王五");
  }
  std::optional<host::LoginThrottle::CheckTurn> running(throttle.checkTurn("10.1.0.1", "张三"));
  ASSERT_TRUE(running->taken());
  auto answer = std::async(std::launch::async, [&] { return loginFrom(stranger, server->port(), "张三", "zs"); });
  const bool answered = answer.wait_for(std::chrono::milliseconds(host::LoginThrottle::kTurnWaitMs + 20000)) == std::future_status::ready;
  running.reset();
  ASSERT_TRUE(answered) << "the check waited past its wait";
  EXPECT_EQ(answer.get(), std::make_pair(QStringLiteral("refused"), QStringLiteral("正在验证其他登录，请稍后再试。")));
  EXPECT_EQ(loginFrom(stranger, server->port(), "张三", "zs"), std::make_pair(QStringLiteral("answered"), QString()));
}

// A till's standing outlasts a restart for the rest of its ten minutes: the new server reads the logins
// the last one wrote at its stop into data/logins.txt (addresses and times, never a name or a
// password). During a flood the till's check runs beside a stranger's that holds the line; a till whose
// login is eleven minutes old waits in the line as a stranger does, and is told others are being checked.
TEST_F(LoginTest, ATillsStandingOutlastsARestartForTheRestOfItsTenMinutes) {
  const qint64 zhang = addUser("张三");
  {
    auto admin = session();
    setPassword(*admin, zhang, "zs-secret");
  }
  ASSERT_EQ(loginFrom("127.0.0.7", server->port(), "张三", "zs-secret"), std::make_pair(QStringLiteral("answered"), QString()));
  server.reset();
  const QString file = QDir(data).filePath("logins.txt");
  QFile logins(file);
  ASSERT_TRUE(logins.open(QIODevice::ReadOnly));
  const QByteArray written = logins.readAll();
  logins.close();
  ASSERT_TRUE(logins.open(QIODevice::Append));
  EXPECT_TRUE(written.startsWith("127.0.0.7\t") || written.contains("\n127.0.0.7\t")) << written.toStdString();
  for (const char* secret : {"张三", "zs-secret", "pbkdf2"}) EXPECT_FALSE(written.contains(secret)) << secret;
  // Two more, as an older server wrote them: logged in nine and eleven minutes ago.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  logins.write("127.0.0.8\t" + QByteArray::number(now - 11 * 60000) + "\n127.0.0.9\t" + QByteArray::number(now - 9 * 60000) + "\n");
  logins.close();
  server = std::make_unique<servertest::InProcessServer>(root.path());
  ASSERT_TRUE(server->ready());
  host::LoginThrottle& throttle = server->state.loginThrottle;
  // Wrong passwords of another name are being refused: a flood, and a stranger's check holds the line.
  for (int i = 0; i < host::LoginThrottle::kFloodFailures; ++i) {
    ASSERT_EQ(throttle.admit(QStringLiteral("10.9.0.%1").arg(1 + i), "王五"), 0);
    throttle.failed(QStringLiteral("10.9.0.%1").arg(1 + i), "王五");
  }
  std::optional<host::LoginThrottle::CheckTurn> running(throttle.checkTurn("10.1.0.1", "张三"));
  ASSERT_TRUE(running->taken());
  const struct {
    const char* address;
    bool stands;
  } tills[] = {{"127.0.0.7", true}, {"127.0.0.9", true}, {"127.0.0.8", false}};
  for (const auto& till : tills) {
    SCOPED_TRACE(till.address);
    EXPECT_EQ(throttle.stands(till.address), till.stands);
    auto answer = std::async(std::launch::async, [&] { return loginFrom(till.address, server->port(), "张三", "zs-secret"); });
    ASSERT_EQ(answer.wait_for(std::chrono::milliseconds(host::LoginThrottle::kTurnWaitMs + 20000)), std::future_status::ready);
    EXPECT_EQ(answer.get(), till.stands ? std::make_pair(QStringLiteral("answered"), QString())
                                        : std::make_pair(QStringLiteral("refused"), QStringLiteral("正在验证其他登录，请稍后再试。")));
  }
}

// Guessing from one machine does not refuse the user's right password from another.
TEST_F(LoginTest, AnotherAddressLogsInWhileOneGuesses) {
  std::atomic<qint64> now{1000000};
  server->state.loginThrottle.setClock([&] { return now.load(); });
  const QString wait = QStringLiteral("密码输入错误次数过多，请1秒后再试。");
  for (int i = 0; i < 5; ++i) {
    auto c = connect();
    EXPECT_EQ(failure([&] { login(*c, kSuper, "guess"); }).second, "密码不正确，请重新输入。");
  }
  auto c = connect();
  EXPECT_EQ(failure([&] { login(*c, kSuper, ""); }), std::make_pair(QStringLiteral("refused"), wait));
  EXPECT_EQ(loginFrom("127.0.0.2", server->port(), kSuper, ""), std::make_pair(QStringLiteral("answered"), QString()));
  EXPECT_EQ(loginFrom("127.0.0.1", server->port(), kSuper, "").second, wait);
}

// A name longer than any user's is refused as a wrong password, before the throttle or the database
// see it: nothing of it stays. A name of millions of characters is not even read: its frame, longer
// than any request a session sends before its login, closes the connection as soon as its length has
// come, so however many arrive the server's memory stays where it was. The user writers keep the
// same bound on names.
TEST_F(LoginTest, ANameLongerThanAnyUsersIsRefusedUncheckedAndNotKept) {
  const auto residentBytes = [] {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return qint64(0);
    return statm.readAll().split(' ').value(1).toLongLong() * qint64(sysconf(_SC_PAGESIZE));
  };
  {
    auto c = connect();
    for (const int length : {int(admin::kMaxUserNameLength) + 1, 1000, 20000})
      EXPECT_EQ(failure([&] { login(*c, QString(length, QLatin1Char('n')), ""); }),
                std::make_pair(QStringLiteral("refused"), QStringLiteral("密码不正确，请重新输入。")))
          << length;
  }
  EXPECT_EQ(server->state.loginThrottle.entries(), 0);
  const QString huge(4 << 20, QLatin1Char('n'));
  const auto closedUnread = [&](const QString& name) {
    auto c = connect();
    try {
      login(*c, name, "");
      return QStringLiteral("admitted");
    } catch (const ServerError& e) {
      return QString(e.kind() + " " + e.message());
    } catch (const transport::ConnectionLostError&) {
      return QStringLiteral("closed");
    }
  };
  EXPECT_EQ(closedUnread(huge), "closed");
  const qint64 before = residentBytes();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(closedUnread(huge + QString::number(i)), "closed");
  EXPECT_EQ(server->state.loginThrottle.entries(), 0);
  // Twenty names of 4 Mi characters, read and kept, would have taken 160 MiB.
  EXPECT_LT(residentBytes() - before, qint64(32) << 20);
  // Once logged in, a session's frames may be as long as the server's limit.
  auto super = session();
  EXPECT_EQ(call(*super, "writeuserinfo", {"添加", "|" + huge}), admin::UserNameTooLongMessage());

  const QString longest(admin::kMaxUserNameLength, QChar(u'长'));
  EXPECT_EQ(call(*super, "writeuserinfo", {"添加", "|" + longest + "长"}), admin::UserNameTooLongMessage());
  EXPECT_EQ(call(*super, "writeuserinfo", {"添加", "|" + longest}), "true");
  const qint64 id = database()->scalar("SELECT id FROM userinfo WHERE name = ?", {longest}).toLongLong();
  QCborMap rename;
  rename.insert(QStringLiteral("userid"), id);
  rename.insert(QStringLiteral("name"), QString(longest + "长"));
  EXPECT_EQ(failure([&] { super->request("setusername", rename); }), std::make_pair(QStringLiteral("method"), admin::UserNameTooLongMessage()));
  EXPECT_NO_THROW(session(longest));
}

}  // namespace
