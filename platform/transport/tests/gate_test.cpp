// The door's rules played against floods and login storms on a clock of the test's own, a millisecond
// a step, without sockets or threads: the caps a server on one core has under 1,024 descriptors, peers
// that do what floods and tills do, and what each is told.
#include "platform/transport/gate.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

using namespace transport;
using namespace std::chrono_literals;

namespace {

using Clock = ConnectionGate::Clock;
using Phase = ConnectionGate::Phase;
using Established = ConnectionGate::Established;

// What the server fits under 1,024 descriptors on one core: 156 unfinished handshakes, 16 per address,
// 29 sessions not logged in, two turns.
constexpr ConnectionGate::Caps kOneCore{16, 156, 29, 29, 2};
constexpr std::chrono::milliseconds kHandshakeLimit{10000};

// What a peer does once connected.
enum class Peer {
  Silent,     // nothing
  Hello,      // a whole client hello, then nothing: its handshake stalls in its turn
  Handshake,  // its handshake, then nothing
  Till,       // its handshake, then a login at once, checked for 300 ms
  Clerk,      // its handshake, then the login window's first request; the clerk types for a long while
  Guesser,    // its handshake, then a wrong password at once, checked for guessCheck; again until closed
};

struct Connection {
  Peer peer;
  QString address;
  Clock::time_point came;
  Clock::time_point limitAt;  // the handshake's limit, or when one in its turn past it is looked at again
  std::optional<Clock::time_point> turn{};
  std::optional<Clock::time_point> flightOut{};  // the server's part of the handshake sent: it waits
  std::optional<Clock::time_point> answered{};   // the client's answer sent (last, its Finished and request)
  std::optional<Clock::time_point> readAt{};     // the server's thread read it
  int rounds = 0;                                // answers read
  std::optional<Clock::time_point> handshakeDone{};
  std::optional<Clock::time_point> loginDone{};
  bool refused = false;     // closed at its accept
  bool closed = false;      // made to give way, or ended
  bool turnedBack = false;  // answered "logins are being checked" and closed
  bool loggedIn = false;
  bool asked = false;
  std::optional<Clock::time_point> claimAt{};  // turned back, its first request comes then
  int refusals = 0;
};

// The door and the peers at it; step() moves the clock on by a millisecond.
class Door {
 public:
  explicit Door(ConnectionGate::Caps caps = kOneCore)
      : gate_(
            caps, nullptr, [this](quint64 id, Session*) { told.push_back(id); },
            [this](quint64 id, Session*) {
              const auto c = connections.constFind(id);
              if (c == connections.constEnd()) return ConnectionGate::Heard{};
              return ConnectionGate::Heard{unread_.contains(id), segments(id, *c), heard(*c)};
            },
            [this] { return now; }) {}

  quint64 connect(const QString& address, Peer peer) {
    const quint64 id = ++lastId_;
    Connection& c = connections[id];
    c = Connection{.peer = peer, .address = address, .came = now, .limitAt = now + kHandshakeLimit};
    std::optional<quint64> gaveWay;
    if (gate_.admits(address) != ConnectionGate::Entry::Admitted || !gate_.enter(id, address, nullptr, &gaveWay)) {
      c.refused = true;
      return id;
    }
    live_.push_back(id);
    if (gaveWay) close(*gaveWay);
    if (peer != Peer::Silent) gate_.setPhase(id, Phase::Ready);
    takeTurns();
    return id;
  }

  void step() {
    now += 1ms;
    std::erase_if(live_, [this](quint64 id) { return connections[id].closed; });
    for (const quint64 id : std::vector<quint64>(live_)) {
      Connection& c = connections[id];
      if (c.closed) continue;
      if (c.turn && !c.handshakeDone) handshake(id, c);
      if (c.claimAt && now >= *c.claimAt) {
        c.claimAt.reset();
        claimed(id, c);
      }
      if (c.peer == Peer::Guesser && c.loginDone && now >= *c.loginDone) {
        gate_.passwordRefused(id);
        gate_.serving(id, false);
        if (++c.refusals >= guesses) {
          end(id);  // it closes when answered, or the server closes it
        } else {
          gate_.serving(id, true);
          c.loginDone = now + guessCheck;
        }
      } else if (c.loginDone && !c.loggedIn && now >= *c.loginDone) {
        c.loggedIn = true;
        gate_.loggedIn(id);
        if (c.peer == Peer::Till) end(id);  // asks its account set's name and leaves
      }
      // The handshake's limit; one in its turn runs on while the gate says so, another limit's length at most.
      if (!c.handshakeDone && now >= c.limitAt) {
        const auto more = c.turn && now - c.came < 2 * kHandshakeLimit ? gate_.pastLimit(id) : std::nullopt;
        if (more)
          c.limitAt = now + *more;
        else
          end(id);
      }
    }
    gate_.shedStalled();
    closeTold();
    takeTurns();
  }
  void run(std::chrono::milliseconds span, const std::function<void()>& eachStep = {}) {
    for (auto until = now + span; now < until;) {
      if (eachStep) eachStep();
      step();
    }
  }
  // The clerk at a login window presses 确定: her login is checked for 300 ms.
  void logIn(quint64 id) {
    Connection& c = connections[id];
    gate_.serving(id, true);
    c.loginDone = now + 300ms;
  }
  void end(quint64 id) {
    connections[id].closed = true;
    gate_.leave(id);
  }
  // What the door is told at its start: a login from the address age ago.
  void remember(const QString& address, std::chrono::milliseconds age) { gate_.remember(address, age); }
  // A password of it was refused; it stays.
  void refusePasswordOnce(quint64 id) { gate_.passwordRefused(id); }
  // Its passwords were refused five times in a row: the server closes it.
  void refusePasswords(quint64 id) {
    for (int i = 0; i < 5; ++i) refusePasswordOnce(id);
    end(id);
  }
  // Its login's password check waits for its turn (behind others').
  void checkWaits(quint64 id) { gate_.serving(id, true); }
  // A request of a session past its handshake has come; its thread, on a busy processor, has not read it.
  void arrives(quint64 id) { unread_.insert(id); }
  // Its request was read and answered, and asked nothing of the gate (a flood's, say).
  void served(quint64 id) { unread_.remove(id); }

  Clock::time_point now = Clock::time_point{} + 1h;
  QHash<quint64, Connection> connections;
  std::vector<quint64> told;
  // The server's work on each half of a handshake, and how late its thread wakes when the client's
  // bytes have come: a processor busy with password checks makes both long.
  std::chrono::milliseconds serverWork{2};
  std::chrono::milliseconds wakeLag{0};
  // A turned-back till's or clerk's first request comes this long after its handshake.
  std::chrono::milliseconds claimLag{0};
  // A guesser's check of a wrong password (waiting its turn behind others'), and the passwords it sends.
  std::chrono::milliseconds guessCheck{2000};
  int guesses = 1;
  // The client answers the server this many times in a handshake (TLS 1.3: once, its Finished).
  int clientRounds = 1;
  // The thread's loop says it is awake after it has served what woke it (Qt's glib loop does), or
  // as it wakes; the kernel's note of when the client's bytes came is there, or is not.
  bool awakeAfterWork = true;
  bool kernelNotes = true;

 private:
  std::optional<Clock::time_point> heard(const Connection& c) const { return kernelNotes ? c.answered : std::nullopt; }
  // The client hello, then one segment each answer.
  std::optional<quint32> segments(quint64 id, const Connection& c) const {
    return kernelNotes ? std::optional<quint32>(quint32(1 + c.rounds + (unread_.contains(id) ? 1 : 0))) : std::nullopt;
  }
  // In its turn the server works (from its turn, or from reading the client's answer), sends and
  // waits; a peer but a client hello answers a millisecond later; the server's thread wakes wakeLag
  // after that and reads it. After the client's last answer the handshake is done.
  void handshake(quint64 id, Connection& c) {
    if (!c.flightOut) {
      if (now - c.readAt.value_or(*c.turn) < serverWork) return;
      if (c.readAt && awakeAfterWork) gate_.worksAgain(id, heard(c));
      if (c.rounds == clientRounds) return established(id, c);
      c.flightOut = now;
      gate_.awaitsClient(id, segments(id, c));
    }
    if (c.peer == Peer::Hello) return;
    if (!unread_.contains(id)) {
      if (now - *c.flightOut < 1ms) return;
      c.answered = now;
      // Its first request follows its Finished.
      c.asked = c.rounds + 1 == clientRounds && (c.peer == Peer::Till || c.peer == Peer::Clerk);
      unread_.insert(id);
    }
    if (now - *c.answered < wakeLag) return;
    unread_.remove(id);
    c.readAt = now;
    c.flightOut.reset();
    ++c.rounds;
    if (!awakeAfterWork) gate_.worksAgain(id, heard(c));
  }

  void established(quint64 id, Connection& c) {
    c.handshakeDone = now;
    switch (gate_.established(id)) {
      case Established::Evicted:
        c.closed = true;
        return;
      case Established::TurnedBack:
        // A till's or a clerk's first request comes at once, a flood's never: a place after all, or
        // the answer that logins are being checked.
        if (c.peer != Peer::Till && c.peer != Peer::Clerk && c.peer != Peer::Guesser) return;
        if (claimLag > 0ms) {
          c.claimAt = now + claimLag;
          return;
        }
        return claimed(id, c);
      case Established::Waiting:
        break;
    }
    asks(id, c);
  }
  void claimed(quint64 id, Connection& c) {
    if (!gate_.claim(id, c.peer == Peer::Till || c.peer == Peer::Guesser)) {
      c.turnedBack = true;
      end(id);
      return;
    }
    asks(id, c);
  }
  void asks(quint64 id, Connection& c) {
    if (c.peer == Peer::Guesser) {
      c.asked = true;
      gate_.serving(id, true);
      c.loginDone = now + guessCheck;
    } else if (c.peer == Peer::Till) {
      c.asked = true;
      logIn(id);
    } else if (c.peer == Peer::Clerk) {
      c.asked = true;
      gate_.serving(id, true);  // the names for the login window
      gate_.serving(id, false);
    }
  }
  void close(quint64 id) { connections[id].closed = true; }
  void closeTold() {
    for (quint64 id : told) close(id);
    told.clear();
  }
  void takeTurns() {
    closeTold();
    while (const auto id = gate_.nextHandshake()) connections[*id].turn = now;
  }

  quint64 lastId_ = 0;
  std::vector<quint64> live_;  // neither refused nor closed yet
  QSet<quint64> unread_;       // the client's bytes came; the server's thread has not read them
  ConnectionGate gate_;
};

// Sources of a flood: each call the address of the next connection.
using Sources = std::function<QString()>;

Sources freshIPv4(int firstBlock) {
  return [n = 0, firstBlock]() mutable {
    ++n;
    return QStringLiteral("10.%1.%2.%3").arg(firstBlock + n / 62500).arg(n / 250 % 250).arg(1 + n % 250);
  };
}
Sources freshIPv4OneNetwork() {
  return [n = 0]() mutable { return QStringLiteral("192.168.7.%1").arg(2 + n++ % 250); };
}
Sources freshIPv6OneNetwork() {
  return [n = 0]() mutable { return QStringLiteral("2001:db8:0:7:%1::1").arg(++n, 0, 16); };
}
Sources freshIPv6Networks() {
  return [n = 0]() mutable {
    ++n;
    return QStringLiteral("2001:db8:%1:%2::1").arg(n / 65536, 0, 16).arg(n % 65536, 0, 16);
  };
}
Sources reused(int count) {
  return [n = 0, count]() mutable {
    const int i = n++ % count;
    return QStringLiteral("10.9.%1.%2").arg(i / 250).arg(1 + i % 250);
  };
}

// Two sessions past their handshakes that ask nothing, from two networks, the first a moment older.
std::pair<quint64, quint64> twoSilentSessions(Door& door) {
  const quint64 first = door.connect(QStringLiteral("10.3.0.1"), Peer::Handshake);
  return {first, door.connect(QStringLiteral("10.3.1.1"), Peer::Handshake)};
}

// Forty sessions of a flood of wrong passwords, each from its next source: those that found a place
// asked, and their checks wait their turn. How many hold a place.
int floodWaitingChecks(Door& door, Sources& flood) {
  std::vector<quint64> sessions;
  for (int i = 0; i < 40; ++i) sessions.push_back(door.connect(flood(), Peer::Clerk));
  door.run(100ms);
  int waiting = 0;
  for (quint64 id : sessions)
    if (const Connection& c = door.connections[id]; c.asked && !c.turnedBack && !c.closed) {
      door.checkWaits(id);
      ++waiting;
    }
  return waiting;
}

struct TillFigures {
  int tills = 0;
  int admitted = 0;
  std::chrono::milliseconds slowestTurn{0};
  QStringList faults;
};

// A flood at rate connections a millisecond; a till from tillAddress every 300 ms from the first second on.
TillFigures tillsUnderFlood(Door& door, const Sources& next, Peer peer, int rate, const QString& tillAddress,
                            std::chrono::milliseconds span = 3s) {
  std::vector<quint64> tills;
  int ms = 0;
  door.run(span, [&] {
    for (int i = 0; i < rate; ++i) door.connect(next(), peer);
    if (ms >= 1000 && ms % 300 == 0) tills.push_back(door.connect(tillAddress, Peer::Till));
    ++ms;
  });
  door.run(1s);
  TillFigures f;
  f.tills = int(tills.size());
  for (quint64 id : tills) {
    const Connection& c = door.connections[id];
    if (c.loggedIn) ++f.admitted;
    if (c.refused) f.faults << QStringLiteral("a till was closed at its accept");
    if (c.turn) f.slowestTurn = std::max(f.slowestTurn, std::chrono::duration_cast<std::chrono::milliseconds>(*c.turn - c.came));
    if (!c.loggedIn && !c.refused) f.faults << QStringLiteral("a till came and did not log in");
  }
  return f;
}

}  // namespace

// Floods of whole client hellos (or silent connections) from fresh addresses each time, reused ones,
// one IPv6 /64 and one IPv4 /24: a till from another network, which has never logged in, gets its turn
// within a stalled turn's time and logs in every time. Its network never gave way; a fresh address of a
// flood's network did, so it stands below the till although no connection of its own did.
TEST(Gate, ATillFromAnotherNetworkGetsItsTurnWhateverTheFloodsAddresses) {
  const struct {
    const char* name;
    Sources sources;
    Peer peer;
    int rate;
  } floods[] = {
      {"fresh IPv4 addresses, whole client hellos", freshIPv4(1), Peer::Hello, 15},
      {"fresh IPv4 addresses, silent", freshIPv4(1), Peer::Silent, 15},
      {"fresh IPv4 addresses of one /24", freshIPv4OneNetwork(), Peer::Hello, 15},
      {"fresh addresses of one IPv6 /64", freshIPv6OneNetwork(), Peer::Hello, 15},
      {"1,000 reused addresses", reused(1000), Peer::Hello, 15},
      {"6,000 reused addresses", reused(6000), Peer::Hello, 15},
      {"through the handshake, then silent", freshIPv4(1), Peer::Handshake, 5},
  };
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    Door door;
    const TillFigures f = tillsUnderFlood(door, flood.sources, flood.peer, flood.rate, QStringLiteral("172.16.4.20"));
    EXPECT_EQ(f.admitted, f.tills) << f.faults.join('\n').toStdString();
    EXPECT_LE(f.slowestTurn, ConnectionGate::kStalled + 5ms);
  }
}

// A till on the flood's own network (the visitor's machine on the shop's wireless): its address and
// the flood's stand alike by their counts, but a login succeeded from its address a while ago, so it
// stands above them, also when the flood takes more networks than the door remembers.
TEST(Gate, ATillThatLoggedInLatelyStandsAboveAFloodOfItsOwnNetwork) {
  const struct {
    const char* name;
    Sources sources;
    QString till;
  } floods[] = {
      {"fresh IPv4 addresses of the till's /24", freshIPv4OneNetwork(), QStringLiteral("192.168.7.1")},
      {"fresh addresses of the till's IPv6 /64", freshIPv6OneNetwork(), QStringLiteral("2001:db8:0:7::99")},
      {"more IPv6 networks than the door remembers", freshIPv6Networks(), QStringLiteral("2001:db8:ffff:1::5")},
  };
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    Door door;
    door.connect(flood.till, Peer::Till);
    door.run(1s);
    ASSERT_TRUE(door.connections[1].loggedIn);
    const TillFigures f = tillsUnderFlood(door, flood.sources, Peer::Hello, 15, flood.till,
                                          QString(flood.name).startsWith("more") ? 4s : 3s);
    EXPECT_EQ(f.admitted, f.tills) << f.faults.join('\n').toStdString();
    EXPECT_LE(f.slowestTurn, ConnectionGate::kStalled + 5ms);
  }
}

// A shop of tills behind one address (a NAT) starting at once while a flood runs: every one gets in.
TEST(Gate, AShopOfTillsBehindOneAddressGetsInDuringAFlood) {
  Door door;
  std::vector<quint64> tills;
  auto flood = freshIPv4(1);
  int ms = 0;
  door.run(4s, [&] {
    for (int i = 0; i < 15; ++i) door.connect(flood(), Peer::Hello);
    // Twelve tills two seconds in, one every 20 ms (each client hello after the last till's).
    if (ms >= 2000 && ms < 2240 && ms % 20 == 0) tills.push_back(door.connect(QStringLiteral("203.0.113.7"), Peer::Till));
    ++ms;
  });
  door.run(2s);
  ASSERT_EQ(tills.size(), 12u);
  for (quint64 id : tills) {
    const Connection& c = door.connections[id];
    EXPECT_TRUE(c.loggedIn) << id;
    ASSERT_TRUE(c.turn);
    EXPECT_LE(*c.turn - c.came, 12 * ConnectionGate::kStalled);
  }
}

// The one core busy with password checks: each half of a handshake takes the server 150 ms, and its
// thread wakes 300 ms after the client's Finished and login came. Tills of equal standing wait ready
// for their turns meanwhile, and each keeps its turn however long the server takes: only the time the
// server waits for its client counts. A client that never answers still gives way that long after the
// server sent its half.
TEST(Gate, ABusyProcessorNeverMakesAHandshakeGiveWayOnlyAClientSlowToAnswer) {
  const struct {
    const char* name;
    bool awakeAfterWork;
    bool kernelNotes;
    int clientRounds;
  } loops[] = {
      // Awake told after the work: the client's bytes read and being served, the kernel's note ends the wait.
      {"awake after the work, two answers of the client", true, true, 2},
      // No note of the kernel's: the bytes unread end it, and the thread's waking.
      {"awake as the thread wakes, no note of the kernel's", false, false, 1},
  };
  for (const auto& loop : loops) {
    SCOPED_TRACE(loop.name);
    Door door;
    door.serverWork = 150ms;
    door.wakeLag = 300ms;
    door.awakeAfterWork = loop.awakeAfterWork;
    door.kernelNotes = loop.kernelNotes;
    door.clientRounds = loop.clientRounds;
    const quint64 stalling = door.connect(QStringLiteral("172.16.6.99"), Peer::Hello);
    std::vector<quint64> tills;
    for (int i = 0; i < 12; ++i) tills.push_back(door.connect(QStringLiteral("172.16.6.%1").arg(1 + i), Peer::Till));
    door.run(door.serverWork + ConnectionGate::kStalled + 5ms);
    EXPECT_TRUE(door.connections[stalling].closed) << "a client that keeps its handshake waiting gives way";
    door.run(12s);
    for (quint64 id : tills) {
      const Connection& c = door.connections[id];
      EXPECT_TRUE(c.loggedIn) << id << (c.closed ? " was closed in its turn" : "");
    }
  }
}

// At the total, ready connections of equal standing: a newcomer like them is refused and makes none
// of them give way, and they get their turns in the order they came.
TEST(Gate, EqualConnectionsKeepTheirPlacesAndGetTurnsInArrivalOrder) {
  Door door({16, 6, 29, 29, 1});
  std::vector<quint64> held;
  for (int i = 0; i < 6; ++i) held.push_back(door.connect(QStringLiteral("10.0.%1.1").arg(i), Peer::Hello));
  const quint64 newcomer = door.connect(QStringLiteral("10.0.99.1"), Peer::Hello);
  EXPECT_TRUE(door.connections[newcomer].refused);
  for (quint64 id : held) EXPECT_FALSE(door.connections[id].closed) << id;
  // Each stalls in its turn and gives way to the next ready one, first come first.
  std::vector<quint64> order;
  for (int ms = 0; ms < 2000 && order.size() < held.size(); ++ms) {
    for (quint64 id : held)
      if (door.connections[id].turn && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    door.step();
  }
  EXPECT_EQ(order, held);
}

// Clerks at their login windows and sessions silent since their handshake hold every place for sessions
// not logged in: a newcomer makes a silent one give way, never a clerk. When only clerks that asked hold
// places, newcomers that have asked nothing (a flood's handshakes, a till) are turned back, never a
// clerk, not even one whose login is being checked or who was turned back before.
TEST(Gate, ASessionThatAskedNeverGivesWayToANewcomerThatAskedNothing) {
  Door door({16, 156, 29, 7, 2});  // none kept for tills
  std::vector<quint64> clerks;
  for (int i = 0; i < 5; ++i) clerks.push_back(door.connect(QStringLiteral("172.16.4.%1").arg(30 + i), Peer::Clerk));
  door.run(50ms);
  const quint64 quiet = door.connect(QStringLiteral("10.3.0.1"), Peer::Handshake);
  const quint64 quieter = door.connect(QStringLiteral("10.3.1.1"), Peer::Handshake);
  door.run(150ms);  // silent past the door's patience
  ASSERT_FALSE(door.connections[quiet].closed);
  const quint64 first = door.connect(QStringLiteral("10.4.0.1"), Peer::Handshake);
  door.run(20ms);
  EXPECT_TRUE(door.connections[quiet].closed) << "the oldest silent one gives way";
  EXPECT_FALSE(door.connections[quieter].closed);
  door.run(150ms);
  const quint64 second = door.connect(QStringLiteral("10.4.1.1"), Peer::Handshake);
  door.run(20ms);
  EXPECT_TRUE(door.connections[quieter].closed);
  // Those two leave; two more clerks come, and every place is held by a clerk that asked.
  door.end(first);
  door.end(second);
  for (int i = 5; i < 7; ++i) clerks.push_back(door.connect(QStringLiteral("172.16.4.%1").arg(30 + i), Peer::Clerk));
  door.run(50ms);
  door.logIn(clerks[0]);  // being checked
  const quint64 till = door.connect(QStringLiteral("172.16.4.20"), Peer::Till);
  auto flood = freshIPv4(3);
  door.run(2s, [&] {
    for (int i = 0; i < 5; ++i) door.connect(flood(), Peer::Handshake);
  });
  EXPECT_TRUE(door.connections[till].turnedBack);
  for (quint64 id : clerks) EXPECT_FALSE(door.connections[id].closed) << id;
  EXPECT_TRUE(door.connections[clerks[0]].loggedIn);
  // The logged-in clerk's place is free again: the till's next try gets in.
  const quint64 again = door.connect(QStringLiteral("172.16.4.20"), Peer::Till);
  door.run(1s);
  EXPECT_TRUE(door.connections[again].loggedIn);
}

// At the total of sessions not logged in, both silent past the door's patience: the one whose login has
// come and lies unread (its thread behind on a busy processor) has asked, and the other gives way,
// although it came later.
TEST(Gate, ASessionWhoseRequestLiesUnreadHasAsked) {
  Door door({16, 156, 29, 2, 2});
  const auto [asking, silent] = twoSilentSessions(door);
  door.run(150ms);
  door.arrives(asking);
  door.connect(QStringLiteral("10.4.0.1"), Peer::Handshake);
  door.run(20ms);
  EXPECT_FALSE(door.connections[asking].closed);
  EXPECT_TRUE(door.connections[silent].closed);
}

// Every place for sessions not logged in is held by sessions of a network whose connections gave way
// before (a flood), each with its request come and unread, its thread behind on a busy processor. A
// till's login turned back at the door takes none of those places: it is told to try again. Once one
// of them has nothing unread and has asked nothing, the till's next login takes its place.
TEST(Gate, ATurnedBackLoginNeverTakesThePlaceOfASessionWhoseRequestLiesUnread) {
  Door door({16, 156, 29, 2, 2});
  std::vector<quint64> held;
  for (int i = 0; i < 20; ++i) held.push_back(door.connect(QStringLiteral("10.6.0.1"), Peer::Silent));
  for (quint64 id : held) door.end(id);  // four of them were refused at the address's cap: its network counts it
  const quint64 first = door.connect(QStringLiteral("10.6.0.2"), Peer::Handshake);
  const quint64 second = door.connect(QStringLiteral("10.6.0.3"), Peer::Handshake);
  door.run(150ms);
  door.arrives(first);
  door.arrives(second);
  const quint64 till = door.connect(QStringLiteral("172.16.4.20"), Peer::Till);
  door.run(1s);
  EXPECT_TRUE(door.connections[till].turnedBack);
  EXPECT_FALSE(door.connections[first].closed);
  EXPECT_FALSE(door.connections[second].closed);
  door.served(second);
  const quint64 again = door.connect(QStringLiteral("172.16.4.20"), Peer::Till);
  door.run(1s);
  EXPECT_TRUE(door.connections[again].loggedIn);
  EXPECT_FALSE(door.connections[first].closed);
  EXPECT_TRUE(door.connections[second].closed);
}

// A burst of tills while the processor is busy with password checks, each half of the server's side of
// a handshake taking 400 ms: the last get their turns just before the handshake's limit. One whose turn
// has come runs on past the limit while its client answers at once (closed there, its client would
// have sent its Finished and its login and met the close); those held for a turn at the limit are
// closed before their handshake. A client that has kept its late turn waiting kStalled is closed at the
// limit, while the till beside it runs on.
TEST(Gate, AHandshakeWhoseTurnCameLateRunsOnPastTheLimitWhileItsClientAnswers) {
  Door door;
  door.serverWork = 400ms;
  std::vector<quint64> tills;
  for (int i = 0; i < 40; ++i) tills.push_back(door.connect(QStringLiteral("172.16.6.%1").arg(1 + i), Peer::Till));
  door.run(15s);
  int late = 0;
  for (quint64 id : tills) {
    const Connection& c = door.connections[id];
    if (c.turn && *c.turn - c.came > kHandshakeLimit - 1s) ++late;
    EXPECT_TRUE(c.turn ? c.loggedIn : c.closed && !c.asked) << "a till whose turn came was closed without an answer";
  }
  EXPECT_GT(late, 0);

  // Two tills hold both turns for 6 s; a client hello that stalls and a till get theirs then, the server
  // sending its flight 3 s later still, 9 s after they came.
  Door slow;
  slow.serverWork = 3s;
  const quint64 first = slow.connect(QStringLiteral("172.16.6.1"), Peer::Till);
  slow.connect(QStringLiteral("172.16.6.2"), Peer::Till);
  const quint64 stalls = slow.connect(QStringLiteral("172.16.7.1"), Peer::Hello);
  const quint64 till = slow.connect(QStringLiteral("172.16.6.3"), Peer::Till);
  slow.run(kHandshakeLimit + 5ms);
  ASSERT_TRUE(slow.connections[first].loggedIn);
  EXPECT_TRUE(slow.connections[stalls].closed && !slow.connections[stalls].handshakeDone);
  EXPECT_FALSE(slow.connections[till].closed);
  slow.run(5s);
  EXPECT_TRUE(slow.connections[till].loggedIn);
}

// Sessions silent since their handshake hold every place for sessions not logged in: a moment after
// their handshakes (a client's first request may come a little late) they keep their places and a
// newcomer is turned back; past the door's patience the oldest gives way to the next.
TEST(Gate, ASessionSilentSinceItsHandshakeGivesWayOnlyAfterTheDoorsPatience) {
  Door door({16, 156, 29, 2, 2});
  const auto [first, second] = twoSilentSessions(door);
  door.run(20ms);
  const quint64 early = door.connect(QStringLiteral("10.4.0.1"), Peer::Clerk);
  door.run(20ms);
  EXPECT_TRUE(door.connections[early].turnedBack);
  EXPECT_FALSE(door.connections[first].closed);
  EXPECT_FALSE(door.connections[second].closed);
  door.run(ConnectionGate::kQuiet);
  const quint64 late = door.connect(QStringLiteral("10.4.1.1"), Peer::Clerk);
  door.run(20ms);
  EXPECT_TRUE(door.connections[first].closed);
  EXPECT_FALSE(door.connections[second].closed);
  EXPECT_FALSE(door.connections[late].closed);
}

// The memory of logins full (4,096 addresses logged in within ten minutes) when one more logs in: the
// newest is remembered, the oldest forgotten, and an address the door has not heard of never stands
// with a till. That till then gets its turn under a flood from fresh addresses of its own /64.
TEST(Gate, AFullMemoryOfLoginsKeepsTheNewestTillAndMakesNoStrangerOne) {
  Door door;
  int logged = 0;
  int ms = 0;
  // One login every 14 ms: the 23 places a network never seen may take, each held 300 ms by a login's
  // check, are never all taken.
  door.run(ConnectionGate::kTills * 14ms + 1s, [&] {
    if (ms % 14 == 0 && ms / 14 < ConnectionGate::kTills) {
      const int i = ms / 14;
      door.connect(QStringLiteral("10.%1.%2.%3").arg(100 + i / 62500).arg(i / 250 % 250).arg(1 + i % 250), Peer::Till);
    }
    ++ms;
  });
  for (const Connection& c : std::as_const(door.connections)) logged += c.loggedIn ? 1 : 0;
  ASSERT_EQ(logged, ConnectionGate::kTills);
  const QString till = QStringLiteral("2001:db8:0:7::99");
  const quint64 newest = door.connect(till, Peer::Till);
  door.run(1s);
  ASSERT_TRUE(door.connections[newest].loggedIn);
  const TillFigures f = tillsUnderFlood(door, freshIPv6OneNetwork(), Peer::Hello, 15, till);
  EXPECT_EQ(f.admitted, f.tills) << f.faults.join('\n').toStdString();
  EXPECT_LE(f.slowestTurn, ConnectionGate::kStalled + 5ms);
}

// Sessions that ask something and stay hold every place, from an address whose silent sessions gave
// way again and again (a flood that asks): a till's login takes the place of one of them. A clerk's
// session that asked is never taken by another's login, whatever that address's logins before.
TEST(Gate, ATillsLoginTakesThePlaceOfAFloodThatAsksNeverOfAClerk) {
  Door door({16, 156, 29, 8, 2});
  const quint64 clerk = door.connect(QStringLiteral("172.16.4.30"), Peer::Clerk);
  int ms = 0;
  door.run(2s, [&] {
    // Silent ones among them for a second (they give way, and the address counts it), then only askers.
    if (ms++ % 10 == 0) door.connect(QStringLiteral("10.6.0.1"), ms < 1000 && ms % 20 == 1 ? Peer::Handshake : Peer::Clerk);
  });
  const quint64 till = door.connect(QStringLiteral("172.16.4.20"), Peer::Till);
  door.run(1s);
  EXPECT_TRUE(door.connections[till].loggedIn);
  EXPECT_FALSE(door.connections[clerk].closed);
  // Clerks hold every place, the one kept for tills too: a login from an address that has logged in
  // before takes none of them.
  Door clerks({16, 156, 29, 8, 2});
  clerks.connect(QStringLiteral("172.16.4.20"), Peer::Till);
  clerks.connect(QStringLiteral("172.16.4.21"), Peer::Till);
  clerks.run(1s);
  std::vector<quint64> waiting;
  for (int i = 0; i < 7; ++i) waiting.push_back(clerks.connect(QStringLiteral("172.16.4.%1").arg(40 + i), Peer::Clerk));
  waiting.push_back(clerks.connect(QStringLiteral("172.16.4.21"), Peer::Clerk));
  clerks.run(100ms);
  const quint64 again = clerks.connect(QStringLiteral("172.16.4.20"), Peer::Till);
  clerks.run(1s);
  EXPECT_TRUE(clerks.connections[again].turnedBack);
  for (quint64 id : waiting) EXPECT_FALSE(clerks.connections[id].closed) << id;
}

// A flood that asks something and stays, each connection from an address never seen before (so none
// of them ever gave way): it holds every place it may take until the login limit (not the one kept for
// a network seen clean), and each of its sessions keeps its place. A till that logged in before from
// elsewhere still gets in at once, on the places kept for addresses a login succeeded from.
TEST(Gate, AFloodThatAsksFromFreshAddressesLeavesATillThatLoggedInBeforeItsPlaces) {
  Door door;
  const QString till = QStringLiteral("172.16.4.20");
  door.connect(till, Peer::Till);
  door.run(1s);
  ASSERT_TRUE(door.connections[1].loggedIn);
  auto flood = freshIPv4(5);
  std::vector<quint64> askers;
  int ms = 0;
  door.run(2s, [&] {
    if (ms++ % 5 == 0) askers.push_back(door.connect(flood(), Peer::Clerk));
  });
  int holding = 0;
  for (quint64 id : askers) {
    const Connection& c = door.connections[id];
    if (c.asked && !c.turnedBack) {
      ++holding;
      EXPECT_FALSE(c.closed) << "a session that asked was closed";
    }
  }
  EXPECT_EQ(holding, 25) << "29 places on one core, three kept for tills and one for a network seen clean";
  const quint64 again = door.connect(till, Peer::Till);
  door.run(1s);
  EXPECT_TRUE(door.connections[again].loggedIn);
  for (quint64 id : askers) EXPECT_FALSE(door.connections[id].asked && !door.connections[id].turnedBack && door.connections[id].closed);
}

// Storms of logins: 50 users from 50 addresses, and 50 and 200 tills of one name behind one address,
// each trying again 100 ms after its connection was turned back or closed at its accept, beside a flood
// of silent handshakes. Every till gets in, and no till's session that had asked is ever closed without
// an answer.
TEST(Gate, LoginStormsGetEveryoneInAndCloseNoSessionThatAsked) {
  const struct {
    const char* name;
    int tills;
    int addresses;
  } storms[] = {{"50 users from 50 addresses", 50, 50}, {"50 tills behind one address", 50, 1}, {"200 tills behind one address", 200, 1}};
  for (const auto& storm : storms) {
    SCOPED_TRACE(storm.name);
    Door door;
    auto flood = freshIPv4(1);
    std::vector<std::optional<quint64>> tills(size_t(storm.tills));
    std::vector<Clock::time_point> retryAt(size_t(storm.tills), door.now);
    int in = 0;
    int turnedBack = 0;
    int unanswered = 0;
    int ms = 0;
    door.run(20s, [&] {
      if (ms++ < 5000) door.connect(flood(), Peer::Handshake);
      for (size_t i = 0; i < tills.size(); ++i) {
        if (tills[i]) {
          const Connection& c = door.connections[*tills[i]];
          if (c.loggedIn) {
            ++in;
          } else if (c.refused || c.closed) {
            turnedBack += c.turnedBack ? 1 : 0;
            unanswered += c.asked && !c.turnedBack ? 1 : 0;
            retryAt[i] = door.now + 100ms;
          } else {
            continue;
          }
          tills[i].reset();
        }
        if (retryAt[i] <= door.now) {
          tills[i] = door.connect(QStringLiteral("172.16.5.%1").arg(1 + int(i) % storm.addresses), Peer::Till);
          retryAt[i] = Clock::time_point::max();
        }
      }
    });
    EXPECT_EQ(in, storm.tills) << turnedBack << " turned back";
    EXPECT_EQ(unanswered, 0);
  }
}

// Every place for sessions not logged in held by a clerk; two connections after their handshakes
// turned back, held in the handshake stage until answered, its whole stage, both silent past the
// door's patience. The request of one has come and lies unread (its thread behind on a busy
// processor): it is being answered and keeps its place, and the other gives way to a newcomer.
TEST(Gate, ATurnedBackSessionWhoseRequestLiesUnreadKeepsItsPlaceInTheHandshakeStage) {
  Door door({16, 2, 29, 1, 2});
  const quint64 clerk = door.connect(QStringLiteral("172.16.4.30"), Peer::Clerk);
  door.run(50ms);
  const quint64 asking = door.connect(QStringLiteral("10.4.0.1"), Peer::Handshake);
  door.run(50ms);
  const quint64 silent = door.connect(QStringLiteral("10.4.1.1"), Peer::Handshake);
  door.run(150ms);
  ASSERT_TRUE(door.connections[asking].handshakeDone && door.connections[silent].handshakeDone);
  ASSERT_FALSE(door.connections[asking].closed || door.connections[silent].closed);
  door.arrives(asking);
  const quint64 newcomer = door.connect(QStringLiteral("10.5.0.1"), Peer::Hello);
  EXPECT_FALSE(door.connections[newcomer].refused);
  EXPECT_FALSE(door.connections[asking].closed) << "a turned-back session whose request lies unread gave way";
  EXPECT_TRUE(door.connections[silent].closed);
  EXPECT_FALSE(door.connections[clerk].closed);
}

// At the total of the handshake stage, connections silent past the door's patience, all of one
// standing: the one that gives way is of the network holding most connections there, then of the
// address holding most, then the oldest of those.
TEST(Gate, AmongEqualsTheNetworkHoldingMostGivesWayThenTheAddressHoldingMost) {
  const struct {
    const char* name;
    std::vector<const char*> held;  // in the order they came
    int gives;                      // index into held
  } cases[] = {
      // 10.2.0.0/24 holds three (one an address), 10.3.0.1 two.
      {"the network holding most before the address holding most",
       {"10.1.0.1", "10.2.0.1", "10.2.0.2", "10.2.0.3", "10.3.0.1", "10.3.0.1"},
       1},
      // Both networks hold two: the address holding two gives way, although the other network's came first.
      {"the address holding most among networks holding alike", {"10.6.0.1", "10.6.0.2", "10.5.0.1", "10.5.0.1"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Door door({16, int(c.held.size()), 29, 29, 2});
    std::vector<quint64> held;
    for (const char* address : c.held) held.push_back(door.connect(QString::fromLatin1(address), Peer::Silent));
    door.run(ConnectionGate::kQuiet + 5ms);
    const quint64 newcomer = door.connect(QStringLiteral("10.9.0.1"), Peer::Silent);
    ASSERT_FALSE(door.connections[newcomer].refused);
    for (size_t i = 0; i < held.size(); ++i)
      EXPECT_EQ(door.connections[held[i]].closed, int(i) == c.gives) << c.held[i] << " (" << i << ")";
  }
}

// A till that logged in nine minutes ago still stands above a flood from fresh addresses of its own
// /64 (none of them, nor the till's, gave way before), and gets in every time; one that logged in
// eleven minutes ago stands with the flood, and a ready newcomer of equal standing is refused at the
// total.
TEST(Gate, TheDoorRemembersATillsLoginForTenMinutes) {
  const struct {
    std::chrono::minutes ago;
    bool stands;
  } cases[] = {{9min, true}, {11min, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ago.count());
    Door door;
    const QString till = QStringLiteral("2001:db8:0:7::99");
    door.connect(till, Peer::Till);
    door.run(1s);
    ASSERT_TRUE(door.connections[1].loggedIn);
    door.now += c.ago;
    const TillFigures f = tillsUnderFlood(door, freshIPv6OneNetwork(), Peer::Hello, 15, till);
    ASSERT_GT(f.tills, 0);
    if (c.stands)
      EXPECT_EQ(f.admitted, f.tills) << f.faults.join('\n').toStdString();
    else
      EXPECT_EQ(f.admitted, 0) << "a login eleven minutes ago still counts";
  }
}

// One turn. A handshake that stalls in its turn gives way to a ready connection of no lower standing
// (a stranger's to a stranger's), never to one of lower standing: a till's handshake that keeps its
// turn waiting (a slow machine, a busy processor) keeps it against a flood.
TEST(Gate, AStalledHandshakeGivesWayToAReadyOneOfNoLowerStandingAndToANewcomerLikeIt) {
  const struct {
    const char* name;
    bool tillStalls;
  } cases[] = {{"a stranger's handshake stalls", false}, {"a till's handshake stalls", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Door door({16, 156, 29, 29, 1});
    const QString till = QStringLiteral("172.16.4.20");
    door.connect(till, Peer::Till);
    door.run(1s);
    ASSERT_TRUE(door.connections[1].loggedIn);
    const quint64 stalls = door.connect(c.tillStalls ? till : QStringLiteral("10.4.0.1"), Peer::Hello);
    const quint64 ready = door.connect(QStringLiteral("10.5.0.1"), Peer::Hello);
    ASSERT_TRUE(door.connections[stalls].turn);
    ASSERT_FALSE(door.connections[ready].turn);
    door.run(door.serverWork + ConnectionGate::kStalled + 5ms);
    EXPECT_EQ(door.connections[stalls].closed, !c.tillStalls);
    EXPECT_EQ(bool(door.connections[ready].turn), !c.tillStalls);
  }
  // At the total of the handshake stage, nobody ready: a stalled handshake gives way to a newcomer like
  // it, where a younger held one would not.
  Door door({16, 2, 29, 29, 1});
  const quint64 stalls = door.connect(QStringLiteral("10.4.0.1"), Peer::Hello);
  door.run(door.serverWork + ConnectionGate::kStalled + 5ms);
  ASSERT_FALSE(door.connections[stalls].closed);
  const quint64 young = door.connect(QStringLiteral("10.5.0.1"), Peer::Silent);
  const quint64 newcomer = door.connect(QStringLiteral("10.6.0.1"), Peer::Hello);
  EXPECT_FALSE(door.connections[newcomer].refused);
  EXPECT_TRUE(door.connections[stalls].closed);
  EXPECT_FALSE(door.connections[young].closed);
}

// A flood of wrong passwords from four networks: the server refuses each of its sessions' passwords
// and closes it after five, and the flood's next sessions ask again and again (told that the name's
// tries are under way) and hold every place a stranger may take, the clerks of a shop the rest. A
// till's first login, from a network never seen, takes the place of one of the flood's; the clerks
// keep theirs.
TEST(Gate, ATillsFirstLoginTakesThePlaceOfAFloodWhosePasswordsWereRefused) {
  Door door;
  // Clerks at their login windows, of the shop's network seen clean, hold the places kept for it.
  door.remember(QStringLiteral("172.16.4.2"), 24h);
  std::vector<quint64> clerks;
  for (int i = 0; i < kOneCore.logins / ConnectionGate::kCleanLoginShare; ++i)
    clerks.push_back(door.connect(QStringLiteral("172.16.4.%1").arg(30 + i), Peer::Clerk));
  auto flood = reused(1000);
  for (int round = 0; round < 20; ++round) {
    std::vector<quint64> guessers;
    for (int i = 0; i < 8; ++i) guessers.push_back(door.connect(flood(), Peer::Clerk));
    door.run(50ms);
    for (quint64 id : guessers)
      if (door.connections[id].asked && !door.connections[id].closed) door.refusePasswords(id);
  }
  std::vector<quint64> holders;
  for (int i = 0; i < 40; ++i) holders.push_back(door.connect(flood(), Peer::Clerk));
  door.run(100ms);
  const auto holding = [&] {
    return std::count_if(holders.begin(), holders.end(), [&](quint64 id) {
      const Connection& c = door.connections[id];
      return c.asked && !c.turnedBack && !c.closed;
    });
  };
  const int strangers = kOneCore.logins - kOneCore.logins / ConnectionGate::kTillLoginShare;
  ASSERT_EQ(holding(), strangers - int(clerks.size()));
  const quint64 till = door.connect(QStringLiteral("172.16.9.20"), Peer::Till);
  door.run(1s);
  EXPECT_TRUE(door.connections[till].loggedIn);
  for (quint64 id : clerks) EXPECT_FALSE(door.connections[id].closed);
  EXPECT_EQ(holding(), strangers - int(clerks.size()) - 1);
}

// A flood of wrong passwords from four networks whose checks wait their turn (asking, they never give
// way) holds every place for strangers it may: those kept for clean networks stay free, and a till's
// first login from a network with nothing counted against it (seen clean: a login succeeded there
// yesterday, told at the door's start; or never seen) takes one at once; one from a network that gave
// way within the minute does not, nor does the flood's next session.
TEST(Gate, PlacesKeptForCleanNetworksLetAFirstLoginInBesideAFloodsWaitingChecks) {
  const struct {
    const char* name;
    bool seen;
    bool counted;
    bool in;
  } cases[] = {{"a network seen clean", true, false, true},
               {"a network never seen", false, false, true},
               {"a network never seen, one connection of it closed", false, true, false}};
  for (const auto& tried : cases) {
    SCOPED_TRACE(tried.name);
    Door door;
    if (tried.seen) door.remember(QStringLiteral("172.16.9.2"), 24h);
    if (tried.counted) {
      const quint64 closed = door.connect(QStringLiteral("172.16.9.3"), Peer::Handshake);
      door.run(20ms);
      door.end(closed);
    }
    auto flood = reused(1000);
    for (int network = 0; network < 4; ++network) {
      const quint64 guesser = door.connect(QStringLiteral("10.9.%1.250").arg(network), Peer::Clerk);
      door.run(20ms);
      ASSERT_TRUE(door.connections[guesser].asked);
      door.refusePasswords(guesser);
    }
    // 29 places on one core: three kept for tills, three for clean networks.
    EXPECT_EQ(floodWaitingChecks(door, flood), 23);
    const quint64 till = door.connect(QStringLiteral("172.16.9.20"), Peer::Till);
    const quint64 more = door.connect(flood(), Peer::Clerk);
    door.run(1s);
    EXPECT_EQ(door.connections[till].loggedIn, tried.in);
    EXPECT_TRUE(door.connections[more].turnedBack);
  }
}

// Sessions of networks never seen whose checks wait their turn (a flood from a fresh network each
// connection, clean until its first closing) hold every place for strangers but one: a first login
// from a network seen clean takes it, one from another network never seen is turned back.
TEST(Gate, NetworksNeverSeenLeaveOnePlaceForANetworkSeenClean) {
  const struct {
    const char* name;
    bool seen;
  } cases[] = {{"a network seen clean", true}, {"a network never seen", false}};
  for (const auto& tried : cases) {
    SCOPED_TRACE(tried.name);
    Door door;
    door.remember(QStringLiteral("172.16.9.2"), 24h);
    auto flood = freshIPv6Networks();
    ASSERT_EQ(floodWaitingChecks(door, flood), 25) << "29 places on one core, three kept for tills and one for a network seen clean";
    const quint64 till = door.connect(tried.seen ? QStringLiteral("172.16.9.20") : QStringLiteral("172.17.9.20"), Peer::Till);
    door.run(1s);
    EXPECT_EQ(door.connections[till].loggedIn, tried.seen);
    EXPECT_EQ(door.connections[till].turnedBack, !tried.seen);
  }
}

// Every place for sessions not logged in held, two sessions silent past the door's patience, both with
// nothing counted against their networks: the one of a network never seen gives way to a newcomer,
// although the one of a network seen clean came first.
TEST(Gate, AtEqualCountsANetworkNeverSeenGivesWayBeforeOneSeenClean) {
  Door door({16, 156, 29, 2, 2});
  door.remember(QStringLiteral("172.16.9.2"), 24h);
  const quint64 seen = door.connect(QStringLiteral("172.16.9.30"), Peer::Handshake);
  door.run(20ms);
  const quint64 unseen = door.connect(QStringLiteral("10.3.0.1"), Peer::Handshake);
  door.run(150ms);
  ASSERT_FALSE(door.connections[seen].closed || door.connections[unseen].closed);
  door.connect(QStringLiteral("172.16.9.31"), Peer::Handshake);
  door.run(20ms);
  EXPECT_FALSE(door.connections[seen].closed);
  EXPECT_TRUE(door.connections[unseen].closed);
}

// Every handshake place held by tills of one network waiting for their turns: a till closed at the
// door at every try but its client's last finds a place then and keeps it against a newcomer of its
// network never closed; an address closed more often than a client tries ranks below such a newcomer.
TEST(Gate, ATillClosedAtTheDoorKeepsThePlaceItsClientsLastTryFinds) {
  for (const int closings : {ConnectionGate::kClientTries - 1, ConnectionGate::kClientTries + 1}) {
    SCOPED_TRACE(closings);
    Door door({16, 4, 29, 29, 0});
    std::vector<quint64> held;
    for (int i = 0; i < 4; ++i) held.push_back(door.connect(QStringLiteral("10.5.0.%1").arg(1 + i), Peer::Till));
    const QString till = QStringLiteral("10.5.0.9");
    for (int i = 0; i < closings; ++i) ASSERT_TRUE(door.connections[door.connect(till, Peer::Till)].refused);
    door.end(held.front());
    const quint64 last = door.connect(till, Peer::Till);
    ASSERT_FALSE(door.connections[last].refused);
    const quint64 newcomer = door.connect(QStringLiteral("10.5.0.20"), Peer::Till);
    door.step();
    const bool kept = closings < ConnectionGate::kClientTries;
    EXPECT_EQ(door.connections[last].closed, !kept);
    EXPECT_EQ(door.connections[newcomer].refused, kept);
  }
}

// Past the handshake an address's refusals rank it however few: every place for strangers held by
// clerks of one network, one of whom was refused three passwords (fewer than a client's tries at the
// door), a turned-back login from that network's address never refused takes her place, none other's.
TEST(Gate, PastTheHandshakeAFewRefusalsOfAnAddressRankItBelowItsNetwork) {
  Door door;
  door.remember(QStringLiteral("10.7.0.200"), 24h);
  const int strangers = kOneCore.logins - kOneCore.logins / ConnectionGate::kTillLoginShare;
  std::vector<quint64> clerks;
  for (int i = 0; i < strangers; ++i) clerks.push_back(door.connect(QStringLiteral("10.7.0.%1").arg(1 + i), Peer::Clerk));
  door.run(100ms);
  const quint64 slipped = clerks[4];
  ASSERT_LT(3, ConnectionGate::kClientTries);
  for (int i = 0; i < 3; ++i) door.refusePasswordOnce(slipped);
  const quint64 till = door.connect(QStringLiteral("10.7.0.40"), Peer::Till);
  door.run(1s);
  EXPECT_TRUE(door.connections[till].loggedIn);
  for (quint64 id : clerks) EXPECT_EQ(door.connections[id].closed, id == slipped) << door.connections[id].address.toStdString();
}

// What counts against a network: a connection turned back, a session that ends without a login (having
// asked nothing, or had a password refused), as a refused password does; a till's client trying again
// as the door tells it costs its network seen clean nothing, an address trying more often does. Seen
// afterwards: a newcomer of that network ranks below a quiet session of a network with nothing counted
// (it is turned back, the quiet one stays), or ties and takes its place.
TEST(Gate, TurnBacksAndSessionsEndingWithoutALoginCountAgainstTheirNetworkATillsTriesDoNot) {
  const QString from = QStringLiteral("10.2.0.5");
  const auto turnedBack = [&](int times) {
    return [&from, times](Door& door) {
      const quint64 c1 = door.connect(QStringLiteral("10.1.0.1"), Peer::Clerk);
      const quint64 c2 = door.connect(QStringLiteral("10.1.0.2"), Peer::Clerk);
      door.run(50ms);
      for (int i = 0; i < times; ++i) {
        const quint64 t = door.connect(from, Peer::Till);
        door.run(50ms);
        ASSERT_TRUE(door.connections[t].turnedBack);
      }
      door.end(c1);
      door.end(c2);
    };
  };
  const auto thenALogin = [](std::function<void(Door&)> before) {
    return [before](Door& door) {
      before(door);
      const quint64 till = door.connect(QStringLiteral("10.2.0.8"), Peer::Till);
      door.run(1s);
      ASSERT_TRUE(door.connections[till].loggedIn);
    };
  };
  // Eight tills each trying its all, and one more address's try.
  const auto tillsTrying = [](int addresses) {
    return [addresses](Door& door) {
      const quint64 c1 = door.connect(QStringLiteral("10.1.0.1"), Peer::Clerk);
      const quint64 c2 = door.connect(QStringLiteral("10.1.0.2"), Peer::Clerk);
      door.run(50ms);
      for (int a = 0; a < addresses; ++a)
        for (int i = 0; i < (a < 8 ? ConnectionGate::kClientTries : 1); ++i) {
          const quint64 t = door.connect(QStringLiteral("10.2.0.%1").arg(20 + a), Peer::Till);
          door.run(20ms);
          ASSERT_TRUE(door.connections[t].turnedBack);
        }
      door.end(c1);
      door.end(c2);
    };
  };
  const struct {
    const char* name;
    bool seen;
    std::function<void(Door&)> happens;
    bool counted;
  } cases[] = {
      {"turned back once, then the first login from that network", false, thenALogin(turnedBack(1)), false},
      {"more tries than a client makes, then a login from that network seen clean", true,
       thenALogin(turnedBack(ConnectionGate::kClientTries + 1)), true},
      {"eight tills each trying its all, a network seen clean", true, tillsTrying(8), false},
      {"eight tills each trying its all and one more try, a network seen clean", true, tillsTrying(9), true},
      {"turned back once, a network never seen", false, turnedBack(1), true},
      {"ended having asked nothing", false,
       [&](Door& door) {
         const quint64 q = door.connect(from, Peer::Handshake);
         door.run(50ms);
         door.end(q);
       },
       true},
      {"ended after a refused password", false,
       [&](Door& door) {
         const quint64 c = door.connect(from, Peer::Clerk);
         door.run(50ms);
         door.refusePasswordOnce(c);
         door.end(c);
       },
       true},
      {"a till's client trying again, a network seen clean", true, turnedBack(ConnectionGate::kClientTries), false},
      {"more tries than a client makes, a network seen clean", true, turnedBack(ConnectionGate::kClientTries + 1), true},
      {"nothing", false, [](Door&) {}, false},
  };
  for (const auto& tried : cases) {
    SCOPED_TRACE(tried.name);
    Door door({16, 156, 29, 2, 2});  // none kept
    if (tried.seen)
      for (const char* address : {"10.1.0.9", "10.2.0.9", "10.3.0.9"}) door.remember(QString::fromLatin1(address), 24h);
    tried.happens(door);
    const quint64 clerk = door.connect(QStringLiteral("10.1.0.1"), Peer::Clerk);
    const quint64 quiet = door.connect(QStringLiteral("10.3.0.1"), Peer::Handshake);
    door.run(150ms);  // silent past the door's patience
    ASSERT_FALSE(door.connections[quiet].closed);
    door.connect(QStringLiteral("10.2.0.6"), Peer::Handshake);
    door.run(20ms);
    EXPECT_EQ(door.connections[quiet].closed, !tried.counted);
    EXPECT_FALSE(door.connections[clerk].closed);
  }
}

// Every place held, one by a clerk who asked and one by a session that has asked nothing yet (younger
// than the door's patience, so a newcomer past its handshake is turned back). The turned-back login
// comes 150 ms later: of equal standing it takes the place of the one silent past the door's patience,
// never the clerk's, nor that of one that asked; 50 ms later (a client slow to ask) it takes none.
TEST(Gate, ATieBetweenATurnedBackLoginAndASessionThatAskedNothingGoesToTheLogin) {
  const struct {
    const char* name;
    Peer other;
    std::chrono::milliseconds lag;
    bool in;
  } cases[] = {{"silent past the door's patience", Peer::Handshake, 150ms, true},
               {"silent for 50 ms", Peer::Handshake, 50ms, false},
               {"asked", Peer::Clerk, 150ms, false}};
  for (const auto& tried : cases) {
    SCOPED_TRACE(tried.name);
    Door door({16, 156, 29, 2, 2});
    door.claimLag = tried.lag;
    const quint64 clerk = door.connect(QStringLiteral("10.1.0.1"), Peer::Clerk);
    door.run(50ms);
    const quint64 other = door.connect(QStringLiteral("10.3.0.1"), tried.other);
    door.run(20ms);
    ASSERT_TRUE(door.connections[other].handshakeDone);
    const quint64 till = door.connect(QStringLiteral("10.4.0.1"), Peer::Till);
    door.run(1s);
    EXPECT_EQ(door.connections[till].loggedIn, tried.in);
    EXPECT_EQ(door.connections[other].closed, tried.in);
    EXPECT_FALSE(door.connections[clerk].closed);
  }
}

// The door told at its start of logins before a restart: one a minute short of the ten that make a
// till stands with a till (a flood of its own network never takes its place), one a minute past them
// does not; both networks are seen clean for LoginMemory::kKept.
TEST(Gate, ATillsLoginBeforeARestartStandsForTheRestOfItsTenMinutes) {
  for (const auto age : {std::chrono::milliseconds(ConnectionGate::kTillMemory) - 1min, std::chrono::milliseconds(ConnectionGate::kTillMemory) + 1min}) {
    const bool stands = age < ConnectionGate::kTillMemory;
    SCOPED_TRACE(stands ? "logged in 9 minutes ago" : "logged in 11 minutes ago");
    Door door;
    const QString till = QStringLiteral("192.168.7.200");
    door.remember(till, age);
    const TillFigures f = tillsUnderFlood(door, freshIPv4OneNetwork(), Peer::Clerk, 1, till);
    if (stands)
      EXPECT_EQ(f.admitted, f.tills) << f.faults.join('\n').toStdString();
    else
      EXPECT_LT(f.admitted, f.tills);
  }
}

// The flood of wrong passwords that keeps 50 connections open, each from the next of 1,000 addresses,
// each sending a wrong password whose check waits its turn for 2 s, then closing when answered (or
// sending again until the server closes it after five). The door has just started and knows only of
// yesterday's login from the shop's network. A till's first login from there, and one from a new
// address of it mid-flood, get in at their first try: the flood's networks were never seen, so the
// places kept for networks seen clean stay free, however many networks the flood comes from.
TEST(Gate, AFirstLoginFromTheShopsNetworkGetsInAtOnceUnderAFloodOfOneTryPerConnectionFromManyNetworks) {
  const struct {
    const char* name;
    std::function<QString(int)> address;
    int guesses;
  } floods[] = {
      {"1,000 networks, one try", [](int i) { return QStringLiteral("10.%1.%2.7").arg(i / 250).arg(i % 250); }, 1},
      {"four networks, one try", [](int i) { return QStringLiteral("10.9.%1.%2").arg(i / 250).arg(1 + i % 250); }, 1},
      {"1,000 networks, tries until closed", [](int i) { return QStringLiteral("10.%1.%2.7").arg(i / 250).arg(i % 250); }, 5},
  };
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    Door door;
    door.guesses = flood.guesses;
    door.remember(QStringLiteral("172.16.9.2"), 24h);
    std::vector<quint64> guessers;
    int next = 0;
    int turnedBack = 0;
    const auto keepFlooding = [&] {
      std::erase_if(guessers, [&](quint64 id) {
        const Connection& c = door.connections[id];
        turnedBack += c.turnedBack ? 1 : 0;
        return c.closed || c.refused;
      });
      while (guessers.size() < 50) guessers.push_back(door.connect(flood.address(next++ % 1000), Peer::Guesser));
    };
    door.run(200ms, keepFlooding);
    for (const QString& till : {QStringLiteral("172.16.9.20"), QStringLiteral("172.16.9.77")}) {
      SCOPED_TRACE(till.toStdString());
      const quint64 id = door.connect(till, Peer::Till);
      door.run(1s, keepFlooding);
      EXPECT_TRUE(door.connections[id].loggedIn) << (door.connections[id].turnedBack ? "turned back" : "not in");
      door.run(8s, keepFlooding);
    }
    EXPECT_GT(turnedBack, 100) << "the flood found every place it may take held";
  }
}
