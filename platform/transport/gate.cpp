#include "gate.h"

#include "closinglog.h"
#include "loginmemory.h"

#include <QHostAddress>

#include <algorithm>
#include <limits>

namespace transport {

quint64 networkOf(const QString& address) {
  const QHostAddress a(address);
  bool v4 = false;
  const quint32 ip = a.toIPv4Address(&v4);
  // IPv4 networks where no unicast /64 lies (ffff:ffff::/32 is not assigned).
  if (v4) return 0xFFFFFFFF00000000ull | (ip >> 8);
  if (a.protocol() != QAbstractSocket::IPv6Protocol) return 0;
  const Q_IPV6ADDR bytes = a.toIPv6Address();
  quint64 n = 0;
  for (int i = 0; i < 8; ++i) n = (n << 8) | bytes[i];
  return n;
}

template <typename Key>
int ConnectionGate::ShedTable<Key>::of(const Key& key, Clock::time_point now) const {
  const auto it = counts.constFind(key);
  return it != counts.constEnd() && now - it->last < kShedMemory ? it->count : 0;
}

template <typename Key>
int ConnectionGate::ShedTable<Key>::note(const Key& key, Clock::time_point now) {
  auto it = counts.find(key);
  if (it == counts.end()) {
    // A full table is swept at most once a second: more keys than it holds cost no sweep each.
    if (counts.size() >= most && now - swept >= std::chrono::seconds(1)) {
      swept = now;
      for (auto at = counts.begin(); at != counts.end();) at = now - at->last >= kShedMemory ? counts.erase(at) : std::next(at);
    }
    if (counts.size() >= most) return 1;
    it = counts.insert(key, Shed{});
  }
  if (now - it->last >= kShedMemory) it->count = 0;
  it->count = std::min(it->count + 1, std::numeric_limits<int>::max() - 1);
  it->last = now;
  return it->count;
}

ConnectionGate::ConnectionGate(Caps caps, std::shared_ptr<ClosingLog> log, Tell tell, Hear hear, Now now)
    : caps_(caps),
      log_(std::move(log)),
      tell_(std::move(tell)),
      hear_(std::move(hear)),
      now_(std::move(now)),
      handshakes_{caps.handshakesPerAddress, caps.handshakes, {}, {}, {}},
      logins_{caps.loginsPerAddress, caps.logins, {}, {}, {}},
      shedAddresses_{{}, kShedAddresses},
      shedNetworks_{{}, kShedNetworks},
      freeClosings_{{}, kShedNetworks} {
  if (!now_) now_ = [] { return Clock::now(); };
}

void ConnectionGate::onTurnFree(std::function<void()> told) {
  QMutexLocker lock(&mutex_);
  turnFree_ = std::move(told);
}

void ConnectionGate::turnFree() {
  std::function<void()> told;
  {
    QMutexLocker lock(&mutex_);
    told = turnFree_;
  }
  if (told) told();
}

bool ConnectionGate::below(const Standing& a, const Standing& b, bool door) {
  if (a.till != b.till) return b.till;
  if (a.network != b.network) return a.network > b.network;
  // A network a login succeeded from before one never seen: a flood from fresh networks ties with it else.
  if (a.seen != b.seen) return b.seen;
  // Short of the handshake the closings a client's own tries make never rank it below one that came at
  // once: in a storm a till closed at the door would else lose its next place to newcomers, and again.
  if (door) return std::max(a.address, kClientTries) > std::max(b.address, kClientTries);
  return a.address > b.address;
}

ConnectionGate::Standing ConnectionGate::standingOf(const QString& address, quint64 network, Clock::time_point now) const {
  const auto till = tills_.constFind(address);
  return {till != tills_.constEnd() && now - *till < kTillMemory, shedNetworks_.of(network, now), shedAddresses_.of(address, now),
          seenAt(network, now)};
}

bool ConnectionGate::seenAt(quint64 network, Clock::time_point now) const {
  const auto at = seen_.constFind(network);
  return at != seen_.constEnd() && now - *at < LoginMemory::kKept;
}

void ConnectionGate::noteShed(const QString& address, quint64 network, Clock::time_point now) {
  const int byAddress = shedAddresses_.note(address, now);
  // A till's client trying again costs its network seen clean nothing; a flood from there soon does.
  const bool free = byAddress <= kClientTries && seenAt(network, now) && freeClosings_.note(network, now) <= kSeenNetworkFreeClosings;
  const int byNetwork = free ? shedNetworks_.of(network, now) : shedNetworks_.note(network, now);
  // Its connections still waiting count it from now on.
  for (Stage* stage : {&handshakes_, &logins_})
    for (Waiting& w : stage->list) {
      if (w.network == network) w.standing.network = std::max(w.standing.network, byNetwork);
      if (w.address == address) w.standing.address = std::max(w.standing.address, byAddress);
    }
}

int ConnectionGate::choose(const Stage& stage, const Rank& rank, bool youngestOf2) const {
  const bool door = &stage == &handshakes_;
  int chosen = -1;
  int chosenRank = 0;
  for (int i = 0; i < stage.count(); ++i) {
    const Waiting& w = stage.list[size_t(i)];
    const int r = rank(w);
    if (r < 0) continue;
    if (chosen >= 0) {
      // Standing first: a till slow to send its hello never gives way while a flood's connection may.
      const Waiting& c = stage.list[size_t(chosen)];
      if (below(c.standing, w.standing, door)) {
        continue;
      } else if (below(w.standing, c.standing, door)) {
      } else if (r != chosenRank) {
        if (r > chosenRank) continue;
      } else if (const int n = stage.byNetwork.value(w.network), cn = stage.byNetwork.value(c.network); n != cn) {
        if (n < cn) continue;
      } else if (const int a = stage.byAddress.value(w.address), ca = stage.byAddress.value(c.address); a != ca) {
        if (a < ca) continue;
      } else if (!(youngestOf2 && r == 2)) {
        continue;  // the list is in arrival order: the oldest was met first
      }
    }
    chosen = i;
    chosenRank = r;
  }
  return chosen;
}

int ConnectionGate::indexOf(const Stage& stage, quint64 id) {
  for (size_t i = 0; i < stage.list.size(); ++i)
    if (stage.list[i].id == id) return int(i);
  return -1;
}

bool ConnectionGate::loginsFull(const Standing& newcomer) const {
  if (logins_.count() >= logins_.total) return true;
  if (newcomer.till) return false;
  int others = 0;
  int marked = 0;
  int unseen = 0;  // clean, of networks never seen
  for (const Waiting& w : logins_.list)
    if (!w.standing.till) {
      ++others;
      marked += clean(w.standing) ? 0 : 1;
      unseen += clean(w.standing) && !w.standing.seen ? 1 : 0;
    }
  const int strangers = logins_.total - logins_.total / kTillLoginShare;
  if (others >= strangers) return true;
  const int kept = logins_.total / kCleanLoginShare;
  // A flood's fresh networks are clean until their first closing: one kept place stays for a network seen clean.
  if (clean(newcomer)) return kept > 0 && !newcomer.seen && marked + unseen >= strangers - 1;
  return marked >= strangers - kept;
}

bool ConnectionGate::unread(const Waiting& w) const { return hear_ && hear_(w.id, w.session).unread; }

std::optional<ConnectionGate::Clock::time_point> ConnectionGate::stallsAt(const Waiting& w) const {
  if (w.phase != Phase::Handshaking || !w.awaits) return std::nullopt;
  if (hear_) {
    // Its client has answered since: the server is behind with the answer, or reads it.
    const Heard heard = hear_(w.id, w.session);
    if (heard.unread) return std::nullopt;
    if (heard.segments && w.segmentsHeard ? *heard.segments != *w.segmentsHeard : heard.last && *heard.last > *w.awaits)
      return std::nullopt;
  }
  return *w.awaits + (kStalled - w.waited);
}

bool ConnectionGate::stalled(const Waiting& w, Clock::time_point now) const {
  const auto at = stallsAt(w);
  return at && *at <= now;
}

void ConnectionGate::add(Stage& stage, Waiting w) {
  ++stage.byAddress[w.address];
  ++stage.byNetwork[w.network];
  stage.list.push_back(std::move(w));
}

void ConnectionGate::drop(Stage& stage, int index) {
  const Waiting& w = stage.list[size_t(index)];
  if (auto a = stage.byAddress.find(w.address); a != stage.byAddress.end() && --*a <= 0) stage.byAddress.erase(a);
  if (auto n = stage.byNetwork.find(w.network); n != stage.byNetwork.end() && --*n <= 0) stage.byNetwork.erase(n);
  stage.list.erase(stage.list.begin() + index);
}

void ConnectionGate::moveToLogins(quint64 id, Phase phase, Clock::time_point now) {
  const int at = indexOf(handshakes_, id);
  Waiting moved = handshakes_.list[size_t(at)];
  drop(handshakes_, at);
  moved.phase = phase;
  moved.since = now;
  add(logins_, std::move(moved));
  places_.insert(id, true);
}

void ConnectionGate::remove(Stage& stage, int index) {
  const Waiting w = stage.list[size_t(index)];
  drop(stage, index);
  places_.remove(w.id);
  noteShed(w.address, w.network, now_());
}

ConnectionGate::Entry ConnectionGate::admits(const QString& address) {
  QMutexLocker lock(&mutex_);
  if (handshakes_.byAddress.value(address) < handshakes_.perAddress) return Entry::Admitted;
  noteShed(address, networkOf(address), now_());
  return Entry::AddressHandshakes;
}

bool ConnectionGate::enter(quint64 id, const QString& address, Session* session, std::optional<quint64>* gaveWay) {
  gaveWay->reset();
  QString evicted;
  bool freed = false;
  {
    QMutexLocker lock(&mutex_);
    const auto now = now_();
    const quint64 network = networkOf(address);
    const Standing standing = standingOf(address, network, now);
    if (handshakes_.count() >= handshakes_.total) {
      const auto rank = [this, now](const Waiting& w) {
        switch (w.phase) {
          case Phase::Silent:
          case Phase::Partial:
            return now - w.since >= kQuiet ? 0 : 2;
          case Phase::TurnedBack:
            // A client asks at once, a flood never; one whose request waits unread is being answered.
            if (unread(w)) return -1;
            return now - w.since >= kQuiet ? 0 : 2;
          case Phase::Handshaking:
            return stalled(w, now) ? 1 : -1;
          default:
            return 2;
        }
      };
      const int chosen = choose(handshakes_, rank, true);
      // One that is not stalled gives way only to a newcomer of higher standing.
      if (chosen < 0 || (rank(handshakes_.list[size_t(chosen)]) == 2 && !below(handshakes_.list[size_t(chosen)].standing, standing, true))) {
        noteShed(address, network, now);
        return false;
      }
      const Waiting out = handshakes_.list[size_t(chosen)];
      evicted = out.address;
      remove(handshakes_, chosen);
      if (out.phase == Phase::Handshaking || out.phase == Phase::TurnedBack) {
        if (out.phase == Phase::Handshaking) {
          --turnsTaken_;
          freed = true;
        }
        // Told under the lock: the session leaves the gate, under this lock, before it is destroyed.
        tell_(out.id, out.session);
      } else {
        *gaveWay = out.id;
      }
    }
    // The standing again: the one that gave way may have been of its network.
    add(handshakes_, {id, session, address, network, now, Phase::Silent, standingOf(address, network, now)});
    places_.insert(id, false);
  }
  if (!evicted.isEmpty() && log_)
    log_->write(evicted, QStringLiteral("connection from %1 made room for a new connection (%2 handshakes unfinished) - closed")
                             .arg(evicted)
                             .arg(handshakes_.total));
  if (freed) turnFree();
  return true;
}

void ConnectionGate::setPhase(quint64 id, Phase phase) {
  QMutexLocker lock(&mutex_);
  if (const int i = indexOf(handshakes_, id); i >= 0) {
    Waiting& w = handshakes_.list[size_t(i)];
    if (w.phase == Phase::Silent || w.phase == Phase::Partial || w.phase == Phase::Ready) w.phase = phase;
  }
}

std::optional<quint64> ConnectionGate::nextHandshake() {
  QMutexLocker lock(&mutex_);
  if (turnsTaken_ >= caps_.handshakesAtOnce) return std::nullopt;
  Waiting* next = nullptr;
  for (Waiting& w : handshakes_.list)
    if (w.phase == Phase::Ready && (!next || below(next->standing, w.standing, true))) next = &w;
  if (!next) return std::nullopt;
  next->phase = Phase::Handshaking;
  next->since = now_();
  next->awaits.reset();
  next->waited = {};
  ++turnsTaken_;
  return next->id;
}

void ConnectionGate::awaitsClient(quint64 id, std::optional<quint32> segments) {
  {
    QMutexLocker lock(&mutex_);
    const int i = indexOf(handshakes_, id);
    if (i < 0) return;
    Waiting& w = handshakes_.list[size_t(i)];
    if (w.phase != Phase::Handshaking || w.awaits) return;
    w.awaits = now_();
    w.segmentsHeard = segments;
  }
  turnFree();  // its stall is timed from now
}

void ConnectionGate::worksAgain(quint64 id, std::optional<Clock::time_point> heard) {
  QMutexLocker lock(&mutex_);
  const int i = indexOf(handshakes_, id);
  if (i < 0) return;
  Waiting& w = handshakes_.list[size_t(i)];
  if (w.phase != Phase::Handshaking || !w.awaits) return;
  // Woken by its client's bytes, it waited until they came; woken by anything else, until now.
  const auto now = now_();
  const auto until = heard && *heard > *w.awaits ? std::min(*heard, now) : now;
  w.waited += until - *w.awaits;
  w.awaits.reset();
}

std::optional<std::chrono::milliseconds> ConnectionGate::stallIn() {
  QMutexLocker lock(&mutex_);
  const auto now = now_();
  bool waits = false;
  auto soonest = Clock::time_point::max();
  for (const Waiting& w : handshakes_.list) {
    if (w.phase == Phase::Ready) waits = true;
    // One whose client has answered is told again when it waits again.
    if (const auto at = stallsAt(w)) soonest = std::min(soonest, *at);
  }
  if (!waits || soonest == Clock::time_point::max()) return std::nullopt;
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(soonest - now), std::chrono::milliseconds(1));
}

void ConnectionGate::shedStalled() {
  QStringList evicted;
  {
    QMutexLocker lock(&mutex_);
    const auto now = now_();
    int waiting = 0;
    std::optional<Standing> best;
    for (const Waiting& w : handshakes_.list)
      if (w.phase == Phase::Ready) {
        ++waiting;
        if (!best || below(*best, w.standing, true)) best = w.standing;
      }
    // Only to a ready one of no lower standing: a till's handshake slowed by a busy processor keeps its
    // turn against a flood.
    const auto rank = [this, now, &best](const Waiting& w) {
      return stalled(w, now) && best && !below(*best, w.standing, true) ? 0 : -1;
    };
    for (; waiting > 0; --waiting) {
      const int chosen = choose(handshakes_, rank, false);
      if (chosen < 0) break;
      const Waiting out = handshakes_.list[size_t(chosen)];
      tell_(out.id, out.session);
      remove(handshakes_, chosen);
      --turnsTaken_;
      evicted << out.address;
    }
  }
  if (log_)
    for (const QString& address : evicted)
      log_->write(address, QStringLiteral("connection from %1 had kept its TLS handshake waiting %2 ms in its turn - closed")
                               .arg(address)
                               .arg(kStalled.count()));
}

std::optional<std::chrono::milliseconds> ConnectionGate::pastLimit(quint64 id) {
  QMutexLocker lock(&mutex_);
  const int i = indexOf(handshakes_, id);
  if (i < 0) return std::nullopt;
  const Waiting& w = handshakes_.list[size_t(i)];
  const auto now = now_();
  if (w.phase != Phase::Handshaking || stalled(w, now)) return std::nullopt;
  // Waiting for its client: until it stalls; at work, or its client has answered: as long as it may wait still.
  const auto at = stallsAt(w);
  if (!at && w.waited >= kStalled) return std::nullopt;
  const auto left = at ? *at - now : kStalled - w.waited;
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(1));
}

ConnectionGate::Established ConnectionGate::established(quint64 id) {
  QString evicted;
  bool freed = false;
  Established result = Established::Waiting;
  {
    QMutexLocker lock(&mutex_);
    const auto place = places_.constFind(id);
    if (place == places_.constEnd()) return Established::Evicted;
    if (*place) return Established::Waiting;
    const int mine = indexOf(handshakes_, id);
    if (mine < 0) return Established::Evicted;
    const auto now = now_();
    Waiting& w = handshakes_.list[size_t(mine)];
    if (w.phase == Phase::TurnedBack) return Established::TurnedBack;
    if (w.phase == Phase::Handshaking) {
      --turnsTaken_;
      freed = true;
    }
    // Held in the handshake stage until answered: its descriptors are counted there.
    const auto turnBack = [&] {
      w.phase = Phase::TurnedBack;
      w.since = now;
      result = Established::TurnedBack;
    };
    if (logins_.byAddress.value(w.address) >= logins_.perAddress) {
      turnBack();
    } else if (loginsFull(w.standing)) {
      // Only one silent since its handshake for kQuiet gives way (a client asks at once, under load a
      // moment later), and never to a newcomer of lower standing.
      const int chosen =
          choose(logins_, [this, now](const Waiting& q) { return q.phase == Phase::Quiet && now - q.since >= kQuiet && !unread(q) ? 0 : -1; }, false);
      if (chosen < 0 || below(w.standing, logins_.list[size_t(chosen)].standing)) {
        turnBack();
      } else {
        const Waiting out = logins_.list[size_t(chosen)];
        evicted = out.address;
        tell_(out.id, out.session);
        remove(logins_, chosen);
      }
    }
    if (result == Established::Waiting) moveToLogins(id, Phase::Quiet, now);
  }
  if (!evicted.isEmpty() && log_)
    log_->write(evicted, QStringLiteral("a session from %1 that had not logged in made room for a new one (%2 not logged in) - closed")
                             .arg(evicted)
                             .arg(logins_.total));
  if (freed) turnFree();
  return result;
}

bool ConnectionGate::claim(quint64 id, bool login) {
  QString evicted;
  {
    QMutexLocker lock(&mutex_);
    const int mine = indexOf(handshakes_, id);
    if (mine < 0 || handshakes_.list[size_t(mine)].phase != Phase::TurnedBack) return false;
    const Waiting& w = handshakes_.list[size_t(mine)];
    if (logins_.byAddress.value(w.address) >= logins_.perAddress) return false;
    if (loginsFull(w.standing)) {
      if (!login) return false;
      Standing counts = w.standing;
      counts.till = false;
      // Not one whose next request waits unread (it has asked), nor a till's for another's.
      const int chosen = choose(
          logins_,
          [this, &w](const Waiting& q) {
            if (unread(q) || (q.standing.till && !w.standing.till)) return -1;
            return q.phase == Phase::Quiet ? 0 : q.phase == Phase::Asked ? 1 : -1;
          },
          false);
      if (chosen < 0) return false;
      const Waiting& other = logins_.list[size_t(chosen)];
      Standing theirs = other.standing;
      theirs.till = false;
      // One silent past the door's patience gives way to its equal, as to a newcomer past its handshake.
      const bool idle = other.phase == Phase::Quiet && now_() - other.since >= kQuiet;
      if (idle ? below(counts, theirs) : !below(theirs, counts)) return false;
      const Waiting out = logins_.list[size_t(chosen)];
      evicted = out.address;
      tell_(out.id, out.session);
      remove(logins_, chosen);
    }
    moveToLogins(id, Phase::Asked, now_());
  }
  if (!evicted.isEmpty() && log_)
    log_->write(evicted, QStringLiteral("a session from %1 that had not logged in made room for a login from an address that gave way "
                                        "less often - closed")
                             .arg(evicted));
  return true;
}

void ConnectionGate::serving(quint64 id, bool begins) {
  QMutexLocker lock(&mutex_);
  if (const int i = indexOf(logins_, id); i >= 0) logins_.list[size_t(i)].phase = begins ? Phase::Serving : Phase::Asked;
}

void ConnectionGate::noteLogin(const QString& address, Clock::time_point at) {
  const auto now = now_();
  const quint64 network = networkOf(address);
  if (now - at < kTillMemory) {
    MakeRoomForLatest(tills_, kTills, address, now, kTillMemory);
    tills_.insert(address, std::max(at, tills_.value(address, at)));
  }
  MakeRoomForLatest(seen_, kSeenNetworks, network, now, LoginMemory::kKept);
  seen_.insert(network, std::max(at, seen_.value(network, at)));
  for (Stage* stage : {&handshakes_, &logins_})
    for (Waiting& w : stage->list) {
      if (w.address == address) w.standing.till = w.standing.till || now - at < kTillMemory;
      if (w.network == network) w.standing.seen = true;
    }
}

void ConnectionGate::loggedIn(quint64 id) { depart(id, true); }

void ConnectionGate::remember(const QString& address, std::chrono::milliseconds age) {
  QMutexLocker lock(&mutex_);
  noteLogin(address, now_() - age);
}

void ConnectionGate::passwordRefused(quint64 id) {
  QMutexLocker lock(&mutex_);
  const auto place = places_.constFind(id);
  if (place == places_.constEnd()) return;
  const Stage& stage = *place ? logins_ : handshakes_;
  if (const int i = indexOf(stage, id); i >= 0) {
    const Waiting& w = stage.list[size_t(i)];
    noteShed(w.address, w.network, now_());
  }
}

void ConnectionGate::leave(quint64 id) { depart(id, false); }

void ConnectionGate::depart(quint64 id, bool loggedIn) {
  bool freed = false;
  {
    QMutexLocker lock(&mutex_);
    const auto place = places_.find(id);
    if (place == places_.end()) return;
    Stage& stage = *place ? logins_ : handshakes_;
    if (const int i = indexOf(stage, id); i >= 0) {
      const Waiting w = stage.list[size_t(i)];
      if (w.phase == Phase::Handshaking) {
        --turnsTaken_;
        freed = true;
      }
      drop(stage, i);
      const auto now = now_();
      if (loggedIn) {
        // The first login from a network: what was counted against it were its tills trying before
        // one got in (a storm on a network never seen), forgiven.
        if (!seenAt(w.network, now)) {
          shedNetworks_.counts.remove(w.network);
          for (Stage* each : {&handshakes_, &logins_})
            for (Waiting& other : each->list)
              if (other.network == w.network) other.standing.network = 0;
        }
        noteLogin(w.address, now);
      } else if (*place || w.phase == Phase::TurnedBack) {
        // Past its handshake without a login: a flood's one-try connection counts as a refused password.
        noteShed(w.address, w.network, now);
      }
    }
    places_.erase(place);
  }
  if (freed) turnFree();
}

}  // namespace transport
