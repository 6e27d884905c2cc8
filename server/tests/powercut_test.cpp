// The machine loses its power while tills store and post documents. The server's record writer and
// posting run in this process on the demo shop, from several threads with a connection each, as
// the sessions run them; the SQLite files sit under a VFS that drops, keeps at random or tears what
// was written since each file's last sync when the cut falls. After each cut the set is opened
// again the ordinary way and must pass SQLite's integrity check, hold every document that was
// acknowledged in the state it was acknowledged in, hold no half document, and keep its books.
// The same run with synchronous NORMAL instead of the shipped FULL must lose acknowledged documents:
// otherwise the cut is too gentle to prove anything.
//
// The seed is printed. LUMORA_POWERCUT_SEED=N takes another, LUMORA_POWERCUT_ROUNDS=N runs more
// cuts. A seed repeats the cut points, losses and documents; the threads' interleaving is the
// scheduler's.
#include "common/settings.h"
#include "common/textformats.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "server/demo/demodata.h"
#include "server/host/localtables.h"
#include "server/posting/goodsbranches.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/messages.h"
#include "server/posting/sales.h"
#include "server/posting/shcheck.h"
#include "server/records/documents.h"
#include "testsupport/powercutvfs.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

const QString kSuper = QStringLiteral("超级用户");
const QString kDate = QStringLiteral("2024-03-05");
const QString kTrue = QStringLiteral("true");
constexpr quint32 kSeed = 20240305;
constexpr int kRounds = 9;
constexpr int kThreads = 4;
// The cut falls on one of this many writes and syncs after a round starts: enough for the WAL to
// pass its checkpoint now and then, so that cuts land inside checkpoints too.
constexpr int kMaxOperations = 8000;
constexpr int kMaxCheckpointOperations = 1500;
constexpr int kCallsPerThread = 1000;  // a bound in case the cut never comes

int envInt(const char* name, int fallback) {
  const QByteArray v = qgetenv(name);
  bool ok = false;
  const int n = v.toInt(&ok);
  return ok ? n : fallback;
}

// The demo shop and what the documents draw on.
struct Shop {
  qint64 store = 0;  // the head store: sales and purchases
  qint64 cash = 0;   // the subject purchases are paid from
  std::vector<qint64> stores, goods, customers, suppliers;
};

void copyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(file, target)) throw std::runtime_error("cannot copy " + file.toStdString());
  }
}

// What a document looked like when a call about it was answered.
enum class State { Absent, Draft, Posted, Reversed };
const char* stateName(State s) {
  switch (s) {
    case State::Absent:
      return "absent";
    case State::Draft:
      return "draft";
    case State::Posted:
      return "posted";
    case State::Reversed:
      return "reversed";
  }
  return "?";
}

struct Content {
  int lines = 0;
  double amount = 0;  // cjmoney
  bool operator==(const Content&) const = default;
};

struct Version {
  State state = State::Absent;
  Content content;
};

enum class Kind { Sale, Purchase, SamePriceTransfer, RepricedTransfer };

struct Form {
  Kind kind = Kind::Sale;
  QString type, wname, head, lines;
  Content content;
};

struct Document {
  qint64 id = 0;
  Kind kind = Kind::Sale;
  QString type, wname;
  Version acknowledged;
  std::optional<Version> cutOff;  // the call in progress at the cut: it may have landed or not
};

struct Round {
  int acknowledgedCalls = 0;
  int lost = 0;  // acknowledged documents not found in their acknowledged state
  QStringList findings;
};

// One till: its own connection and documents, its calls drawn from its own generator.
class Till {
 public:
  Till(const Shop& shop, int number) : shop_(shop), number_(number) {}

  // Calls until the power goes (or the bound). Any reply other than success before the cut is a
  // finding: the books refused work that they should have taken.
  void run(db::Connection& c, host::LocalTables& local, powercut::Vfs& vfs, quint32 seed, Round& round,
           std::mutex& findingsMutex) {
    random_.seed(seed);
    records::WriterContext ctx{c, kSuper, {}, {}, {}};
    ctx.layoutTable = [&local](const QString& wname, const QString& setname) {
      return local.with([&](db::Connection& l) -> std::optional<QString> {
        const std::optional<db::Row> row = l.queryOne(
            "SELECT etname FROM writeset WHERE wname = ? AND setname = ? ORDER BY rowid LIMIT 1", {wname, setname});
        if (!row) return std::nullopt;
        return row->text("etname");
      });
    };
    for (int call = 0; call < kCallsPerThread && !vfs.isCut(); ++call) {
      QString what;
      const bool ok = step(ctx, what);
      if (ok) {
        std::lock_guard lock(findingsMutex);
        ++round.acknowledgedCalls;
        continue;
      }
      if (!vfs.isCut()) {
        std::lock_guard lock(findingsMutex);
        round.findings << QStringLiteral("till %1 before the cut: %2").arg(number_).arg(what);
        vfs.cut();
      }
      return;
    }
  }

  std::vector<Document>& documents() { return documents_; }
  int refusals() const { return refusals_; }

 private:
  // One call; false when it did not answer success (what says why).
  bool step(records::WriterContext& ctx, QString& what) {
    const int pick = std::uniform_int_distribution<int>(0, 99)(random_);
    std::vector<size_t> drafts, posted;
    for (size_t i = 0; i < documents_.size(); ++i) {
      if (documents_[i].acknowledged.state == State::Draft) drafts.push_back(i);
      // A repriced transfer's reversal may move a swept rest through its subjects without a journal
      // row, which the ledger checker reports (a departure it lists on purpose): those stay posted.
      if (documents_[i].acknowledged.state == State::Posted && documents_[i].kind != Kind::RepricedTransfer)
        posted.push_back(i);
    }
    if (pick < 60 || (pick < 85 && drafts.empty()) || (pick >= 85 && posted.empty()))
      return add(ctx, pick < 45, what);
    if (pick < 85) {
      Document& d = documents_[drafts[std::uniform_int_distribution<size_t>(0, drafts.size() - 1)(random_)]];
      switch (pick % 3) {
        case 0:
          return modify(ctx, d, what);
        case 1:
          return remove(ctx, d, what);
        default:
          return post(ctx.db, d, posting::text::kPost, State::Posted, what);
      }
    }
    Document& d = documents_[posted[std::uniform_int_distribution<size_t>(0, posted.size() - 1)(random_)]];
    return post(ctx.db, d, posting::text::kReverse, State::Reversed, what);
  }

  // A document of the kind as its entry window stores it: one to four lines of the head store's
  // goods. Sales are paid in cash; purchases in cash or on credit; transfers go between two stores.
  Form form(Kind kind) {
    Form f;
    f.kind = kind;
    const int lines = std::uniform_int_distribution<int>(1, 4)(random_);
    auto pick = [this](const std::vector<qint64>& from) {
      return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random_)];
    };
    QStringList text;
    double total = 0;
    for (int i = 0; i < lines; ++i) {
      const int number = std::uniform_int_distribution<int>(1, 3)(random_);
      const int price = std::uniform_int_distribution<int>(10, 900)(random_);
      total += number * price;
      text << common::BuildRecordText({{"goodsid", QString::number(pick(shop_.goods))},
                                       {"number", QString::number(number)},
                                       {"price", QString::number(price)},
                                       {"zk", "1"},
                                       {"je", QString::number(number * price)},
                                       {"jf", "0"}});
    }
    const QString amount = QString::number(total);
    common::TextItems head{
        {"rq", kDate}, {"ifcheck", "false"}, {"ifrollback", "false"}, {"runner", kSuper}, {"cjmoney", amount}};
    switch (kind) {
      case Kind::Sale:
        f.type = QStringLiteral("零售单");
        head << common::TextItem{"chstoreid", QString::number(shop_.store)}
             << common::TextItem{"customerid", QString::number(pick(shop_.customers))}
             << common::TextItem{"sfmoney", amount};
        break;
      case Kind::Purchase: {
        f.type = QStringLiteral("进货单");
        const bool paid = std::bernoulli_distribution(0.5)(random_);
        head << common::TextItem{"jhstoreid", QString::number(shop_.store)}
             << common::TextItem{"customerid", QString::number(pick(shop_.suppliers))}
             << common::TextItem{"sfmoney", paid ? amount : QStringLiteral("0")}
             << common::TextItem{"subjectid", QString::number(shop_.cash)};
        break;
      }
      case Kind::SamePriceTransfer:
      case Kind::RepricedTransfer: {
        f.type = kind == Kind::SamePriceTransfer ? QStringLiteral("同价调拨单") : QStringLiteral("变价调拨单");
        const qint64 from = pick(shop_.stores);
        qint64 to = pick(shop_.stores);
        while (to == from) to = pick(shop_.stores);
        head << common::TextItem{"chstoreid", QString::number(from)}
             << common::TextItem{"jhstoreid", QString::number(to)};
        break;
      }
    }
    head.prepend({"djtype", f.type});
    f.wname = f.type + QStringLiteral("录入");
    f.head = common::BuildRecordText(head);
    f.lines = common::BuildRecordListText(text);
    f.content = {lines, total};
    return f;
  }

  // writecheckinfo "添加", and at a till's 审核入帐 the posting straight after.
  bool add(records::WriterContext& ctx, bool andPost, QString& what) {
    const Form f = form(Kind(std::uniform_int_distribution<int>(0, 3)(random_)));
    QString id;
    try {
      id = records::writecheckinfo(ctx, f.wname, QStringLiteral("添加"), "0", f.head, f.lines, kTrue, "false");
    } catch (const std::exception& e) {
      id = QString::fromUtf8(e.what());
    }
    if (db::parseInteger(id).value_or(0) <= 0) {
      what = f.type + QStringLiteral(" 添加: ") + id;
      return false;  // no id: a cut-off document is checked whole by the scan of every document
    }
    Document d;
    d.id = id.toLongLong();
    d.kind = f.kind;
    d.type = f.type;
    d.wname = f.wname;
    d.acknowledged = {State::Draft, f.content};
    documents_.push_back(d);
    return !andPost || post(ctx.db, documents_.back(), posting::text::kPost, State::Posted, what);
  }

  // The draft rewritten with other lines of the same kind.
  bool modify(records::WriterContext& ctx, Document& d, QString& what) {
    const Form f = form(d.kind);
    d.cutOff = Version{State::Draft, f.content};
    QString reply;
    try {
      reply = records::writecheckinfo(ctx, d.wname, QStringLiteral("修改"), QString::number(d.id), f.head, f.lines,
                                      kTrue, "false");
    } catch (const std::exception& e) {
      reply = QString::fromUtf8(e.what());
    }
    return settle(d, reply == QString::number(d.id), QStringLiteral("修改"), reply, what);
  }

  bool remove(records::WriterContext& ctx, Document& d, QString& what) {
    d.cutOff = Version{State::Absent, {}};
    QString reply;
    try {
      reply = records::writecheckinfo(ctx, d.wname, QStringLiteral("删除"), QString::number(d.id), "", "", kTrue,
                                      "false");
    } catch (const std::exception& e) {
      reply = QString::fromUtf8(e.what());
    }
    return settle(d, reply == kTrue, QStringLiteral("删除"), reply, what);
  }

  bool post(db::Connection& c, Document& d, const QString& dotype, State after, QString& what) {
    d.cutOff = Version{after, d.acknowledged.content};
    const QString reply =
        posting::shcheck(c, posting::PostRequest{d.type, QString::number(d.id), dotype, QString(), kSuper, kDate});
    return settle(d, reply == kTrue, dotype, reply, what);
  }

  // An answered call moves the document on; a refusal by the stock rules leaves it as it was; an
  // unanswered one leaves both versions possible.
  bool settle(Document& d, bool ok, const QString& call, const QString& reply, QString& what) {
    if (!ok && isStockRefusal(reply)) {
      ++refusals_;
      d.cutOff.reset();
      return true;
    }
    if (!ok) {
      what = QStringLiteral("%1 %2 %3: %4").arg(d.type).arg(d.id).arg(call, reply);
      return false;
    }
    d.acknowledged = *d.cutOff;
    d.cutOff.reset();
    return true;
  }

  // Tills that sell past zero drive stock rows through it, where the rules ask for a cost first.
  static bool isStockRefusal(const QString& reply) {
    for (const QString& text : {posting::text::AdjustCostFirst({}), posting::text::EnterPurchasePriceFirst({}),
                                posting::text::NegativeStock({}), posting::text::NegativeCost({})}) {
      const QString fixed = text.left(text.indexOf(QStringLiteral("【")));
      if (!fixed.isEmpty() && reply.startsWith(fixed)) return true;
    }
    return false;
  }

  const Shop& shop_;
  int number_;
  std::mt19937 random_;
  std::vector<Document> documents_;
  int refusals_ = 0;
};

Version versionOf(db::Connection& c, qint64 id) {
  const std::optional<db::Row> head = c.queryOne(
      "SELECT ifcheck, ifrollback, cjmoney, (SELECT count(*) FROM detailcheck WHERE checkid = maincheck.id) AS n "
      "FROM maincheck WHERE id = ?",
      {id});
  if (!head) return {};
  const State s = head->text("ifrollback") == kTrue ? State::Reversed
                  : head->text("ifcheck") == kTrue  ? State::Posted
                                                    : State::Draft;
  return {s, {int(head->integer("n")), head->real("cjmoney")}};
}

bool matches(const Version& actual, const Version& expected) {
  if (actual.state != expected.state) return false;
  return actual.state == State::Absent || actual.content == expected.content;
}

class PowerCut : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfs_ = &powercut::Vfs::install();
    posting::InstallSaleBranches();
    posting::InstallGoodsBranches();
    templateDir_ = new testsupport::TempDir;
    const QString root = templateDir_->path();
    {
      demo::DemoServer server(root);
      // Making the shop needs no durability; the runs open their own connections as shipped.
      if (db::Connection* c = server.session().database()) c->query("PRAGMA synchronous = OFF");
      demo::generate(server.session(), demo::smallSizes(), 1);
    }
    db::Connection c(QDir(root).filePath("data/darevar.gdb"));
    {
      // Tills sell what the books say is gone; no refusal ends a run early.
      db::Transaction t(c);
      common::WriteSetting(c, QStringLiteral("其它配置"), QStringLiteral("允许负库存"), kTrue);
      t.commit();
    }
    posting::CloseOpeningPhase(c, QStringLiteral("2024-03-01"), kTrue);
  }
  static void TearDownTestSuite() {
    delete templateDir_;
    templateDir_ = nullptr;
  }

  struct Outcome {
    int rounds = 0;
    int acknowledgedCalls = 0;
    int lost = 0;
    int roundsWithLoss = 0;
  };

  // Rounds of tills working until the cut, each followed by the checks. weaken: every connection
  // of the tills runs with synchronous NORMAL.
  Outcome run(bool weaken) {
    const quint32 seed = quint32(envInt("LUMORA_POWERCUT_SEED", int(kSeed)));
    const int rounds = envInt("LUMORA_POWERCUT_ROUNDS", kRounds);
    std::cout << "power cut test, synchronous " << (weaken ? "NORMAL" : "FULL") << ": seed " << seed << ", "
              << rounds << " rounds (LUMORA_POWERCUT_SEED, LUMORA_POWERCUT_ROUNDS)" << std::endl;
    testsupport::TempDir root;
    copyTree(templateDir_->path(), root.path());
    const QString setFile = QDir(root.path()).filePath("data/darevar.gdb");
    Shop shop;
    {
      db::Connection c(setFile);
      shop.store = c.scalar("SELECT min(id) FROM store").toLongLong();
      for (const db::Row& r : c.query("SELECT goodsid FROM storegoods WHERE storeid = ? ORDER BY goodsid", {shop.store}))
        shop.goods.push_back(r.integer("goodsid"));
      for (const db::Row& r : c.query("SELECT id FROM customer WHERE class LIKE '/零售客户%' ORDER BY id"))
        shop.customers.push_back(r.integer("id"));
      for (const db::Row& r : c.query("SELECT id FROM customer WHERE class LIKE '/供货商%' ORDER BY id"))
        shop.suppliers.push_back(r.integer("id"));
      for (const db::Row& r : c.query("SELECT id FROM store ORDER BY id")) shop.stores.push_back(r.integer("id"));
      shop.cash = c.scalar("SELECT id FROM subject WHERE name = '现金'").toLongLong();
    }
    if (shop.goods.empty() || shop.customers.empty() || shop.suppliers.empty() || shop.stores.size() < 2 ||
        shop.cash == 0) {
      ADD_FAILURE() << "the demo shop lacks stocked goods, customers, suppliers, a second store or cash";
      return {};
    }
    std::vector<Till> tills;
    for (int t = 0; t < kThreads; ++t) tills.emplace_back(shop, t);

    Outcome outcome;
    for (int r = 0; r < rounds; ++r) {
      // Each round draws from the seed and its number alone, so that its cut and loss repeat
      // whatever the rounds before it did.
      std::seed_seq roundSeed{seed, quint32(r)};
      std::mt19937 random(roundSeed);
      const powercut::Loss loss = powercut::Loss(r % 3);
      // Every other set of three rounds the cut falls inside a checkpoint.
      const auto counting = (r / 3) % 2 ? powercut::Vfs::Counting::Databases : powercut::Vfs::Counting::Every;
      const int cutAt = std::uniform_int_distribution<int>(
          1, counting == powercut::Vfs::Counting::Every ? kMaxOperations : kMaxCheckpointOperations)(random);
      SCOPED_TRACE(QStringLiteral("round %1 (seed %2): cut at operation %3, %4")
                       .arg(r + 1)
                       .arg(seed)
                       .arg(cutAt)
                       .arg(powercut::lossName(loss))
                       .toStdString());
      Round round;
      {
        host::LocalTables local(QDir(root.path()).filePath("data"));
        std::vector<std::unique_ptr<db::Connection>> connections;
        for (int t = 0; t < kThreads; ++t) {
          connections.push_back(std::make_unique<db::Connection>(setFile));
          if (weaken) connections.back()->query("PRAGMA synchronous = NORMAL");
        }
        std::mutex findingsMutex;
        vfs_->arm(cutAt, counting);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
          threads.emplace_back([&, t] {
            tills[size_t(t)].run(*connections[size_t(t)], local, *vfs_, seed ^ quint32(r * 7919 + t * 104729), round,
                                 findingsMutex);
          });
        for (std::thread& th : threads) th.join();
        vfs_->cut();  // the tills may have stopped at their bound before it
      }
      const powercut::RestoreReport report = vfs_->restore(loss, random);
      EXPECT_TRUE(round.findings.isEmpty()) << round.findings.join('\n').toStdString();
      check(setFile, tills, round, weaken);
      std::cout << "  round " << r + 1 << ": cut at " << cutAt << ", " << powercut::lossName(loss) << "; "
                << round.acknowledgedCalls << " calls answered; unsynced writes in " << report.files << " files: "
                << report.dropped << " dropped, " << report.kept << " kept, " << report.torn << " torn; "
                << round.lost << " acknowledged documents lost" << std::endl;
      ++outcome.rounds;
      outcome.acknowledgedCalls += round.acknowledgedCalls;
      outcome.lost += round.lost;
      if (round.lost > 0) ++outcome.roundsWithLoss;
      if (HasFatalFailure()) break;
    }
    int refusals = 0;
    for (const Till& till : tills) refusals += till.refusals();
    std::cout << "  " << outcome.acknowledgedCalls << " calls answered, " << refusals
              << " of them refusals by the stock rules" << std::endl;
    return outcome;
  }

  // The set as the next start finds it. Lost documents are counted; with the shipped settings the
  // caller asserts that there are none. Afterwards each document's state is what the set holds.
  static void check(const QString& setFile, std::vector<Till>& tills, Round& round, bool weaken) {
    db::Connection c(setFile);
    QStringList integrity;
    for (const db::Row& r : c.query("PRAGMA integrity_check")) integrity << db::valueText(r.at(0));
    EXPECT_EQ(integrity.join('\n').toStdString(), "ok");

    for (Till& till : tills) {
      std::vector<Document>& docs = till.documents();
      for (Document& d : docs) {
        const Version actual = versionOf(c, d.id);
        const bool asAcknowledged = matches(actual, d.acknowledged);
        const bool asCutOff = d.cutOff && matches(actual, *d.cutOff);
        if (!asAcknowledged && !asCutOff) {
          ++round.lost;
          if (!weaken)
            ADD_FAILURE() << "document " << d.id << " acknowledged " << stateName(d.acknowledged.state) << " with "
                          << d.acknowledged.content.lines << " lines is " << stateName(actual.state) << " with "
                          << actual.content.lines << " lines";
        }
        d.acknowledged = actual;
        d.cutOff.reset();
      }
      // A lost document's id is given again: forget it.
      std::erase_if(docs, [](const Document& d) { return d.acknowledged.state == State::Absent; });
    }

    // No half document: every head has its lines, every line its head.
    const QString kinds = QStringLiteral("('零售单', '进货单', '同价调拨单', '变价调拨单')");
    for (const db::Row& r : c.query("SELECT id FROM maincheck m WHERE djtype IN " + kinds +
                                    " AND NOT EXISTS (SELECT 1 FROM detailcheck d WHERE d.checkid = m.id)"))
      ADD_FAILURE() << "document " << r.integer("id") << " has no lines";
    EXPECT_EQ(c.scalar("SELECT count(*) FROM detailcheck WHERE checkid NOT IN (SELECT id FROM maincheck)").toLongLong(), 0);
    // Every line of a posted document carries the stock move it made (the goods are all kept in stock);
    // a sweep record's lines move value alone, and the ledger below checks them.
    for (const db::Row& r : c.query("SELECT DISTINCT m.id FROM maincheck m JOIN detailcheck d ON d.checkid = m.id "
                                    "WHERE m.djtype IN " + kinds + " AND m.ifcheck = 'true' "
                                    "AND coalesce(d.cknumber, 0) = 0 AND coalesce(d.rknumber, 0) = 0 "
                                    "AND coalesce(m.description, '') NOT LIKE '%时库存清零带走的余值'"))
      ADD_FAILURE() << "posted document " << r.integer("id") << " has a line without its stock move";

    const QStringList findings = posting::ledger::CheckLedger(c);
    EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
  }

  static powercut::Vfs* vfs_;
  static testsupport::TempDir* templateDir_;
};

powercut::Vfs* PowerCut::vfs_ = nullptr;
testsupport::TempDir* PowerCut::templateDir_ = nullptr;

TEST_F(PowerCut, AcknowledgedDocumentsSurviveWithTheShippedSettings) {
  const Outcome o = run(false);
  EXPECT_EQ(o.lost, 0);
  EXPECT_GT(o.acknowledgedCalls, 0);
  EXPECT_EQ(vfs_->openFiles(), 0);
}

// The same seed with the WAL left unsynced at commit: the cut must take acknowledged documents,
// or it could not have told the shipped settings from these.
TEST_F(PowerCut, SynchronousNormalLosesAcknowledgedDocuments) {
  const Outcome o = run(true);
  std::cout << "synchronous NORMAL: " << o.lost << " acknowledged documents lost in " << o.roundsWithLoss << " of "
            << o.rounds << " rounds" << std::endl;
  EXPECT_GT(o.lost, 0);
}

}  // namespace
