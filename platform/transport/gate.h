// The door's rules: which connections not logged in keep their places, which give way, and which
// handshake runs next. No sockets and no threads of its own: the listener and the sessions tell it
// what happens, and it tells them whom to close. Its clock is given, so that a test plays a flood.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace transport {

class ClosingLog;
class Session;

// The network an address belongs to: its /24 (IPv4) or its /64 (IPv6). One machine takes many
// addresses of one network far more easily than addresses of many networks.
quint64 networkOf(const QString& address);

// The connections that have not logged in, by peer address, shared by the listener and the sessions'
// threads, in two stages: short of their handshake, and past it without a login. A connection made to
// give way is told (tell, under the gate's lock) and closes itself in its own thread; one the listener
// still holds, the listener closes. The gate never touches a descriptor, and a session leaves the gate
// before it is destroyed.
//
// Short of its handshake a connection is held by the listener, without a thread, until its first TLS
// record has come whole; then its handshake runs in a thread of its own, a few at a time (turns), so
// that a login being checked shares the processor with a few handshakes, never hundreds. Past the
// handshake a session is quiet until a whole request has come, then asked, and serving while a request
// is answered.
//
// Standing: an address a login succeeded from within kTillMemory stands above every other; among the
// rest, the fewer connections of its network gave way within kShedMemory (a password refused before a
// login, a turn-back and a session that ends without a login count as one), then a network seen clean
// before one never seen, then the fewer of the address's own, the higher. An address of a network seen
// clean (a login succeeded from it within LoginMemory::kKept) costs its network nothing for its first kClientTries closings (its client trying
// again as the door tells it), kSeenNetworkFreeClosings of the network's in all; the first login from a
// network forgives what was counted against it before. Turns go by standing, then in
// arrival order. At the total of a stage the one of the lowest standing gives way, among equals the one of the lowest rank, then of the network
// and then of the address holding most, then the youngest of those waiting their turn or the oldest of
// the stalled. Handshake stage: held silent or with part of a record, or turned back and silent, for
// kQuiet (stalled); then a handshake whose client kept it waiting kStalled; then held ones younger or
// ready for their turn, only to a newcomer of higher standing (at equal standing the newcomer is
// refused). A handshake's turn counts only while its server side waits for its client with nothing of
// the client's unread: a processor busy with logins never makes a handshake give way, only a client
// slow to answer does. A handshake under way before that reaches kStalled never gives way. Login stage: only a
// quiet session, to a newcomer of no lower standing; a session that has asked (a login window whose
// clerk types, a login being checked, one turned back that will try again) never. A newcomer that finds
// no place there is turned back: answered on its first request that logins are being checked, then
// closed. A turned-back one that asks for a login takes the place of one, quiet or having asked and
// waiting, whose address and network gave way more often (a flood that asks something): the rank of its
// counts, not its logins, so a till that logged in before never takes the place of another's login; it
// has places kept for it instead (kTillLoginShare), as addresses whose network count is nil have
// (kCleanLoginShare), seen clean or never seen. A turned-back login takes the place of one of its own
// standing silent past kQuiet, as a newcomer past its handshake does. The door is told at its start of the logins
// before it (remember), so that a restart forgets no till and no network seen clean.
class ConnectionGate {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  // Told under the gate's lock that a session in its own thread is to give way.
  using Tell = std::function<void(quint64 id, Session* session)>;
  // What its client has sent, asked under the gate's lock of a connection in a thread of its own (in
  // its turn, turned back, past its handshake): bytes wait unread (the server is behind, not the
  // client), how many segments of bytes came in all and when the last came (the kernel's notes).
  struct Heard {
    bool unread = false;
    std::optional<quint32> segments{};
    std::optional<std::chrono::steady_clock::time_point> last{};
  };
  using Hear = std::function<Heard(quint64 id, Session* session)>;
  // A till sends its first record at once and finishes its handshake within milliseconds of its turn.
  static constexpr std::chrono::milliseconds kQuiet{100};
  static constexpr std::chrono::milliseconds kStalled{250};
  static constexpr std::chrono::minutes kShedMemory{1};
  static constexpr std::chrono::minutes kTillMemory{10};
  // Addresses and networks whose closings are remembered at most, and addresses of logins. Past the
  // first two a closing goes uncounted; a till's standing comes from its logins alone, so no full table
  // makes an address it has not heard of stand with a till. Past the third the oldest login is forgotten.
  static constexpr int kShedAddresses = 16384;
  static constexpr int kShedNetworks = 16384;
  static constexpr int kTills = 4096;
  // One place for sessions not logged in in this many is kept for addresses a login succeeded from
  // within kTillMemory: a flood that asks from addresses that never gave way cannot hold them all.
  static constexpr int kTillLoginShare = 8;
  // Of the rest one in this many of the whole is kept for addresses whose network had nothing counted
  // against it within kShedMemory and whose address no more than its client's tries: a flood of wrong
  // passwords whose checks wait their turn (asking, so never giving way) cannot hold them all against a
  // till's first login. Networks never seen (a flood's fresh ones look so until their first closing) take
  // all of them but one, which stays for a network seen clean; such a network also ranks above one never
  // seen at equal counts.
  static constexpr int kCleanLoginShare = 8;
  // A client closed at the door tries this many times in all (Tdata::DoorRetryPausesMs).
  static constexpr int kClientTries = 6;
  // Closings of a network seen clean that cost it nothing within kShedMemory: eight tills each trying
  // its all. Networks seen clean remembered at most (then the one of the oldest login is forgotten).
  static constexpr int kSeenNetworkFreeClosings = 8 * kClientTries;
  static constexpr int kSeenNetworks = 4096;
  struct Caps {
    int handshakesPerAddress;
    int handshakes;
    int loginsPerAddress;
    int logins;
    int handshakesAtOnce;  // turns
  };
  enum class Phase {
    Silent,       // held, nothing sent
    Partial,      // held, part of its first record sent
    Ready,        // held, its first record whole: waits for a turn
    Handshaking,  // in its turn, in a thread
    TurnedBack,   // past its handshake, no place for it: answered on its first request, then closed
    Quiet,        // past its handshake, no whole request yet
    Asked,        // has asked, nothing being answered now
    Serving,      // a request of it is being answered
  };
  ConnectionGate(Caps caps, std::shared_ptr<ClosingLog> log, Tell tell, Hear hear = {}, Now now = {});
  enum class Entry { Admitted, AddressHandshakes };
  // In the listener's thread, before a session is made: refused while the address holds its cap of
  // unfinished handshakes (the caller closes the connection). Only the listener's thread adds, so what
  // this admits enter() takes.
  Entry admits(const QString& address);
  // A newcomer takes a place (Silent). At the total one gives way as above; a held one is handed back
  // in *gaveWay for the caller to close. False: none may give way; the caller closes the newcomer.
  bool enter(quint64 id, const QString& address, Session* session, std::optional<quint64>* gaveWay);
  // The listener's word on a connection it holds: Partial or Ready.
  void setPhase(quint64 id, Phase phase);
  // A ready connection whose handshake may start now (in its turn from here): the one of the highest
  // standing, then the first to come.
  std::optional<quint64> nextHandshake();
  // The server's side of a handshake in its turn has sent all it had, read all that came, and waits
  // for its client; segments: the client's segments of bytes so far (a later count says it answered).
  void awaitsClient(quint64 id, std::optional<quint32> segments);
  // It has been at work again; heard: when its client's bytes last came. Only the time it waited for
  // its client counts towards its stall: it waited until those bytes came, never while they lay unread
  // or were being read on a busy processor.
  void worksAgain(quint64 id, std::optional<Clock::time_point> heard);
  // How soon a handshake under way stalls while a ready one waits for its turn; nullopt when none waits.
  std::optional<std::chrono::milliseconds> stallIn();
  // Handshakes that stalled in their turn give way to the ready ones waiting of no lower standing (told
  // to close).
  void shedStalled();
  // At the handshake's limit, a handshake in its turn: how much longer it runs (nullopt: closed now). A
  // turn that came late, the server slow to hand it out or slow in it, is the server's slowness, never
  // the client's: it runs on until its client has kept it waiting kStalled in all, looked at again then.
  std::optional<std::chrono::milliseconds> pastLimit(quint64 id);
  // The handshake is done. TurnedBack: the address holds its cap of sessions not logged in, or every
  // place is held by one that may not give way; the session answers its first request with the
  // turn-back and closes. Evicted: it gave way meanwhile (its session is told already).
  enum class Established { Waiting, TurnedBack, Evicted };
  Established established(quint64 id);
  // A turned-back connection's first request has come: true when it takes a place after all (it came
  // now, or it is a login and a session of an address and a network that gave way more often, quiet or
  // waiting between requests, gives way to it); the session is then served as any other.
  bool claim(quint64 id, bool login);
  // A request of a session not logged in begins (true) or has been answered.
  void serving(quint64 id, bool begins);
  // A login succeeded: its address stands above others for kTillMemory, its network is seen clean, and
  // the session leaves.
  void loggedIn(quint64 id);
  // A login succeeded from the address age ago (told at the start, from LoginMemory).
  void remember(const QString& address, std::chrono::milliseconds age);
  // The session ends; safe to call more than once. One past its handshake that did not log in (turned
  // back, or it asked nothing or only had passwords refused) counts one closing against its address
  // and network.
  void leave(quint64 id);
  // A password of a session not logged in was refused (wrong, or too early): its address and network
  // count one more closing, as when one gives way, and the session keeps its place. A flood of wrong
  // passwords whose sessions hold every place by asking again and again so ranks below a till's first
  // login from another network, which takes the place of one of them.
  void passwordRefused(quint64 id);
  // Told, outside the lock and from any thread, when a turn has come free or a handshake has begun to
  // wait for its client (its stall is timed from then).
  void onTurnFree(std::function<void()> told);
  const Caps& caps() const { return caps_; }

 private:
  struct Standing {
    bool till = false;
    int network = 0;  // closings of its network within kShedMemory
    int address = 0;  // closings of its address within kShedMemory
    bool seen = false;  // its network is seen clean
  };
  struct Waiting {
    quint64 id;
    Session* session;
    QString address;
    quint64 network;
    Clock::time_point since;  // when it took its place in the stage, or (in its turn) its turn
    Phase phase;
    Standing standing;
    // In its turn: since when its server side waits for its client, and how long it waited before.
    std::optional<Clock::time_point> awaits{};
    std::optional<quint32> segmentsHeard{};
    Clock::duration waited{};
  };
  struct Stage {
    int perAddress;
    int total;
    std::vector<Waiting> list;  // in arrival order: which gives way never depends on a hash's order
    QHash<QString, int> byAddress;
    QHash<quint64, int> byNetwork;
    int count() const { return int(list.size()); }
  };
  struct Shed {
    int count = 0;
    Clock::time_point last;
  };
  // Closings remembered by key, bounded.
  template <typename Key>
  struct ShedTable {
    QHash<Key, Shed> counts;
    int most;
    Clock::time_point swept{};
    int of(const Key& key, Clock::time_point now) const;
    int note(const Key& key, Clock::time_point now);
  };
  // a gives way before b; door: short of the handshake, where a client's own tries count for nothing.
  static bool below(const Standing& a, const Standing& b, bool door = false);
  // Nothing counted against its network within kShedMemory (seen clean or never seen: a flood's networks
  // count from their first connection that leaves without a login), nor more than its client's tries
  // against its address.
  static bool clean(const Standing& s) { return s.network == 0 && s.address <= kClientTries; }
  // Under the lock: the index of the one that gives way (rank 0 first, rank < 0 never), or -1.
  using Rank = std::function<int(const Waiting&)>;
  int choose(const Stage& stage, const Rank& rank, bool youngestOf2) const;
  void add(Stage& stage, Waiting w);
  // Under the lock: dropped from its stage, and its address and network count one more closing.
  void remove(Stage& stage, int index);
  static void drop(Stage& stage, int index);
  // Under the lock: past its handshake, into the login stage (it is in the handshake stage).
  void moveToLogins(quint64 id, Phase phase, Clock::time_point now);
  static int indexOf(const Stage& stage, quint64 id);
  // Under the lock: no place in the login stage for a newcomer of this standing (the places kept for
  // tills are held, or every place).
  bool loginsFull(const Standing& newcomer) const;
  // Under the lock: its client's bytes wait unread (the server is behind).
  bool unread(const Waiting& w) const;
  // Under the lock: when a handshake in its turn stalls if its client stays silent (its server side
  // waiting kStalled in all); nullopt while it does not wait, or its client has answered meanwhile.
  std::optional<Clock::time_point> stallsAt(const Waiting& w) const;
  bool stalled(const Waiting& w, Clock::time_point now) const;
  Standing standingOf(const QString& address, quint64 network, Clock::time_point now) const;
  bool seenAt(quint64 network, Clock::time_point now) const;
  void noteShed(const QString& address, quint64 network, Clock::time_point now);
  // Under the lock: a login from the address at that time.
  void noteLogin(const QString& address, Clock::time_point at);
  // The session leaves the gate, logged in or not.
  void depart(quint64 id, bool loggedIn);
  void turnFree();

  const Caps caps_;
  std::shared_ptr<ClosingLog> log_;
  Tell tell_;
  Hear hear_;
  Now now_;
  QMutex mutex_;
  Stage handshakes_;
  Stage logins_;
  int turnsTaken_ = 0;
  // Which stage each connection in the gate is in (true: past its handshake, in logins_).
  QHash<quint64, bool> places_;
  ShedTable<QString> shedAddresses_;
  ShedTable<quint64> shedNetworks_;
  QHash<QString, Clock::time_point> tills_;
  QHash<quint64, Clock::time_point> seen_;  // network: its last login
  ShedTable<quint64> freeClosings_;  // of networks seen clean
  std::function<void()> turnFree_;
};

}  // namespace transport
