#include "platform/db/writelog.h"

#include "platform/db/database.h"

#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace db {

bool WriterGate::enter(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::thread::id me = std::this_thread::get_id();
  if (held_ && owner_ == me) {
    ++depth_;
    return true;
  }
  if (!held_ && queue_.empty()) {
    held_ = true;
    owner_ = me;
    depth_ = 1;
    return true;
  }
  Waiter w;
  queue_.push_back(&w);
  if (!w.turn.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&w] { return w.granted; })) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), &w));
    return false;
  }
  owner_ = me;  // held_ stayed set: the gate was handed over
  depth_ = 1;
  return true;
}

void WriterGate::leave(std::thread::id entered) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_ || owner_ != entered || --depth_ > 0) return;
  owner_ = {};
  if (queue_.empty()) {
    held_ = false;
    return;
  }
  Waiter* next = queue_.front();
  queue_.pop_front();
  next->granted = true;
  next->turn.notify_one();
}

WriterTurn::WriterTurn(const QString& path, int timeoutMs) : gate_(writerGateOf(path)) {
  if (gate_) entered_ = gate_->enter(timeoutMs);
}

WriterTurn::~WriterTurn() {
  if (entered_) gate_->leave(thread_);
}

std::shared_ptr<WriterGate> writerGateOf(const QString& path) {
  static std::mutex mutex;
  // By the path as given and by its canonical form; kept for the process's life (one per file).
  static QHash<QString, std::shared_ptr<WriterGate>> gates;
  if (path.isEmpty() || path == QLatin1String(":memory:")) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = gates.constFind(path); it != gates.cend()) return it.value();
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return nullptr;
  std::shared_ptr<WriterGate>& gate = gates[canonical];
  if (!gate) gate = std::make_shared<WriterGate>();
  gates.insert(path, gate);
  return gate;
}

namespace {

constexpr int kCommitFrames = 1000;  // SQLite's own checkpoint step
// The log starts again once it passes a quarter of the set, and at 1 MiB for a smaller set: a small
// shop's log stays about its set's size (with 4 MiB it grew to twice a 4 MB set).
constexpr qint64 kLeastReset = qint64(1) << 20;
// Every writer queues behind a reset while it waits for the readers, so it waits briefly and tries
// again soon, sooner once the log has grown to twice its mark: a gap between long readers is caught
// without holding the writers for as long as a reader may last.
constexpr int kReaderWaitMs = 20;
constexpr int kRetryMs = 200;
constexpr int kUrgentRetryMs = 50;

// The checkpoints of one file, on a thread and a connection of their own.
class LogKeeper {
 public:
  LogKeeper(const QString& path, std::shared_ptr<WriterGate> gate) : path_(path), gate_(std::move(gate)) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
      return;
    }
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec(QStringLiteral("PRAGMA journal_size_limit=%1").arg(kLogKeptBytes).toUtf8().constData());
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      pageBytes_ = std::max<qint64>(512, sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    markAt(kLeastReset);
    thread_ = std::thread([this] { run(); });
  }
  ~LogKeeper() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    sqlite3_close_v2(db_);
  }
  bool ready() const { return db_ != nullptr; }

  // A commit that leaves the log at this many frames wakes the keeper.
  int lookAtFrames() const { return lookAt_.load(std::memory_order_relaxed); }
  void committed() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      poked_ = true;
    }
    wake_.notify_one();
  }

 private:
  void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // The keeper is woken once the log reaches its reset mark (or SQLite's own step, if sooner).
  void markAt(qint64 resetAt) {
    lookAt_.store(int(std::min<qint64>(kCommitFrames, resetAt / pageBytes_)), std::memory_order_relaxed);
  }

  void run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextReset = Clock::now();
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || poked_; });
        if (stop_) return;
        poked_ = false;
      }
      int logFrames = 0, copied = 0;
      // Beside the writers and readers: waits for nobody, copies what no reader still needs.
      sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
      const qint64 resetAt = std::max(kLeastReset, QFileInfo(path_).size() / 4);
      markAt(resetAt);
      const qint64 logBytes = qint64(logFrames) * pageBytes_;
      if (logBytes < resetAt || Clock::now() < nextReset) continue;
      // The log starts again only once no reader is on it: new readers read the file's copy, and
      // the ones still on the log get a little time to end while the writers wait in the queue.
      if (!gate_ || !gate_->enter(10000)) continue;
      struct Budget {
        Clock::time_point until;
      } budget{Clock::now() + std::chrono::milliseconds(kReaderWaitMs)};
      sqlite3_busy_handler(
          db_,
          [](void* b, int) -> int {
            if (Clock::now() >= static_cast<Budget*>(b)->until) return 0;
            sqlite3_sleep(1);
            return 1;
          },
          &budget);
      const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_RESTART, &logFrames, &copied);
      sqlite3_busy_handler(db_, nullptr, nullptr);
      gate_->leave(std::this_thread::get_id());
      if (rc != SQLITE_OK)
        nextReset = Clock::now() + std::chrono::milliseconds(logBytes < 2 * resetAt ? kRetryMs : kUrgentRetryMs);
    }
  }

  const QString path_;
  const std::shared_ptr<WriterGate> gate_;
  sqlite3* db_ = nullptr;
  qint64 pageBytes_ = 4096;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false, poked_ = false;
  std::atomic<int> lookAt_{kCommitFrames};
  std::thread thread_;
};

std::shared_ptr<LogKeeper> keeperOf(const QString& path) {
  static std::mutex mutex;
  static QHash<QString, std::weak_ptr<LogKeeper>> keepers;
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<LogKeeper> k = keepers.value(canonical).lock();
  if (k) return k;
  k = std::make_shared<LogKeeper>(canonical, writerGateOf(canonical));
  if (!k->ready()) return nullptr;
  keepers.insert(canonical, k);
  return k;
}

int onCommit(void* keeper, sqlite3*, const char*, int frames) {
  auto* k = static_cast<LogKeeper*>(keeper);
  if (frames >= k->lookAtFrames()) k->committed();
  return SQLITE_OK;
}

}  // namespace

void keepLogSmall(Connection& c) {
  std::shared_ptr<LogKeeper> keeper = keeperOf(c.path());
  if (!keeper) return;  // the committing connection goes on checkpointing, as SQLite does
  c.exec(QStringLiteral("PRAGMA journal_size_limit=%1").arg(kLogKeptBytes));
  // The connection holds its share of the keeper until its handle closes: SQLite drops a
  // function's data (here the share) when it closes the connection.
  auto* share = new std::shared_ptr<LogKeeper>(keeper);
  const int rc = sqlite3_create_function_v2(
      c.raw(), "lumora_log_keeper", 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, share,
      [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }, nullptr, nullptr,
      [](void* p) { delete static_cast<std::shared_ptr<LogKeeper>*>(p); });
  if (rc != SQLITE_OK) return;  // SQLite called the destructor already
  sqlite3_wal_hook(c.raw(), onCommit, keeper.get());
}

}  // namespace db
