// A chain played from a seed: a head office and two branches over rounds of sales to new and
// returning customers, recodes, recodes with a rename, renames alone, two people of one name, 客户清理, a restore of
// an earlier copy (through the restore, or the file put back with its marks) followed by a sale (one
// alike a sale the copy lost but for the customer), sales from a template and from an order (drafts
// the server makes), and two branches on one document prefix; 新增 and 全部 exports
// and the imports. Every advice a reply gives is followed as it says (the items the reply was
// written from), at the site it names, as a clerk does: 修改单据编号, 零售客户修改 and 系统配置 through
// the server's own paths for them (a session of the site's set logged in), the import again and the
// export it names (run as the export window runs it, exportdone moving the marks). After each round: every document a site made is held once at
// the head office and once at its maker, under the key its maker gave it, no key twice at a site, no person is held twice, each branch's store holds the same
// stock at both, and each member has the same code, name, 消费金额, 积分 and 购买次数 at every site
// that holds her (客户清理 between rounds too: one brought back has her figures counted again). Credit
// sales paid by a 收款单, and 年结存 at random sites after a round's exchange: a site that closed a year
// holds none of its sales, and the figures and stock still agree.
// LUMORA_CHAIN_SEEDS=N plays N seeds more (from 1000) beside the fixed ones.
#include "testsupport/tempdir.h"

#include "common/autonumbers.h"
#include "common/catalogue.h"
#include "common/replies.h"
#include "common/exchangemarks.h"
#include "common/rowkey.h"
#include "common/rights.h"
#include "common/rowkey.h"
#include "common/settings.h"
#include "common/sweeprecords.h"
#include "common/textformats.h"
#include "data/rootgen.h"
#include "platform/transport/filetransfer.h"
#include "platform/transport/providersql.h"
#include "server/admin/closing.h"
#include "server/admin/configuration.h"
#include "server/admin/exchange.h"
#include "server/admin/exchangeimport.h"
#include "server/host/fileops.h"
#include "server/admin/login.h"
#include "server/host/localtables.h"
#include "server/host/tglasses.h"
#include "server/posting/goodsbranches.h"
#include "server/posting/moneydocs.h"
#include "server/posting/sales.h"
#include "server/posting/shcheck.h"
#include "server/records/wire/methods.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

using Kind = admin::ImportAdvice::Kind;

// A site's account set on its own connection, closed for a restore.
struct Site {
  QString name;
  QString file;
  QString customerPrefix, documentPrefix;
  qint64 store = 0;  // the store it sells from
  std::unique_ptr<db::Connection> c;
  bool headOffice = false;

  db::Connection& db() { return *c; }
  QString setting(const QString& name) { return common::Setting(*c, common::kAutoNumberGroup, name).value_or(QString()); }
};

class ChainTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString data, out, in;
  std::mt19937 random;
  std::map<QString, Site> sites;  // 总部, 东门, 西街
  // Each sale's tag (its 摘要) and the site that made it; each person's phone and the site that made her.
  std::map<QString, QString> saleMaker;
  std::map<QString, QString> personMaker;
  std::set<QString> cleared;  // persons removed by 客户清理 somewhere (her figures are counted again when she comes back)
  std::map<QString, std::set<QString>> closedYear;  // per site: the sales a 年结存 there closed (held there no more)
  std::map<QString, QStringList> notes;  // per importing site: what its successful imports noted (a closed year passed over)
  int tags = 0;
  QString date = "2024-03-01";
  QStringList log;  // what was done, for a failure's message
  // The server the clerks' windows reach: each site's set listed by its name.
  host::ServerState server;
  std::unique_ptr<host::LocalTables> localTables;

  void SetUp() override {
    posting::InstallSaleBranches();
    posting::InstallGoodsBranches();
    posting::InstallMoneyBranches();
    admin::registerConfiguration();
    admin::registerExchange();
    records::registerMethods();
    admin::registerLogin();  // setparam: the business date the drafts take
    host::registerFolderOps();
    rootgen::ensureRoot(root.path());
    data = QDir(root.path()).filePath("data");
    out = QDir(root.path()).filePath("outtemp");
    in = QDir(root.path()).filePath("intemp");
    QDir().mkpath(out);
    QDir().mkpath(in);
    server.root = root.path();
    server.dataDir = server.databasePath = data;
    server.databaseReady = true;
    localTables = std::make_unique<host::LocalTables>(data);
  }

  // A session of the site's set with 超级用户 logged in, as a clerk's window has one; closed on return,
  // so that a restore finds the file free.
  template <typename F>
  auto asClerk(Site& s, F&& f) {
    host::Tglasses session(server, *localTables, {});
    EXPECT_EQ(session.setzt(s.name), "true") << s.name.toStdString();
    session.bindUser(common::kSuperUser);
    return f(session);
  }
  // A statement a window sends as a provider write ("execute"), under the session's write decision
  // and guards as the transport runs it.
  qint64 execute(Site& s, const QString& sql, const QVariantList& params) {
    return asClerk(s, [&](host::Tglasses& session) {
      return transport::executeClientSql(session.requireDatabase(), sql, params, session.writeDecision());
    });
  }
  QString call(Site& s, const QString& method, const QStringList& args) {
    return asClerk(s, [&](host::Tglasses& session) { return session.call(method, args).value_or("<no reply>"); });
  }

  Site& open(const QString& name, const QString& customerPrefix, const QString& documentPrefix, qint64 store) {
    Site& s = sites[name];
    s.name = name;
    s.file = QDir(data).filePath(name + ".gdb");
    QFile::remove(s.file);
    EXPECT_TRUE(QFile::copy(QDir(data).filePath("darevar_backup.gdb"), s.file));
    QFile(s.file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    s.c = std::make_unique<db::Connection>(s.file);
    s.customerPrefix = customerPrefix;
    s.documentPrefix = documentPrefix;
    s.store = store;
    std::vector<host::AccountSet> sets;
    for (const auto& [n, site] : sites) sets.push_back({n, n});
    server.setAccountSets(sets);
    db::Transaction t(*s.c);
    for (const auto& [kind, prefix] : {std::pair<const char*, QString>{"零售客户", customerPrefix}, {"批发客户", customerPrefix + "P"},
                                       {"供货商", customerPrefix + "G"}, {"单据", documentPrefix}})
      common::WriteSetting(*s.c, common::kAutoNumberGroup, QString::fromUtf8(kind) + "自动编号前缀", prefix);
    // An introducer named on a sale takes half its points, at every site alike.
    common::WriteSetting(*s.c, "打折配置", "介绍人的积分比率", "0.5");
    // The same member levels at every site (打折配置 travels in no package): 一级会员 from 30 points,
    // 二级会员 from 60, so that a level is compared as posting sets it, not only as none.
    for (const auto& [points, rate] : {std::pair{"30", "0.95"}, std::pair{"60", "0.9"}}) common::WriteSetting(*s.c, "打折配置", points, rate);
    t.commit();
    return s;
  }

  void chain(bool sharedPrefix) {
    Site& h = open("总部", "ZL", "ZB", 1);
    h.headOffice = true;
    {
      db::Connection& c = h.db();
      db::Transaction t(c);
      c.exec("INSERT INTO goods (id, name, jhprice, class) VALUES (1, '镜架', 10, '/镜架')");
      for (qint64 store : {1, 2, 3}) {
        c.exec("INSERT INTO store (id, name) VALUES (?, ?)", {store, QStringList{"总店", "东门店", "西街店"}.at(store - 1)});
        c.exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney, qckcnumber, qckcmoney) VALUES (?, ?, 1, 100, 1000, 100, 1000)",
               {store, store});
      }
      c.exec("UPDATE subject SET qcmoney = 3000, ljmoney = 3000 WHERE name IN ('库存商品', '期初资本')");
      common::SetCounter(c, "goods", 1);
      common::SetCounter(c, "store", 3);
      common::SetCounter(c, "storegoods", 3);
      t.commit();
    }
    open("东门", "DL", "DM", 2);
    open("西街", "XL", sharedPrefix ? "DM" : "XM", 3);
    exportHeadOffice();
    for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  }

  // --- what the clerks do ---

  QString nextTag() { return QStringLiteral("S%1").arg(++tags); }
  // A new customer as the writers store her: her own key minted (keyless: one from before keys); the
  // phone is the tag of the person, whatever becomes of her code and name.
  qint64 addCustomer(Site& s, const QString& name, const QString& family = "/零售客户", bool keyless = false) {
    db::Connection& c = s.db();
    db::Transaction t(c);
    const QString phone = QStringLiteral("P%1").arg(++tags);
    const QString number = common::NextAutoNumber(c, family == "/批发客户" ? "批发客户" : "零售客户", common::MissingPrefix::Skip);
    const qint64 id = common::NextId(c, "customer");
    c.exec("INSERT INTO customer (id, number, name, class, lxphone, ysmoney, yfmoney, jf, xfmoney, gmcs, qcjf, qcxfmoney, qcysmoney, qcyfmoney, khkey) "
           "VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?)",
           {id, number, name, family, phone, keyless ? QVariant() : QVariant(common::newRowKey())});
    t.commit();
    personMaker[phone] = s.name;
    log << s.name + " adds " + number + " " + name + " " + phone;
    return id;
  }
  // A sale of n frames, paid in full or (onCredit) not at all.
  void sell(Site& s, qint64 customer, int n, const QString& type = "零售单", qint64 introducer = 0, bool onCredit = false) {
    db::Connection& c = s.db();
    const QString tag = nextTag();
    qint64 id = 0;
    {
      db::Transaction t(c);
      const QString number = common::NextAutoNumber(c, "单据", common::MissingPrefix::Add);
      id = common::NextId(c, "maincheck");
      // The key the document writer gives every head it stores.
      c.exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, chstoreid, customerid, jsrid, cjmoney, sfmoney, zy, subjectid, djkey) "
             "VALUES (?, ?, ?, ?, 'false', 'false', ?, ?, ?, ?, ?, ?, 1, ?)",
             {id, type, number, date, s.store, customer, introducer, 100.0 * n, onCredit ? 0.0 : 100.0 * n, tag, common::newRowKey()});
      c.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, zk, je, jf) VALUES (?, ?, 1, ?, 100, 1, ?, ?)",
             {common::NextId(c, "detailcheck"), id, n, 100.0 * n, 10 * n});
      t.commit();
      log << s.name + " sells " + number + " (" + tag + ") to " + db::valueText(c.scalar("SELECT number FROM customer WHERE id = ?", {customer}));
    }
    ASSERT_EQ(post(s, id, type), "true") << tag.toStdString();
    saleMaker[tag] = s.name;
  }
  QString post(Site& s, qint64 id, const QString& type = "零售单") {
    return posting::shcheck(s.db(), posting::PostRequest{type, QString::number(id), "审核", "yes", "超级用户", date});
  }
  // The clerk posts what an import brought unposted.
  void postImported(Site& s) {
    for (const db::Row& r : s.db().query("SELECT id, djtype FROM maincheck WHERE ifcheck = 'false' AND djtype NOT LIKE '%订单%' "
                                         "AND djtype NOT LIKE '%模板' ORDER BY rq, id"))
      EXPECT_EQ(posting::shcheck(s.db(), posting::PostRequest{r.text("djtype"), r.text("id"), "审核", "yes", "超级用户", date}), "true");
  }
  // 零售客户修改 saved as the window saves it: the record's code and name through writeBaseinfo.
  void saveCustomer(Site& s, qint64 id, const QString& number, const QString& name) {
    const QString record = common::BuildRecordText({{"number", number}, {"name", name}});
    ASSERT_EQ(call(s, "writeBaseinfo", {"零售客户录入", "修改", QString::number(id), record, "false"}), QString::number(id));
  }
  // A new code the numbering gives, a new name, or both.
  void recode(Site& s, qint64 id, bool newCode, bool rename) {
    db::Connection& c = s.db();
    QString number;
    {
      db::Transaction t(c);
      number = common::NextAutoNumber(c, "零售客户", common::MissingPrefix::Skip);
      t.commit();
    }
    const std::optional<db::Row> was = c.queryOne("SELECT number, name FROM customer WHERE id = ?", {id});
    if (!newCode) number = was->text("number");
    saveCustomer(s, id, number, was->text("name") + (rename ? "改" : ""));
    log << s.name + (newCode ? QString(" recodes " + was->text("number") + " to " + number) : QString(" keeps " + number)) +
               (rename ? " renamed" : "");
  }
  // As a reply asks: the code and name it names.
  void recodeAsAdvised(Site& s, const admin::ImportAdvice& a) {
    const QVariant id = s.db().scalar("SELECT id FROM customer WHERE number = ? AND class LIKE '/零售客户%'", {a.changedCode});
    ASSERT_FALSE(id.isNull()) << a.changedCode.toStdString() << " at " << s.name.toStdString();
    saveCustomer(s, id.toLongLong(), a.keptCode, a.keptName);
    log << s.name + " recodes " + a.changedCode + " " + a.changedName + " to " + a.keptCode + " " + a.keptName + " as advised";
  }
  // Two people under one code: the branch's customer of that code takes the new code, her name kept.
  void recodeApart(Site& s, const admin::ImportAdvice& a) {
    const std::optional<db::Row> r =
        s.db().queryOne("SELECT id, name FROM customer WHERE number = ? AND class LIKE ? || '%'", {a.changedCode, a.family});
    ASSERT_TRUE(r) << a.changedCode.toStdString() << " at " << s.name.toStdString();
    saveCustomer(s, r->integer("id"), a.keptCode, r->text("name"));
    log << s.name + " recodes " + a.changedCode + " " + r->text("name") + " to " + a.keptCode + " as advised (two people)";
  }
  // A 收款单 (or 付款单) of amount from the customer, through 现金, posted.
  void settle(Site& s, qint64 customer, double amount, const QString& type) {
    db::Connection& c = s.db();
    const QString tag = nextTag();
    qint64 id = 0;
    {
      db::Transaction t(c);
      id = common::NextId(c, "maincheck");
      c.exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid, zy, djkey) VALUES (?, ?, ?, ?, 'false', 'false', ?, ?, ?)",
             {id, type, common::NextAutoNumber(c, "单据", common::MissingPrefix::Add), date, customer, tag, common::newRowKey()});
      c.exec("INSERT INTO detailcheck (id, checkid, subjectid, je) VALUES (?, ?, 1, ?)", {common::NextId(c, "detailcheck"), id, amount});
      t.commit();
    }
    ASSERT_EQ(post(s, id, type), "true") << tag.toStdString();
    saleMaker[tag] = s.name;
    log << s.name + " " + type + " " + QString::number(amount) + " (" + tag + ")";
  }
  // 客户清理: a retail customer of no balance goes; her documents stay.
  void cleanUp(Site& s, qint64 id) {
    const QString phone = db::valueText(s.db().scalar("SELECT lxphone FROM customer WHERE id = ?", {id}));
    s.db().exec("DELETE FROM customer WHERE id = ? AND coalesce(ysmoney, 0) = 0 AND coalesce(yfmoney, 0) = 0", {id});
    cleared.insert(phone);
    log << s.name + " cleans up " + phone;
  }
  // 修改单据编号 of the document the clerk picks in 经营历程查询 (the reversed original, or the
  // unreversed document of that number): the write the window sends, under which the server takes a
  // reversed original's red copy and sweep record with it and raises the counter past a number of
  // the site's prefix.
  void renumber(Site& s, const QString& number, const QString& to, bool reversed = false) {
    std::vector<db::Row> picked;
    if (reversed) {
      const common::MarkedHeads marks = common::ReadMarkedHeads(s.db());
      for (auto m = marks.cbegin(); m != marks.cend(); ++m)
        if (m->kind == common::MarkedHead::Kind::ReversedOriginal && m->number == number)
          picked.push_back(*s.db().queryOne("SELECT id, zy, description FROM maincheck WHERE id = ?", {m.key()}));
    } else {
      // The document of that number 经营历程查询 lists: a template made from it keeps the number.
      picked = s.db().query("SELECT id, zy, description FROM maincheck WHERE number = ? AND coalesce(ifrollback, '') <> 'true' "
                            "AND djtype NOT LIKE '%模板' ORDER BY id",
                            {number});
    }
    ASSERT_FALSE(picked.empty()) << number.toStdString() << " at " << s.name.toStdString();
    for (const db::Row& r : picked)
      ASSERT_EQ(execute(s, "update maincheck set number=?, zy=?, description=? where id=?", {to, r.text("zy"), r.text("description"), r.integer("id")}), 1)
          << number.toStdString() << " at " << s.name.toStdString();
    log << s.name + " renumbers " + number + " to " + to;
  }
  // 系统配置 as the window saves it: every setting as it shows it (the stored value, or what it shows
  // while the row is missing), the clerk's changes over them, through xtpz.
  void configure(Site& s, const std::map<QString, QString>& changed) {
    common::TextItems items;
    for (const common::CatalogueSetting& setting : common::SettingsCatalogue()) {
      const std::optional<db::Row> row =
          s.db().queryOne("SELECT f_value, f_param FROM systemset WHERE mkey = ? AND name = ? ORDER BY id LIMIT 1", {setting.group, setting.key});
      QString value = row ? row->text("f_value") : setting.whenMissing;
      if (const auto c = changed.find(setting.key); c != changed.end()) value = c->second;
      if (setting.form == common::SettingForm::Flag) value = value == "true" ? "true" : "false";
      if (setting.form == common::SettingForm::DiscountBasis) value = value == QString::fromUtf8(common::kBasisPoints) ? "true" : "false";
      items.append({setting.control, value});
      if (!setting.paramControl.isEmpty()) items.append({setting.paramControl, row ? row->text("f_param") : QString("0")});
    }
    int n = 0;
    for (const common::DiscountTier& tier : common::ReadDiscountTiers(s.db())) {
      ++n;
      items.append({QStringLiteral("je%1").arg(n), tier.threshold});
      items.append({QStringLiteral("zk%1").arg(n), tier.rate});
    }
    ASSERT_EQ(call(s, "xtpz", {common::NameValueText::build(items)}), "true");
  }
  // 系统配置: a document prefix no other site uses.
  void newDocumentPrefix(Site& s) {
    s.documentPrefix = s.documentPrefix.left(1) + "Q";
    configure(s, {{"单据自动编号前缀", s.documentPrefix}});
    log << s.name + " takes the document prefix " + s.documentPrefix;
  }
  // Through the server's restore, or by putting the file back with the server stopped (byFile: the
  // copy keeps its export marks).
  void restore(Site& s, const QString& copy, bool byFile = false) {
    s.c.reset();
    for (const char* tail : {"", "-wal", "-shm"}) QFile::remove(s.file + tail);
    ASSERT_TRUE(QFile::copy(copy, s.file));
    s.c = std::make_unique<db::Connection>(s.file);
    // As the server's restore does to the copy before it takes the set's place.
    if (!byFile) {
      const common::MarkStatement again = common::EveryDocumentAgain();
      s.db().exec(again.sql, again.params);
    }
    log << s.name + (byFile ? " puts an earlier copy's file back" : " restores an earlier copy");
  }
  QString keepCopy(Site& s, int round) {
    const QString copy = QDir(root.path()).filePath(QStringLiteral("%1-%2.gdb").arg(s.name).arg(round));
    s.db().execScript("PRAGMA wal_checkpoint(TRUNCATE)");
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(s.file, copy));
    return copy;
  }

  // --- packages ---

  void clear(const QString& folder) {
    for (const QString& f : QDir(folder).entryList(QDir::Files)) QFile::remove(QDir(folder).filePath(f));
  }
  // The export window's run: the lease, the method, the package kept as the clerk keeps its archive,
  // then exportdone, which moves the marks, and the lease given back.
  QString exportPackage(Site& s, const QString& method, const QString& choices) {
    return asClerk(s, [&](host::Tglasses& session) {
      session.handle(QString::fromLatin1(transport::fileop::ExchangeBegin), {});
      EXPECT_EQ(session.call(method, {choices}).value_or("<no reply>"), "true") << method.toStdString() << " at " << s.name.toStdString();
      const QString kept = QDir(root.path()).filePath(QStringLiteral("package-%1").arg(++tags));
      QDir().mkpath(kept);
      for (const QString& f : QDir(out).entryList(QDir::Files)) QFile::copy(QDir(out).filePath(f), QDir(kept).filePath(f));
      clear(out);
      session.handle(QStringLiteral("exportdone"), {});
      session.handle(QString::fromLatin1(transport::fileop::ExchangeEnd), {});
      return kept;
    });
  }
  QString headOfficePackage;
  std::set<QString> sendAgain;  // branches that changed a customer as a reply asked: they exchange again
  void exportHeadOffice() {
    Site& h = sites["总部"];
    const QString choices = common::NameValueText::build({{"CheckBox1", "true"}, {"RadioButton1", "true"}, {"CheckBox2", "true"},
                                                          {"RadioButton3", "true"}, {"CheckBox3", "true"}, {"RadioButton5", "true"},
                                                          {"CheckBox4", "true"}, {"RadioButton7", "true"}, {"RadioButton10", "true"}});
    headOfficePackage = exportPackage(h, "dcalldata", choices);
    log << "总部 exports all";
  }
  // Customers all of them, or (newCustomers) those added since the last export, as the window offers.
  QString exportBranch(Site& s, bool all, const QString& from = {}, bool newCustomers = false) {
    common::TextItems items{{"CheckBox1", "true"}, {newCustomers ? "RadioButton5" : "RadioButton4", "true"}};
    if (!from.isEmpty())
      items << common::TextItem{"RadioButton3", "true"} << common::TextItem{"edit1", from} << common::TextItem{"edit2", "9999-12-31"};
    else
      items << common::TextItem{all ? "RadioButton2" : "RadioButton1", "true"};
    log << s.name + (from.isEmpty() ? QString(all ? " exports all" : " exports new") : " exports from " + from);
    return exportPackage(s, "fdtozb", "|" + common::NameValueText::build(items));
  }
  void unpack(const QString& package) {
    clear(in);
    for (const QString& f : QDir(package).entryList(QDir::Files)) QFile::copy(QDir(package).filePath(f), QDir(in).filePath(f));
  }

  // Whether an import's reply is a success; its note, if any, is kept for the site.
  bool succeeded(const QString& site, const QString& reply) {
    const std::optional<QString> note = common::reply::ReadSuccess(reply);
    if (note && !note->isEmpty()) notes[site] << *note;
    return note.has_value();
  }
  // The head office imports a branch's package and every advice is followed; bounded.
  void importAtHeadOffice(Site& branch, QString package) {
    Site& h = sites["总部"];
    for (int tries = 0; tries < 4; ++tries) {
      unpack(package);
      const admin::ImportResult r = admin::importBranchPackage(h.db(), in, {});
      log << "总部 imports " + branch.name + ": " + r.reply.left(200);
      postImported(h);
      if (succeeded("总部", r.reply)) return;
      ASSERT_FALSE(r.advice.empty()) << "a reply without advice to follow: " << r.reply.toStdString() << "\n" << log.join('\n').toStdString();
      QString from;
      for (const admin::ImportAdvice& a : r.advice) {
        if (a.kind == Kind::OneCustomerTwoCodes || a.kind == Kind::OneCustomerTwoNames) {
          recodeAsAdvised(a.changeAtHeadOffice ? h : branch, a);
        } else if (a.kind == Kind::TwoPeopleOneCode) {
          recodeApart(branch, a);
        } else if (a.kind == Kind::RenumberOwnDocument) {
          renumberOwn(branch, a);
          if (from.isEmpty() || a.from < from) from = a.from;
        } else {
          FAIL() << "advice the head office cannot be given: " << r.reply.toStdString();
        }
      }
      // The branch's documents held back travel with an export from their date.
      package = from.isEmpty() ? exportBranch(branch, true) : exportBranch(branch, false, from);
    }
    FAIL() << "the advice did not end: " << log.join('\n').toStdString();
  }
  // Renumbered as the reply names: under a new prefix first when another site numbers under the same.
  void renumberOwn(Site& s, const admin::ImportAdvice& a) {
    bool shared = false;
    for (auto& [name, other] : sites)
      if (name != s.name && !other.headOffice && other.documentPrefix == a.prefix) shared = true;
    if (shared && s.documentPrefix == a.prefix) newDocumentPrefix(s);
    QString to = a.newNumber;
    // Under the new prefix the clerk takes the next number the entry window would give.
    if (shared) {
      const QString prefix = s.setting("单据自动编号前缀");
      const qint64 counter = common::readAutoNumberCounter(s.setting("单据自动编号当前号码")).value_or(0);
      to = common::FormatAutoNumber(prefix, common::FirstFreeAutoNumber("单据", prefix, counter + 1, [&](const common::BoundQuery& q) {
        QStringList taken;
        for (const db::Row& r : s.db().query(q.sql, q.params)) taken << r.text("number");
        return taken;
      }));
    }
    renumber(s, a.number, to);
  }
  void importAtBranch(Site& s) {
    for (int tries = 0; tries < 4; ++tries) {
      unpack(headOfficePackage);
      const admin::ImportResult r = admin::importHeadOfficePackage(s.db(), in, {});
      log << s.name + " imports 总部: " + r.reply.left(200);
      postImported(s);
      if (succeeded(s.name, r.reply)) return;
      ASSERT_FALSE(r.advice.empty()) << "a reply without advice to follow: " << r.reply.toStdString() << "\n" << log.join('\n').toStdString();
      QString from;
      bool officeChanged = false;
      for (const admin::ImportAdvice& a : r.advice) {
        if (a.kind == Kind::RaiseCounter) {
          configure(s, {{a.family + "自动编号当前号码", a.newNumber}});
          log << s.name + " raises " + a.family + " to " + a.newNumber;
        } else if (a.kind == Kind::OneCustomerTwoCodes || a.kind == Kind::OneCustomerTwoNames) {
          recodeAsAdvised(a.changeAtHeadOffice ? sites["总部"] : s, a);
          officeChanged = officeChanged || a.changeAtHeadOffice;
        } else if (a.kind == Kind::RenumberReversed) {
          renumber(s, a.number, a.newNumber, true);
        } else if (a.kind == Kind::TwoPeopleOneCode) {
          recodeApart(s, a);
          sendAgain.insert(s.name);  // her new code reaches the head office with the branch's next export
        } else {
          renumberOwn(s, a);
          if (from.isEmpty() || a.from < from) from = a.from;
        }
      }
      if (!from.isEmpty()) importAtHeadOffice(s, exportBranch(s, false, from));
      // What the head office put right travels with its next package.
      if (officeChanged) exportHeadOffice();
    }
    FAIL() << "the advice did not end: " << log.join('\n').toStdString();
  }

  // --- documents: the server's drafts, a file put back, two sales alike (apart from the customers' cases) ---

  // A method of a clerk's window, the session told the business date as the login does.
  QString callDated(Site& s, const QString& method, const QStringList& args) {
    return asClerk(s, [&](host::Tglasses& session) {
      session.call("setparam", {common::kSuperUser + "|" + date});
      return session.call(method, args).value_or("<no reply>");
    });
  }
  // 生成模板 of the site's latest own sale to a customer it still holds, and a sale entered from that
  // template: the server's draft copies her, the goods, the amount and the store, and takes its own
  // number; the clerk posts it.
  void sellFromTemplate(Site& s) {
    qint64 source = 0;
    for (const db::Row& r : s.db().query("SELECT m.id, m.zy FROM maincheck m JOIN customer c ON c.id = m.customerid "
                                         "WHERE m.djtype = '零售单' AND m.ifcheck = 'true' AND m.ifrollback = 'false' ORDER BY m.id DESC"))
      if (saleMaker.count(r.text("zy")) && saleMaker[r.text("zy")] == s.name) {
        source = r.integer("id");
        break;
      }
    if (source == 0) return;
    ASSERT_EQ(callDated(s, "makemb_query", {QString::number(source)}), "当前单据的业务模板已经生成，您可以到业务模板里查看。");
    const qint64 templ = s.db().scalar("SELECT max(id) FROM maincheck WHERE djtype = '零售单模板'").toLongLong();
    const QString made = callDated(s, "makeywdj_checkinfo", {QString::number(templ)});
    bool ok = false;
    const qint64 id = made.toLongLong(&ok);
    ASSERT_TRUE(ok) << made.toStdString();
    const QString tag = nextTag();
    s.db().exec("UPDATE maincheck SET zy = ? WHERE id = ?", {tag, id});  // the test's own mark of the sale
    ASSERT_EQ(post(s, id), "true") << tag.toStdString();
    saleMaker[tag] = s.name;
    log << s.name + " sells " + db::valueText(s.db().scalar("SELECT number FROM maincheck WHERE id = ?", {id})) + " (" + tag + ") from a template of " +
               db::valueText(s.db().scalar("SELECT number FROM maincheck WHERE id = ?", {source}));
  }
  // A 零售订单 entered for her with n frames delivered, and the sale the server drafts from it: unpaid,
  // of the order's customer, goods and store; the clerk posts it. The order travels as it is, unposted.
  void sellFromOrder(Site& s, qint64 customer, int n) {
    const QString head = common::BuildRecordText({{"djtype", "零售订单"}, {"rq", date}, {"chstoreid", QString::number(s.store)},
                                                  {"customerid", QString::number(customer)}});
    const QString line = common::BuildRecordText({{"goodsid", "1"}, {"number", QString::number(n)}, {"sfnumber", QString::number(n)},
                                                  {"price", "100"}, {"zk", "1"}, {"je", QString::number(100 * n)}});
    const QString order = callDated(s, "writecheckinfo", {"零售订单录入", "添加", "0", head, line, "true", "false"});
    ASSERT_GT(order.toLongLong(), 0) << order.toStdString();
    const QString made = callDated(s, "makexsd_checkinfo", {order});
    bool ok = false;
    const qint64 id = made.toLongLong(&ok);
    ASSERT_TRUE(ok) << made.toStdString();
    const QString tag = nextTag();
    s.db().exec("UPDATE maincheck SET zy = ? WHERE id = ?", {tag, id});  // the test's own mark of the sale
    ASSERT_EQ(post(s, id), "true") << tag.toStdString();
    saleMaker[tag] = s.name;
    log << s.name + " sells " + db::valueText(s.db().scalar("SELECT number FROM maincheck WHERE id = ?", {id})) + " (" + tag + ") from its order " +
               db::valueText(s.db().scalar("SELECT number FROM maincheck WHERE id = ?", {order.toLongLong()}));
  }
  // After an earlier copy came back, the first sale takes the number of a sale the copy lost, which the
  // head office holds: sold on that day, of the same goods and amount, to another of its customers,
  // the two sales differ only in the customer.
  void sellAlikeToAnother(Site& s, const QList<qint64>& own) {
    QString number;
    {
      db::Transaction peek(s.db());  // rolled back: only the number the sale will take
      number = common::NextAutoNumber(s.db(), "单据", common::MissingPrefix::Add);
    }
    const std::optional<db::Row> lost = sites["总部"].db().queryOne(
        "SELECT m.rq, m.cjmoney, coalesce(c.lxphone, '') AS phone FROM maincheck m LEFT JOIN customer c ON c.id = m.customerid "
        "WHERE m.number = ? AND m.djtype = '零售单' AND m.ifrollback = 'false'", {number});
    qint64 other = 0;
    for (const qint64 id : own)
      if (!lost || db::valueText(s.db().scalar("SELECT lxphone FROM customer WHERE id = ?", {id})) != lost->text("phone")) other = id;
    if (other == 0) return;
    const QString today = date;
    if (lost) date = lost->text("rq");
    sell(s, other, lost ? int(lost->real("cjmoney") / 100) : 1);
    date = today;
    log << s.name + (lost ? QString(" sells it like the lost ") : QString(" had no lost sale under ")) + number;
  }

  // Each document keeps one identity: the sale a site made is held at the head office under the key its
  // maker holds, once, and no site holds one key twice.
  void expectDocumentKeys(int round) {
    SCOPED_TRACE(QStringLiteral("round %1, document keys").arg(round).toStdString());
    const auto keys = [&](const QString& site, const QString& tag) {
      QStringList out;
      for (const db::Row& r : sites[site].db().query("SELECT coalesce(djkey, '') AS k FROM maincheck WHERE zy = ? AND ifrollback = 'false' AND ifcheck = 'true'", {tag}))
        out << r.text("k");
      return out;
    };
    for (const auto& [tag, maker] : saleMaker) {
      const QStringList made = keys(maker, tag);
      EXPECT_EQ(made.size(), heldAt(maker, tag)) << tag.toStdString() << " at " << maker.toStdString();
      if (heldAt(maker, tag) == 0 || heldAt("总部", tag) == 0) {
        EXPECT_EQ(keys("总部", tag).size(), heldAt("总部", tag)) << tag.toStdString() << " of " << maker.toStdString();
        continue;
      }
      EXPECT_EQ(keys("总部", tag), made) << tag.toStdString() << " of " << maker.toStdString() << "\n" << log.join('\n').toStdString();
    }
    for (auto& [name, site] : sites)
      for (const db::Row& r : site.db().query("SELECT djkey, group_concat(number || ' ' || coalesce(zy, ''), ', ') AS held FROM maincheck "
                                              "WHERE coalesce(djkey, '') <> '' GROUP BY djkey HAVING count(*) > 1"))
        ADD_FAILURE() << name.toStdString() << " holds one key twice: " << r.text("held").toStdString() << "\n" << log.join('\n').toStdString();
  }

  // A branch that changed a customer as a reply asked sends it, and the head office's next package
  // brings it to every branch; bounded.
  void exchangeAgain() {
    for (int tries = 0; tries < 3 && !sendAgain.empty() && !HasFatalFailure(); ++tries) {
      const std::set<QString> branches = std::exchange(sendAgain, {});
      for (const QString& b : branches) importAtHeadOffice(sites[b], exportBranch(sites[b], false));
      exportHeadOffice();
      for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
    }
  }

  // The cases of customers' keys at a branch: a registration without a sale (recoded or renamed later
  // like any), a card's number typed as her code, another branch's customer recoded here, a new
  // customer prefix with customers not yet sent, a wholesale customer buying.
  template <typename Chance>
  void playKeyCases(Site& s, QList<qint64>& own, std::mt19937& extras, Chance&& extraChance, int& cards) {
    const QStringList names{"王芳", "孙西街", "吴东门", "南门客"};
    if (extraChance(25)) own << addCustomer(s, names.at(int(extras() % names.size())));
    if (!own.isEmpty() && extraChance(10)) {
      const qint64 id = own.at(int(extras() % own.size()));
      const QString card = QStringLiteral("VIP%1%2").arg(s.name == "东门" ? 1 : 2).arg(++cards, 5, 10, QLatin1Char('0'));
      saveCustomer(s, id, card, db::valueText(s.db().scalar("SELECT name FROM customer WHERE id = ?", {id})));
      log << s.name + " gives a card number " + card;
    }
    if (extraChance(15)) {
      const QString other = s.name == "东门" ? "XL" : "DL";
      const std::vector<db::Row> theirs =
          s.db().query("SELECT id, name FROM customer WHERE class LIKE '/零售客户%' AND number LIKE ? || '%' ORDER BY id", {other});
      if (!theirs.empty()) {
        const db::Row& r = theirs.at(extras() % theirs.size());
        const QString code = nextCode(s);
        saveCustomer(s, r.integer("id"), code, r.text("name"));
        log << s.name + " recodes another branch's customer to " + code;
      }
    }
    if (extraChance(4) && s.customerPrefix.size() == 2) {
      addCustomer(s, names.at(int(extras() % names.size())));
      s.customerPrefix += "N";
      configure(s, {{"零售客户自动编号前缀", s.customerPrefix}});
      log << s.name + " takes the customer prefix " + s.customerPrefix;
    }
    if (extraChance(15)) {
      const std::optional<db::Row> shop = s.db().queryOne("SELECT id FROM customer WHERE class LIKE '/批发客户%' ORDER BY random() LIMIT 1");
      sell(s, shop && extraChance(50) ? shop->integer("id") : addCustomer(s, "眼镜批发行", "/批发客户"), 1, "批发单");
    }
  }

  // 年结存 on the day's business date: the sales made so far are the closed year's there. Refused
  // while documents wait after the site's last export (a branch's after the head office's package
  // too: those it brought); then the site exports as the refusal asks, and closes.
  void yearEnd(Site& s) {
    if (const qint64 waiting = common::DocumentsNotExported(s.db()); waiting > 0) {
      ASSERT_EQ(admin::njc(s.db(), date), admin::YearEndExportFirst(waiting)) << s.name.toStdString();
      log << s.name + QStringLiteral(" is asked to export %1 documents before its year-end").arg(waiting);
      sendBeforeYearEnd(s);
    }
    ASSERT_EQ(admin::njc(s.db(), date), admin::kYearClosed) << s.name.toStdString();
    for (const auto& [tag, maker] : saleMaker) closedYear[s.name].insert(tag);
    log << s.name + " closes its year on " + date;
  }
  // What the year-end's refusal asks: the site's 新增 export, taken in where it goes.
  void sendBeforeYearEnd(Site& s) {
    if (!s.headOffice) {
      importAtHeadOffice(s, exportBranch(s, false));
      return;
    }
    exportHeadOffice();
    for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  }
  // How many times a site holds a sale: once, or not at all after a 年结存 there closed it.
  int heldAt(const QString& site, const QString& tag) const {
    const auto closed = closedYear.find(site);
    return closed != closedYear.end() && closed->second.count(tag) ? 0 : 1;
  }

  // --- what must hold ---

  void expectInvariants(int round) {
    SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
    const auto held = [&](const QString& site, const QString& tag) {
      return sites[site].db().scalar("SELECT count(*) FROM maincheck WHERE zy = ? AND ifrollback = 'false' AND ifcheck = 'true'", {tag}).toInt();
    };
    for (const auto& [tag, maker] : saleMaker) {
      EXPECT_EQ(held("总部", tag), heldAt("总部", tag)) << tag.toStdString() << " of " << maker.toStdString() << "\n" << log.join('\n').toStdString();
      EXPECT_EQ(held(maker, tag), heldAt(maker, tag)) << tag.toStdString() << " at " << maker.toStdString() << "\n" << log.join('\n').toStdString();
    }
    for (auto& [name, s] : sites) {
      for (const db::Row& r : s.db().query("SELECT lxphone, count(*) AS n FROM customer WHERE lxphone <> '' GROUP BY lxphone HAVING n > 1"))
        ADD_FAILURE() << name.toStdString() << " holds " << r.text("lxphone").toStdString() << " twice: "
                      << db::valueText(s.db().scalar("SELECT group_concat(id || ' ' || number || ' ' || name, ', ') FROM customer WHERE lxphone = ?",
                                                     {r.text("lxphone")})).toStdString()
                      << "\n" << log.join('\n').toStdString();
      if (s.headOffice) continue;
      const auto stock = [&](Site& at) { return at.db().scalar("SELECT kcnumber FROM storegoods WHERE storeid = ?", {s.store}).toDouble(); };
      EXPECT_EQ(stock(s), stock(sites["总部"])) << name.toStdString() << "\n" << log.join('\n').toStdString();
    }
    for (const auto& [phone, maker] : personMaker) {
      const auto member = [&](const QString& site) {
        const std::optional<db::Row> r =
            sites[site].db().queryOne("SELECT number, name, xfmoney, jf, gmcs, coalesce(hyjb, '') AS hyjb FROM customer WHERE lxphone = ?", {phone});
        return r ? QStringLiteral("%1 %2 %3/%4/%5 %6").arg(r->text("number"), r->text("name")).arg(r->real("xfmoney")).arg(r->real("jf")).arg(r->real("gmcs")).arg(r->text("hyjb"))
                 : QString("none");
      };
      // Every person her maker holds went with its export this round: one missing at the head office
      // is another person's row there (two people held as one) or never sent.
      if (member("总部") == "none") {
        if (!sites[maker].headOffice && member(maker) != "none")
          ADD_FAILURE() << phone.toStdString() << " of " << maker.toStdString() << " (" << member(maker).toStdString()
                        << ") is not at the head office\n" << log.join('\n').toStdString();
        continue;
      }
      const auto sales = [&](const QString& site) {
        QStringList out;
        for (const db::Row& r : sites[site].db().query("SELECT m.number, m.zy, m.ifcheck, c.gmcs FROM maincheck m JOIN customer c ON c.id = m.customerid WHERE c.lxphone = ?", {phone}))
          out << r.text("number") + "/" + r.text("zy") + "/" + r.text("ifcheck") + "/" + r.text("gmcs");
        return out.join(' ');
      };
      for (const auto& [name, site] : sites) {
        if (!site.headOffice && name != maker && member(name) != "none") {
          EXPECT_EQ(member(name), member("总部")) << phone.toStdString() << " at " << name.toStdString() << "\n" << log.join('\n').toStdString();
        }
      }
      EXPECT_EQ(member(maker), member("总部")) << phone.toStdString() << " of " << maker.toStdString() << " " << sales(maker).toStdString() << " | " << sales("总部").toStdString() << "\n" << log.join(QLatin1Char('\n')).toStdString();
    }
  }

  // Whether a fatal failure came since the test's part `from`: a seed stops at its own, the next one plays.
  static int parts() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }
  static bool fatalSince(int from) {
    const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = from; i < r->total_part_count(); ++i)
      if (r->GetTestPartResult(i).fatally_failed()) return true;
    return false;
  }
  QString nextCode(Site& s) {
    db::Transaction t(s.db());
    const QString number = common::NextAutoNumber(s.db(), "零售客户", common::MissingPrefix::Skip);
    t.commit();
    return number;
  }

  void play(unsigned seed, int rounds) {
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    const int from = parts();
    random.seed(seed);
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    // Renames alone draw from a generator of their own, so that a seed plays what it played before they came.
    std::mt19937 renames(seed * 7919u + 1u);
    const auto renameChance = [&](int percent) { return int(renames() % 100) < percent; };
    // The document cases draw from one of their own too.
    std::mt19937 documents(seed * 104729u + 7u);
    const auto documentChance = [&](int percent) { return int(documents() % 100) < percent; };
    // So do the cases of customers' keys: registrations without a sale, card numbers, another branch's
    // customer recoded, a new customer prefix, wholesale sales, a file put back.
    std::mt19937 extras(seed * 130363u + 11u);
    const auto extraChance = [&](int percent) { return int(extras() % 100) < percent; };
    // And introducers, named on some sales: another of the site's own customers.
    std::mt19937 introducers(seed * 15485863u + 17u);
    // And the year-ends and the credit sales paid by a 收款单.
    std::mt19937 years(seed * 15485863u + 3u);
    const auto yearChance = [&](int percent) { return int(years() % 100) < percent; };
    // And the year-ends tried before a round's exchange.
    std::mt19937 early(seed * 2750159u + 19u);
    const auto earlyChance = [&](int percent) { return int(early() % 100) < percent; };
    std::set<QString> closeAfterExchange;  // the sites whose year-end waits for the round's exchange
    int cards = 0;
    chain(chance(40));
    const QStringList names{"王芳", "李东门", "黄斌凤", "王芳", "周西街"};
    std::map<QString, QString> copies;  // a branch's earlier copy
    int restoreRound = 2 + int(random() % 2);
    for (int round = 1; round <= rounds && !fatalSince(from); ++round) {
      date = QStringLiteral("2024-03-%1").arg(round + 1, 2, 10, QLatin1Char('0'));
      log << "-- round " + QString::number(round) + " " + date;
      for (const char* b : {"东门", "西街"}) {
        Site& s = sites[QString::fromUtf8(b)];
        bool restored = false;
        bool alike = false;
        if (round == restoreRound && copies.count(s.name)) {
          restore(s, copies[s.name], extraChance(50));
          alike = documentChance(50);
          copies.erase(s.name);
          restored = true;
        }
        QList<qint64> own;
        for (const db::Row& r : s.db().query("SELECT id FROM customer WHERE class LIKE '/零售客户%' AND number LIKE ? || '%'", {s.customerPrefix}))
          own << r.integer("id");
        // After a restore the shop sells before it imports: to a customer it still holds.
        if (restored) {
          if (alike) {
            sellAlikeToAnother(s, own);
          } else if (!own.isEmpty()) {
            sell(s, own.at(random() % own.size()), 1);
          }
          continue;
        }
        // 客户清理 after the last exchange, before the day's sales: a sale to a customer it then removes
        // could never travel (the package cannot name her).
        if (own.size() > 1 && chance(15)) cleanUp(s, own.takeAt(random() % own.size()));
        for (int i = 0, n = 1 + int(random() % 3); i < n; ++i) {
          const bool returning = !own.isEmpty() && chance(50);
          const qint64 customer = returning ? own.at(random() % own.size()) : addCustomer(s, names.at(random() % names.size()));
          if (!returning) own << customer;
          const qint64 introducer = own.size() > 1 && int(introducers() % 100) < 25 ? own.at(int(introducers() % own.size())) : 0;
          sell(s, customer, 1 + int(random() % 3), "零售单", introducer == customer ? 0 : introducer);
        }
        if (!own.isEmpty() && chance(40)) recode(s, own.at(random() % own.size()), true, chance(50));
        if (!own.isEmpty() && renameChance(25)) recode(s, own.at(renames() % own.size()), false, true);
        if (documentChance(30)) sellFromTemplate(s);
        if (!own.isEmpty() && documentChance(20)) sellFromOrder(s, own.at(documents() % own.size()), 1 + int(documents() % 2));
        playKeyCases(s, own, extras, extraChance, cards);
        if (!own.isEmpty() && yearChance(20)) {
          const qint64 who = own.at(int(years() % own.size()));
          const int n = 1 + int(years() % 2);
          sell(s, who, n, "零售单", 0, true);
          settle(s, who, 100.0 * n, "收款单");
        }
        // 年结存 tried before the round's exchange: the day's sales wait for an export, so it is
        // refused, naming them; the site closes once the round has exchanged (below).
        if (round >= restoreRound && !closedYear.count(s.name) && earlyChance(15)) {
          const qint64 waiting = common::DocumentsNotExported(s.db());
          ASSERT_GT(waiting, 0) << s.name.toStdString();
          ASSERT_EQ(admin::njc(s.db(), date), admin::YearEndExportFirst(waiting)) << s.name.toStdString();
          log << s.name + QStringLiteral(" tries its year-end before the exchange: %1 documents wait").arg(waiting);
          closeAfterExchange.insert(s.name);
        }
      }
      {
        Site& h = sites["总部"];
        sell(h, addCustomer(h, names.at(random() % names.size())), 1);
        QList<qint64> own;
        for (const db::Row& r : h.db().query("SELECT id FROM customer WHERE class LIKE '/零售客户%' AND number LIKE 'ZL%'")) own << r.integer("id");
        if (!own.isEmpty() && renameChance(25)) recode(h, own.at(renames() % own.size()), false, true);
      }
      for (const char* b : {"东门", "西街"}) {
        Site& s = sites[QString::fromUtf8(b)];
        importAtHeadOffice(s, exportBranch(s, chance(30)));
      }
      exportHeadOffice();
      for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
      exchangeAgain();
      expectInvariants(round);
      expectDocumentKeys(round);
      // 年结存 at a site now and then, after the round's exchange (a chain owner exchanges, then
      // closes), once the restores are over: a copy from before a year-end put back is no part of it.
      if (round >= restoreRound)
        for (auto& [name, site] : sites)
          if (!closedYear.count(name) && (yearChance(20) || closeAfterExchange.count(name))) yearEnd(site);
      closeAfterExchange.clear();
      if (round == 1)
        for (const char* b : {"东门", "西街"})
          if (chance(50)) copies[QString::fromUtf8(b)] = keepCopy(sites[QString::fromUtf8(b)], round);
    }
  }
};

// 东门 is put back to a copy taken before its sales and sells before it imports: its first sale takes
// DM000001 again, which the head office holds for its earlier sale to 黄斌凤. Followed as the replies
// say (東门 renumbers its new sale and exports it; raises its customer counter and imports the head
// office's package again), 黄斌凤's sale is back at 东门 and the new sale at the head office once: the
// stock of 东门店, her 消费金额, 积分 and 购买次数 are the same at the three sites.
TEST_F(ChainTest, ARestoredBranchGetsItsEarlierSaleBackAndItsNewOneReachesTheHeadOfficeOnce) {
  chain(false);
  Site& d = sites["东门"];
  const qint64 li = addCustomer(d, "李东门");
  importAtHeadOffice(d, exportBranch(d, false));
  const QString copy = keepCopy(d, 0);
  date = "2024-03-02";
  sell(d, addCustomer(d, "黄斌凤"), 2);
  importAtHeadOffice(d, exportBranch(d, false));
  exportHeadOffice();
  for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  ASSERT_FALSE(HasFailure());
  restore(d, copy);  // the copy was never posted in: its first posting opens the month again
  sell(d, li, 1);
  EXPECT_EQ(db::valueText(d.db().scalar("SELECT number FROM maincheck WHERE zy = ?", {QStringLiteral("S%1").arg(tags)})), "DM000001");
  importAtHeadOffice(d, exportBranch(d, false));
  exportHeadOffice();
  for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  expectInvariants(2);
  const auto figures = [&](const QString& site) {
    db::Connection& c = sites[site].db();
    return QStringLiteral("%1|%2|%3")
        .arg(c.scalar("SELECT kcnumber FROM storegoods WHERE storeid = 2").toDouble())
        .arg(db::valueText(c.scalar("SELECT xfmoney || '/' || jf || '/' || gmcs FROM customer WHERE name = '黄斌凤'")))
        .arg(db::valueText(c.scalar("SELECT group_concat(number || ' ' || zy, ',') FROM (SELECT number, zy FROM maincheck WHERE ifcheck = 'true' "
                                    "AND chstoreid = 2 ORDER BY number)")));
  };
  // 100 frames less 黄斌凤's two and 李东门's one; her one sale of 200 with 20 points.
  const QString expected = QStringLiteral("97|200.0/20.0/1.0|DM000001 S%1,DM000002 S%2").arg(tags - 1 - 3).arg(tags);
  for (const char* site : {"东门", "总部", "西街"}) EXPECT_EQ(figures(QString::fromUtf8(site)), figures("总部")) << site;
  EXPECT_EQ(figures("总部").section('|', 0, 1), expected.section('|', 0, 1)) << log.join('\n').toStdString();
}

// 东门's DM000001 to 李东门 reached the head office; then the morning's copy is put back (the file
// copied, its marks kept) and DM000001 sold again that day, to 王芳, of the same goods and amount,
// neither sale with a time of entry: the two differ only in the customer. Their keys tell them apart:
// the head office holds the new one back, 东门 renumbers it as the reply says, and each sale ends once
// at each of the three sites.
TEST_F(ChainTest, TwoSalesAlikeButForTheCustomerAfterAFilePutBackAreTwoDocuments) {
  chain(false);
  Site& d = sites["东门"];
  const qint64 li = addCustomer(d, "李东门"), wang = addCustomer(d, "王芳");
  importAtHeadOffice(d, exportBranch(d, false));
  const QString copy = keepCopy(d, 0);
  date = "2024-03-02";
  sell(d, li, 1);
  importAtHeadOffice(d, exportBranch(d, false));
  ASSERT_FALSE(HasFailure());
  restore(d, copy, true);
  sell(d, wang, 1);
  EXPECT_EQ(db::valueText(d.db().scalar("SELECT number FROM maincheck WHERE zy = ?", {QStringLiteral("S%1").arg(tags)})), "DM000001");
  importAtHeadOffice(d, exportBranch(d, false));
  exportHeadOffice();
  for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  expectInvariants(1);
  expectDocumentKeys(1);
  for (auto& [name, site] : sites)
    EXPECT_EQ(db::valueText(site.db().scalar("SELECT group_concat(name, ',') FROM (SELECT c.name FROM maincheck m JOIN customer c ON c.id = m.customerid "
                                             "WHERE m.chstoreid = 2 AND m.ifcheck = 'true' AND m.ifrollback = 'false' ORDER BY c.name)")) +
                  "|" + QString::number(site.db().scalar("SELECT kcnumber FROM storegoods WHERE storeid = 2").toDouble()),
              "李东门,王芳|98")
        << name.toStdString() << "\n" << log.join('\n').toStdString();
}

// 东门 and 西街 both number their documents under DM, and each sells DM000001 and DM000002. The head
// office takes 东门's; 西街's are held back with the way out, which 西街 follows as it says: a new
// prefix first (another site uses DM), its documents renumbered under it, exported again. After the
// head office's package every sale is held once at each of the three sites.
TEST_F(ChainTest, TwoBranchesOnOnePrefixGetEveryDocumentToEverySiteOnce) {
  chain(true);
  date = "2024-03-02";
  for (const char* b : {"东门", "西街"}) {
    Site& s = sites[QString::fromUtf8(b)];
    const qint64 customer = addCustomer(s, "王芳");
    sell(s, customer, 1);
    sell(s, customer, 2);
  }
  for (const char* b : {"东门", "西街"}) importAtHeadOffice(sites[QString::fromUtf8(b)], exportBranch(sites[QString::fromUtf8(b)], false));
  exportHeadOffice();
  for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  expectInvariants(1);
  EXPECT_EQ(sites["西街"].setting("单据自动编号前缀"), "DQ");
  for (const auto& [tag, maker] : saleMaker)
    for (auto& [name, site] : sites)
      EXPECT_EQ(site.db().scalar("SELECT count(*) FROM maincheck WHERE zy = ? AND ifcheck = 'true' AND ifrollback = 'false'", {tag}).toInt(), 1)
          << tag.toStdString() << " at " << name.toStdString();
}

TEST_F(ChainTest, EveryAdviceFollowedGetsEachDocumentWhereItBelongsOnce) {
  bool more = false;
  const int extra = qEnvironmentVariableIntValue("LUMORA_CHAIN_SEEDS", &more);
  // 1000: a recode after her sale travelled; 1002: 客户清理, brought back, then recoded; 1009: a restore
  // taking back a recode that travelled; 1020: renames alone at a branch and at the head office.
  std::vector<unsigned> seeds{1, 2, 4, 1000, 1002, 1009, 1020};
  for (int i = 0; more && i < extra; ++i)
    if (std::find(seeds.begin(), seeds.end(), 1000 + unsigned(i)) == seeds.end()) seeds.push_back(1000 + unsigned(i));
  QStringList failing;
  for (const unsigned seed : seeds) {
    const int from = parts();
    play(seed, seed < 1000 ? 4 : 5);
    // A long run reports every seed that failed and goes on.
    bool failed = false;
    const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = from; i < r->total_part_count(); ++i) failed = failed || r->GetTestPartResult(i).failed();
    if (failed) failing << QString::number(seed);
    sites.clear();
    saleMaker.clear();
    personMaker.clear();
    // Each seed plays as it would alone: a year closed in one seed's chain is none of the next one's.
    closedYear.clear();
    notes.clear();
    cleared.clear();
    log.clear();
    sendAgain.clear();
  }
  if (!failing.isEmpty()) ADD_FAILURE() << "failing seeds (" << failing.size() << " of " << seeds.size() << "): " << failing.join(' ').toStdString();
}

}  // namespace

// --- Each customer one person at every site, whatever codes, restores and clean-ups happened ---

namespace {

class CustomerKeyTest : public ChainTest {
 protected:
  QString phoneOf(Site& s, qint64 id) { return db::valueText(s.db().scalar("SELECT lxphone FROM customer WHERE id = ?", {id})); }
  // A person as a site holds her: code, name and 消费金额/积分/购买次数; how many rows when not one.
  // One column of a person's row at a site, '' for none.
  QString valueAt(const QString& site, const QString& phone, const QString& column) {
    return db::valueText(sites[site].db().scalar("SELECT coalesce(" + column + ", '') FROM customer WHERE lxphone = ?", {phone}));
  }
  QString person(const QString& site, const QString& phone) {
    const std::vector<db::Row> rows = sites[site].db().query("SELECT number, name, xfmoney, jf, gmcs FROM customer WHERE lxphone = ?", {phone});
    if (rows.size() != 1) return QStringLiteral("%1 rows").arg(rows.size());
    const db::Row& r = rows.front();
    return QStringLiteral("%1 %2 %3/%4/%5").arg(r.text("number"), r.text("name")).arg(r.real("xfmoney")).arg(r.real("jf")).arg(r.real("gmcs"));
  }
  // A 销售退货单 of n frames from the customer, paid back, posted; its tag like a sale's.
  void takeBack(Site& s, qint64 customer, int n) {
    db::Connection& c = s.db();
    const QString tag = nextTag();
    qint64 id = 0;
    {
      db::Transaction t(c);
      const QString number = common::NextAutoNumber(c, "单据", common::MissingPrefix::Add);
      id = common::NextId(c, "maincheck");
      c.exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, jhstoreid, customerid, cjmoney, sfmoney, jfchange, zy, subjectid) "
             "VALUES (?, '销售退货单', ?, ?, 'false', 'false', ?, ?, ?, ?, ?, ?, 1)",
             {id, number, date, s.store, customer, 100.0 * n, 100.0 * n, -10.0 * n, tag});
      c.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, zk, je) VALUES (?, ?, 1, ?, 100, 1, ?)",
             {common::NextId(c, "detailcheck"), id, -n, -100.0 * n});
      t.commit();
    }
    ASSERT_EQ(post(s, id, "销售退货单"), "true") << tag.toStdString();
    saleMaker[tag] = s.name;
    log << s.name + " takes back " + QString::number(n) + " (" + tag + ")";
  }
  void expectEverywhere(const QString& phone, const QString& expected) {
    for (const char* site : {"总部", "东门", "西街"})
      EXPECT_EQ(person(QString::fromUtf8(site), phone), expected) << site << " " << phone.toStdString() << "\n" << log.join('\n').toStdString();
  }
  // The head office's one way out for two people under one code followed at the branch: her new
  // code, all its documents exported, and a round after.
  void followTwoPeopleAdvice(Site& branch, const admin::ImportAdvice& a) {
    recodeApart(branch, a);
    importAtHeadOffice(branch, exportBranch(branch, true));
    exportHeadOffice();
    for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
    exchangeAgain();
  }
  // One exchange: each branch's 新增 export at the head office, the head office's package at each
  // branch, every advice followed.
  void exchange(bool newCustomers = false) {
    for (const char* b : {"东门", "西街"})
      importAtHeadOffice(sites[QString::fromUtf8(b)], exportBranch(sites[QString::fromUtf8(b)], false, {}, newCustomers));
    exportHeadOffice();
    for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
    exchangeAgain();
  }
};

// A restored 东门 gives DL000001 again, to its new walk-in 吴东门, while the head office holds
// DL000001 for 南门客. Two keys under one code are two people: the reply tells 东门 alone to give 吴东门
// a new code (never "make the names agree"); followed, each is held once at every site with her own
// sale.
TEST_F(CustomerKeyTest, TwoPeopleUnderOneCodeAfterARestoreStayTwoAtEverySite) {
  chain(false);
  Site& d = sites["东门"];
  const QString copy = keepCopy(d, 0);
  date = "2024-03-02";
  const qint64 nan = addCustomer(d, "南门客");
  sell(d, nan, 2);
  const QString nanPhone = phoneOf(d, nan);
  exchange();
  restore(d, copy);
  const qint64 wu = addCustomer(d, "吴东门");
  const QString wuPhone = phoneOf(d, wu);
  EXPECT_EQ(db::valueText(d.db().scalar("SELECT number FROM customer WHERE id = ?", {wu})), "DL000001");
  sell(d, wu, 1);
  unpack(exportBranch(d, false));
  const admin::ImportResult r = admin::importBranchPackage(sites["总部"].db(), in, {});
  EXPECT_TRUE(r.reply.contains("/零售客户 DL000001（分店：吴东门；总部：南门客）：请分店在“零售客户信息”→“修改”中把 吴东门 的编号 DL000001 改为 DL000002，然后导出。"))
      << r.reply.toStdString();
  EXPECT_FALSE(r.reply.contains("名称改成一致，再导入")) << r.reply.toStdString();
  log << "总部 imports 东门: " + r.reply;
  importAtHeadOffice(d, exportBranch(d, true));
  exportHeadOffice();
  for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  exchangeAgain();
  expectInvariants(2);
  expectEverywhere(nanPhone, "DL000001 南门客 200/20/1");
  expectEverywhere(wuPhone, "DL000002 吴东门 100/10/1");
}

// The same with two people of one name: the new 王芳's sale, held back with her, never goes onto the
// 王芳 the head office holds under DL000001, before or after the advice is followed.
TEST_F(CustomerKeyTest, TwoPeopleOfOneNameUnderOneCodeNeverShareASale) {
  chain(false);
  Site& d = sites["东门"];
  const QString copy = keepCopy(d, 0);
  date = "2024-03-02";
  const qint64 first = addCustomer(d, "王芳");
  sell(d, first, 2);
  const QString firstPhone = phoneOf(d, first);
  exchange();
  restore(d, copy);
  newDocumentPrefix(d);  // its sale's number is no other's: only her code is
  const qint64 second = addCustomer(d, "王芳");
  const QString secondPhone = phoneOf(d, second);
  sell(d, second, 1);
  unpack(exportBranch(d, false));
  const admin::ImportResult r = admin::importBranchPackage(sites["总部"].db(), in, {});
  log << "总部 imports 东门: " + r.reply;
  postImported(sites["总部"]);
  EXPECT_EQ(person("总部", firstPhone), "DL000001 王芳 200/20/1") << r.reply.toStdString();
  EXPECT_EQ(db::valueText(sites["总部"].db().scalar("SELECT count(*) FROM customer WHERE name = '王芳'")), "1");
  importAtHeadOffice(d, exportBranch(d, true));
  exportHeadOffice();
  for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  exchangeAgain();
  expectInvariants(2);
  expectEverywhere(firstPhone, "DL000001 王芳 200/20/1");
  expectEverywhere(secondPhone, "DL000002 王芳 100/10/1");
}

// A member given her card's number VIP000123 in 零售客户修改 at 西街, and one registered at 东门 before
// it took a new prefix: a key the head office does not hold is a new customer, whatever her code.
TEST_F(CustomerKeyTest, ACardNumberAndACodeOfAnEarlierPrefixReachTheHeadOffice) {
  chain(false);
  Site& x = sites["西街"];
  Site& d = sites["东门"];
  date = "2024-03-02";
  const qint64 zhou = addCustomer(x, "周卡");
  saveCustomer(x, zhou, "VIP000123", "周卡");
  sell(x, zhou, 1);
  const qint64 qian = addCustomer(d, "钱旧");
  configure(d, {{"零售客户自动编号前缀", "DN"}});
  d.customerPrefix = "DN";
  sell(d, qian, 2);
  exchange();
  expectInvariants(1);
  expectEverywhere(phoneOf(x, zhou), "VIP000123 周卡 100/10/1");
  expectEverywhere(phoneOf(d, qian), "DL000001 钱旧 200/20/1");
}

// 孙西街 registered at 西街 without a sale travels, is recoded there, travels again, then buys: she is one
// customer under her new code at the three sites, before and after her sale. The branch exports the
// customers added since its last export: her recode set its mark back, so she goes again.
TEST_F(CustomerKeyTest, ACustomerRecodedBeforeHerFirstSaleIsHeldOnce) {
  chain(false);
  Site& x = sites["西街"];
  date = "2024-03-02";
  const qint64 sun = addCustomer(x, "孙西街");
  const QString phone = phoneOf(x, sun);
  addCustomer(x, "钱西街");  // a customer after her: the mark passes her
  exchange(true);
  expectEverywhere(phone, "XL000001 孙西街 0/0/0");
  saveCustomer(x, sun, nextCode(x), "孙西街");
  exchange(true);
  expectInvariants(1);
  expectEverywhere(phone, "XL000003 孙西街 0/0/0");
  date = "2024-03-03";
  sell(x, sun, 3);
  exchange(true);
  expectInvariants(2);
  expectEverywhere(phone, "XL000003 孙西街 300/30/1");
}

// 李东门 recoded DL000001 → DL000003 at 东门, which travelled; then 东门's file is put back (its export
// marks as in the copy) and she buys as DL000001. Her key says who she is: once at every site, both
// sales on her, under DL000003: the later change, which the copy's older row never takes back (the
// head office's next package gives it to 东门 again).
TEST_F(CustomerKeyTest, ARestoreByPuttingTheFileBackLeavesHerOnce) {
  chain(false);
  Site& d = sites["东门"];
  date = "2024-03-02";
  const qint64 li = addCustomer(d, "李东门");
  const QString phone = phoneOf(d, li);
  sell(d, li, 1);
  sell(d, addCustomer(d, "占号"), 1);  // the copy's mark is past her sale
  exchange();
  const QString copy = keepCopy(d, 0);
  saveCustomer(d, li, "DL000003", "李东门");
  exchange();
  expectEverywhere(phone, "DL000003 李东门 100/10/1");
  restore(d, copy, true);
  date = "2024-03-03";
  sell(d, li, 2);
  exchange();
  expectInvariants(2);
  expectEverywhere(phone, "DL000003 李东门 300/30/2");
}

// 西街's 王芳 XL000001 given a code of 东门's at 东门: the later change, it travels and stands at every
// site; 西街's packages that still carry XL000001 (set before) never take it back. Over three rounds
// the code stays 东门's and every site agrees after each.
TEST_F(CustomerKeyTest, ABranchsCustomerRecodedAtAnotherBranchDoesNotGoBackAndForth) {
  chain(false);
  Site& x = sites["西街"];
  Site& d = sites["东门"];
  date = "2024-03-02";
  const qint64 wang = addCustomer(x, "王芳");
  const QString phone = phoneOf(x, wang);
  sell(x, wang, 1);
  exchange();
  const qint64 atEast = d.db().scalar("SELECT id FROM customer WHERE lxphone = ?", {phone}).toLongLong();
  const QString code = nextCode(d);
  saveCustomer(d, atEast, code, "王芳");
  for (int round = 1; round <= 3; ++round) {
    date = QStringLiteral("2024-03-%1").arg(round + 2, 2, 10, QLatin1Char('0'));
    // She buys at 东门 too, so its package carries her as the newer row.
    if (round == 1) sell(d, atEast, 1);
    sell(x, wang, 1);
    exchange();
    expectInvariants(round);
    expectEverywhere(phone, QStringLiteral("%4 王芳 %1/%2/%3").arg(100 * (round + 2)).arg(10 * (round + 2)).arg(round + 2).arg(code));
  }
}

// The head office's new wholesale customer buys with a 批发单: 购买次数 1 at the head office and at each
// branch that takes its package (posting there counts the sale, the row brought its count); a second
// 批发单 and a 销售退货单 keep every figure alike.
TEST_F(CustomerKeyTest, AWholesaleCustomersPurchasesCountOnceAtEverySite) {
  chain(false);
  Site& h = sites["总部"];
  date = "2024-03-02";
  const qint64 shop = addCustomer(h, "眼镜批发行", "/批发客户");
  const QString phone = phoneOf(h, shop);
  sell(h, shop, 2, "批发单");
  exchange();
  expectInvariants(1);
  expectEverywhere(phone, "ZLP000001 眼镜批发行 200/20/1");
  date = "2024-03-03";
  sell(h, shop, 1, "批发单");
  exchange();
  expectEverywhere(phone, "ZLP000001 眼镜批发行 300/30/2");
  // A return paid back lowers 消费金额 and takes its points back; it is no purchase.
  date = "2024-03-04";
  takeBack(h, shop, 1);
  exchange();
  expectInvariants(3);
  expectEverywhere(phone, "ZLP000001 眼镜批发行 200/20/2");
}

// 客户清理 at 西街 removes 黄斌凤 and the walk-ins it holds; the head office's package brings them back,
// and their 积分, 消费金额 and 购买次数 are counted again from the posted sales 西街 holds: the same as at
// the head office.
TEST_F(CustomerKeyTest, AfterCustomerCleanUpEveryFigureIsCountedAgainAlike) {
  chain(false);
  Site& x = sites["西街"];
  Site& d = sites["东门"];
  date = "2024-03-02";
  const qint64 huang = addCustomer(x, "黄斌凤");
  const qint64 walkIn = addCustomer(x, "西街客");
  const qint64 east = addCustomer(d, "东门客");
  sell(x, huang, 1);
  sell(x, walkIn, 2);
  sell(d, east, 3);
  exchange();
  date = "2024-03-03";
  sell(x, huang, 2);
  exchange();
  const QString eastPhone = phoneOf(d, east);
  for (const db::Row& r : x.db().query("SELECT id FROM customer WHERE class LIKE '/零售客户%' ORDER BY id")) cleanUp(x, r.integer("id"));
  exchange();
  expectInvariants(2);
  expectEverywhere(phoneOf(sites["总部"], sites["总部"].db().scalar("SELECT id FROM customer WHERE name = '黄斌凤'").toLongLong()),
                   "XL000001 黄斌凤 300/30/2");
  expectEverywhere(phoneOf(sites["总部"], sites["总部"].db().scalar("SELECT id FROM customer WHERE name = '西街客'").toLongLong()),
                   "XL000002 西街客 200/20/1");
  expectEverywhere(eastPhone, "DL000001 东门客 300/30/1");
}

// Two sets from before keys: 东门's 甲 (keyless at both, her sale travelled) recoded at 东门 before the
// upgrade. After it every advice followed once ends with her held once, under one code, and both sites
// give her one key from then on.
TEST_F(CustomerKeyTest, ACustomerRecodedBeforeTheUpgradeEndsHeldOnce) {
  chain(false);
  Site& d = sites["东门"];
  const auto beforeKeys = [&] {
    for (auto& [name, s] : sites) s.db().exec("UPDATE customer SET khkey = NULL");
  };
  date = "2024-03-02";
  const qint64 jia = addCustomer(d, "甲", "/零售客户", true);
  const QString phone = phoneOf(d, jia);
  sell(d, jia, 1);
  exchange();
  beforeKeys();
  saveCustomer(d, jia, "DL000007", "甲");
  beforeKeys();
  date = "2024-03-03";
  sell(d, jia, 2);
  exchange();
  expectInvariants(1);
  expectEverywhere(phone, "DL000007 甲 300/30/2");
  const auto key = [&](const QString& site) {
    return db::valueText(sites[site].db().scalar("SELECT khkey FROM customer WHERE lxphone = ?", {phone}));
  };
  EXPECT_FALSE(key("总部").isEmpty());
  EXPECT_EQ(key("东门"), key("总部"));
  EXPECT_EQ(key("西街"), key("总部"));
}

// Money documents move 消费金额 too: 西街's member buys 200 on credit and pays it with a 收款单; later
// a 付款单 pays her 50 and a 收款单 takes it back. After 客户清理 at 西街 her figures are counted again from every document
// whose posting moved them: the same at every site.
class MoneyFiguresTest : public CustomerKeyTest {};

TEST_F(MoneyFiguresTest, ACreditSalePaidByAReceiptCountsAlikeAfterCustomerCleanUp) {
  chain(false);
  Site& x = sites["西街"];
  date = "2024-03-02";
  const qint64 jia = addCustomer(x, "甲");
  const QString phone = phoneOf(x, jia);
  sell(x, jia, 2, "零售单", 0, true);
  EXPECT_EQ(person("西街", phone), "XL000001 甲 0/20/1");
  settle(x, jia, 200, "收款单");
  EXPECT_EQ(person("西街", phone), "XL000001 甲 200/20/1");
  exchange();
  expectEverywhere(phone, "XL000001 甲 200/20/1");
  date = "2024-03-03";
  settle(x, jia, 50, "付款单");
  settle(x, jia, 50, "收款单");
  exchange();
  expectEverywhere(phone, "XL000001 甲 200/20/1");
  cleanUp(x, jia);
  EXPECT_EQ(person("西街", phone), "0 rows");
  exchange();
  expectInvariants(1);
  expectEverywhere(phone, "XL000001 甲 200/20/1");
}

// A chain's first new year: each site runs 年结存 on its own day, before or after the others, and
// the rounds go on. No document of a year a site closed comes back to it or posts there again, and
// after the rounds every customer's 消费金额/积分/购买次数 and every store's stock agree everywhere.
class YearEndTest : public CustomerKeyTest {
 protected:
  qint64 drafts(Site& s) { return s.db().scalar("SELECT count(*) FROM maincheck WHERE ifcheck = 'false'").toLongLong(); }
  // A 零售单 of n frames dated rq, entered and not yet posted.
  qint64 enterSale(Site& s, qint64 customer, int n, const QString& rq) {
    db::Connection& c = s.db();
    db::Transaction t(c);
    const qint64 id = common::NextId(c, "maincheck");
    c.exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, chstoreid, customerid, cjmoney, sfmoney, zy, subjectid, djkey) "
           "VALUES (?, '零售单', ?, ?, 'false', 'false', ?, ?, ?, ?, ?, 1, ?)",
           {id, common::NextAutoNumber(c, "单据", common::MissingPrefix::Add), rq, s.store, customer, 100.0 * n, 100.0 * n, nextTag(),
            common::newRowKey()});
    c.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, zk, je, jf) VALUES (?, ?, 1, ?, 100, 1, ?, ?)",
           {common::NextId(c, "detailcheck"), id, n, 100.0 * n, 10 * n});
    t.commit();
    return id;
  }
  // One person's row id at a site: ids are each site's own.
  qint64 at(Site& s, qint64 idAtMaker, const QString& maker) {
    return s.db().scalar("SELECT id FROM customer WHERE lxphone = ?", {phoneOf(sites[maker], idAtMaker)}).toLongLong();
  }
  // Two rounds of sales at the three sites: 黄斌凤 of the head office, 王芳 of 西街 (a credit paid by a
  // 收款单), 东门客 of 东门.
  void aYearOfSales() {
    chain(false);
    Site& h = sites["总部"];
    Site& d = sites["东门"];
    Site& x = sites["西街"];
    date = "2024-03-02";
    huang = addCustomer(h, "黄斌凤");
    wang = addCustomer(x, "王芳");
    east = addCustomer(d, "东门客");
    sell(h, huang, 2);
    sell(x, wang, 1);
    sell(d, east, 3);
    exchange();
    date = "2024-03-03";
    sell(h, huang, 1);
    // 2 frames on credit, paid by a 收款单 the same day.
    sell(x, wang, 2, "零售单", 0, true);
    settle(x, wang, 200, "收款单");
    exchange();
    expectInvariants(1);
    expectFigures("300/30/2", "300/30/2", "300/30/1");
  }
  void expectFigures(const QString& ofHuang, const QString& ofWang, const QString& ofEast) {
    expectEverywhere(phoneOf(sites["总部"], huang), "ZL000001 黄斌凤 " + ofHuang);
    expectEverywhere(phoneOf(sites["西街"], wang), "XL000001 王芳 " + ofWang);
    expectEverywhere(phoneOf(sites["东门"], east), "DL000001 东门客 " + ofEast);
  }
  // The checks of a round: every sale where it belongs, no draft left anywhere (a closed year's
  // document would stay one: its posting is refused), stock and figures alike.
  void expectRound(int round) {
    for (auto& [name, s] : sites) EXPECT_EQ(drafts(s), 0) << name.toStdString() << "\n" << log.join('\n').toStdString();
    expectInvariants(round);
    expectDocumentKeys(round);
  }
  // What a successful import says once when it passed over n documents of a closed year.
  static QString closedYearNote(int n, const QString& yearBegan) {
    return QStringLiteral("另有%1张单据的日期在本帐套本年度的起始日期（%2）之前，属于已经年结存的年度，没有导入。").arg(n).arg(yearBegan);
  }
  qint64 huang = 0, wang = 0, east = 0;
};

// 西街 closes first, on 2024-03-03, and takes the head office's package of the year it closed: none
// of that year's documents comes back, and the head office's opening values (of its year, not
// closed) move nothing here. The head office closes on another day, 东门 later still.
TEST_F(YearEndTest, ABranchClosesFirstAndTheRoundsAfterAgree) {
  aYearOfSales();
  Site& h = sites["总部"];
  Site& d = sites["东门"];
  Site& x = sites["西街"];
  yearEnd(x);
  date = "2024-03-05";
  sell(x, wang, 1);
  sell(h, huang, 1);
  exchange();
  expectRound(2);
  expectFigures("400/40/3", "400/40/3", "300/30/1");
  // The head office's package of all documents brings the six of the closed year: 西街's import is a
  // success that says so once; the sites of an open year note nothing.
  EXPECT_EQ(notes, (std::map<QString, QStringList>{{"西街", {closedYearNote(6, "2024-03-04")}}}));
  date = "2024-03-06";
  sell(d, east, 1);
  exchange();
  yearEnd(h);
  date = "2024-03-07";
  sell(x, wang, 1);
  sell(d, east, 1);
  sell(h, huang, 1);
  exchange();
  expectRound(3);
  expectFigures("500/50/4", "500/50/4", "500/50/3");
  yearEnd(d);
  date = "2024-03-08";
  sell(d, at(d, huang, "总部"), 1);
  sell(x, at(x, east, "东门"), 1);
  exchange();
  exchange();
  expectRound(4);
  expectFigures("600/60/5", "500/50/4", "600/60/4");
}

// The head office closes first: each branch's next 新增 package carries its last sale of the closed
// year again (the export's overlap row), which the head office passes over; the branches keep their
// opening values while the head office's are of another year.
TEST_F(YearEndTest, TheHeadOfficeClosesFirstAndNothingIsCountedTwice) {
  aYearOfSales();
  Site& h = sites["总部"];
  Site& d = sites["东门"];
  Site& x = sites["西街"];
  yearEnd(h);
  date = "2024-03-04";
  sell(x, wang, 1);
  sell(d, at(d, huang, "总部"), 1);
  sell(h, at(h, east, "东门"), 1);
  // A customer new to the branches comes from a site of another year with her sale.
  const qint64 newOne = addCustomer(h, "周新客");
  sell(h, newOne, 2);
  exchange();
  expectRound(2);
  expectFigures("400/40/3", "400/40/3", "400/40/2");
  // Each branch's package of the closed year's documents is a success at the head office that says
  // how many it passed over (the two branches' packages, each once).
  EXPECT_EQ(notes, (std::map<QString, QStringList>{{"总部", {closedYearNote(4, "2024-03-04"), closedYearNote(2, "2024-03-04")}}}));
  expectEverywhere(phoneOf(h, newOne), "ZL000002 周新客 200/20/1");
  yearEnd(x);
  yearEnd(d);
  date = "2024-03-05";
  sell(x, wang, 1);
  sell(d, east, 1);
  exchange();
  exchange();
  expectRound(3);
  expectFigures("400/40/3", "500/50/4", "500/50/3");
}

// A sale not yet exported when its site runs 年结存 would go with the year (the year-end deletes the
// year's documents) and never reach the other sites: 年结存 at a site that exchanges is refused while
// documents wait after its last export, naming how many, and changes nothing. Exported as it asks, the
// year closes, and the rounds after agree at every site. 西街 first (its sale of 03-04 and the head
// office's sale its last import brought), then the head office (its own sale of 03-06).
TEST_F(YearEndTest, ASaleNotYetExportedHoldsTheYearEndBackUntilItTravels) {
  aYearOfSales();
  Site& h = sites["总部"];
  Site& d = sites["东门"];
  Site& x = sites["西街"];
  date = "2024-03-04";
  sell(x, wang, 1);
  const QString heldSale = QStringLiteral("S%1").arg(tags);
  EXPECT_EQ(admin::njc(x.db(), date), admin::YearEndExportFirst(2));
  EXPECT_EQ(common::YearStart(x.db()), std::nullopt);
  EXPECT_EQ(x.db().scalar("SELECT count(*) FROM maincheck WHERE zy = ? AND ifcheck = 'true'", {heldSale}).toInt(), 1);
  importAtHeadOffice(x, exportBranch(x, false));
  ASSERT_EQ(common::DocumentsNotExported(x.db()), 0);
  yearEnd(x);
  date = "2024-03-05";
  sell(d, at(d, wang, "西街"), 1);
  sell(h, huang, 1);
  exchange();
  expectRound(2);
  expectFigures("400/40/3", "500/50/4", "300/30/1");

  date = "2024-03-06";
  sell(h, huang, 1);
  EXPECT_EQ(admin::njc(h.db(), date), admin::YearEndExportFirst(1));
  exportHeadOffice();
  for (Site* b : {&d, &x}) importAtBranch(*b);
  ASSERT_EQ(common::DocumentsNotExported(h.db()), 0);
  yearEnd(h);
  date = "2024-03-07";
  sell(x, wang, 1);
  sell(d, east, 1);
  exchange();
  expectRound(3);
  expectFigures("500/50/4", "600/60/5", "400/40/2");
}

// The head office has closed its year; 东门's new customer buys and introduces another buyer. 西街,
// of the year not closed, takes her from the head office's package with her figures as they stand
// there, the introducer's share included, less what the package's documents moved of them as buyer
// and as introducer, which their posting adds back: 100/20/1 at the three sites (before, 西街 took
// only the buyer's part off and counted her share twice: 100/30/1).
TEST_F(YearEndTest, ACustomerFromASiteOfAnotherYearKeepsHerIntroducersShareOnce) {
  aYearOfSales();
  Site& h = sites["总部"];
  Site& d = sites["东门"];
  yearEnd(h);
  date = "2024-03-04";
  const qint64 newOne = addCustomer(d, "介绍人");
  sell(d, newOne, 1);
  sell(d, east, 2, "零售单", newOne);
  exchange();
  expectRound(2);
  expectEverywhere(phoneOf(d, newOne), "DL000002 介绍人 100/20/1");
  expectEverywhere(phoneOf(d, east), "DL000001 东门客 500/40/2");
}

// After 年结存 the set is in its opening stage: the first posting is checked against the day the new
// year began (the day after the closing's business date), whatever the session's business date, and a
// document of the closed year is refused as one before the month's start; the first month opens on
// that day.
TEST_F(YearEndTest, APostingAfterTheYearEndDatedBeforeTheYearIsRefused) {
  aYearOfSales();
  Site& x = sites["西街"];
  yearEnd(x);  // on 2024-03-03
  EXPECT_EQ(common::YearStart(x.db()), "2024-03-04");
  date = "2024-03-06";
  const qint64 late = enterSale(x, wang, 1, "2024-03-03");
  const QString refused = QStringLiteral("本单据的日期小于本月的起始日期，不能进行审核，请调整单据的日期后再审核。本月的起始日期是：2024-03-04");
  EXPECT_EQ(post(x, late), refused);
  const qint64 first = enterSale(x, wang, 1, "2024-03-04");
  EXPECT_EQ(post(x, first), "true");
  EXPECT_EQ(db::valueText(x.db().scalar("SELECT qsdate FROM monthtable WHERE yf = '本月'")), "2024-03-04");
  EXPECT_EQ(post(x, late), refused);
  EXPECT_EQ(person("西街", phoneOf(x, wang)), "XL000001 王芳 400/40/3");
}

// 年结存 at 西街, a sale, 客户清理 there and a round: her figures are counted again from what the
// closed year left (the head office's, of another year, as they stand) and the documents held here.
TEST_F(YearEndTest, ACustomerCleanedUpAfterTheYearEndKeepsTheClosedYear) {
  aYearOfSales();
  Site& h = sites["总部"];
  Site& x = sites["西街"];
  yearEnd(x);
  date = "2024-03-04";
  sell(x, wang, 1);
  exchange();
  const QString phone = phoneOf(x, wang);
  cleanUp(x, wang);
  ASSERT_EQ(person("西街", phone), "0 rows");
  exchange();
  expectRound(2);
  expectEverywhere(phone, "XL000001 王芳 400/40/3");
  yearEnd(h);
  date = "2024-03-05";
  wang = x.db().scalar("SELECT id FROM customer WHERE lxphone = ?", {phone}).toLongLong();
  sell(x, wang, 1);
  exchange();
  cleanUp(x, wang);
  ASSERT_EQ(person("西街", phone), "0 rows");
  exchange();
  expectRound(3);
  expectEverywhere(phone, "XL000001 王芳 500/50/4");
}

}  // namespace

// --- A key the head office does not hold against its own keyless row ---

namespace {

// 东门客 DL000001, made at 东门 before keys, bought there and travelled; both sets are then of before
// keys. 东门's copy from before her is put back and its new walk-in 吴东门, keyed, takes DL000001 again,
// which the head office holds keyless for 东门客, with none of the package's documents on her: two
// people, and the reply gives one way out, never "make the names agree" nor "two different customers?".
// Followed, each is held once at the three sites with her own sale.
TEST_F(CustomerKeyTest, AKeyTheHeadOfficeDoesNotHoldAgainstItsKeylessRowIsTwoPeople) {
  chain(false);
  Site& d = sites["东门"];
  const QString copy = keepCopy(d, 0);
  date = "2024-03-02";
  const qint64 east = addCustomer(d, "东门客", "/零售客户", true);
  const QString eastPhone = phoneOf(d, east);
  sell(d, east, 2);
  exchange();
  for (auto& [name, s] : sites) s.db().exec("UPDATE customer SET khkey = NULL");
  restore(d, copy);
  newDocumentPrefix(d);
  const qint64 wu = addCustomer(d, "吴东门");
  const QString wuPhone = phoneOf(d, wu);
  ASSERT_EQ(db::valueText(d.db().scalar("SELECT number FROM customer WHERE id = ?", {wu})), "DL000001");
  sell(d, wu, 1);
  unpack(exportBranch(d, false));
  const admin::ImportResult r = admin::importBranchPackage(sites["总部"].db(), in, {});
  log << "总部 imports 东门: " + r.reply;
  ASSERT_EQ(r.advice.size(), 1u) << r.reply.toStdString();
  EXPECT_EQ(r.advice.front().kind, Kind::TwoPeopleOneCode) << r.reply.toStdString();
  EXPECT_EQ(r.advice.front().changedName, "吴东门");
  EXPECT_EQ(r.advice.front().keptCode, "DL000002");
  followTwoPeopleAdvice(d, r.advice.front());
  expectInvariants(2);
  expectEverywhere(eastPhone, "DL000001 东门客 200/20/1");
  expectEverywhere(wuPhone, "DL000002 吴东门 100/10/1");
}

// The head office's copy from before keys put back: 东门客 keyless there, keyed at 东门. 东门's package of
// all its documents carries her earlier sale, which the head office holds on its keyless 东门客: one
// person, who takes her key; her new sale goes onto her, and she is held once at every site.
TEST_F(CustomerKeyTest, AKeyTheHeadOfficeLostGoesBackToItsRowByHerDocuments) {
  chain(false);
  Site& d = sites["东门"];
  date = "2024-03-02";
  const qint64 east = addCustomer(d, "东门客");
  const QString phone = phoneOf(d, east);
  sell(d, east, 2);
  exchange();
  sites["总部"].db().exec("UPDATE customer SET khkey = NULL");
  sites["总部"].db().exec("UPDATE maincheck SET djkey = NULL");
  sell(d, east, 1);
  importAtHeadOffice(d, exportBranch(d, true));
  exportHeadOffice();
  for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  expectInvariants(2);
  expectEverywhere(phone, "DL000001 东门客 300/30/2");
  for (const char* site : {"总部", "西街"})
    EXPECT_EQ(db::valueText(sites[QString::fromUtf8(site)].db().scalar("SELECT khkey FROM customer WHERE lxphone = ?", {phone})),
              db::valueText(d.db().scalar("SELECT khkey FROM customer WHERE id = ?", {east})))
        << site;
}

}  // namespace

// --- An introducer is a person by her key ---

namespace {

// 西街's 乙 buys with 甲, 西街's too, as her introducer; the head office's own 总部客 holds at the head
// office the id 甲 holds at 西街. 甲's share is hers at the three sites, never 总部客's. A package of
// 西街's that lacks 甲 (changed outside the product) brings 乙's next sale with the share going to no
// one, and the reply names the sale.
TEST_F(CustomerKeyTest, AnIntroducersShareIsHersAtEverySite) {
  chain(false);
  Site& h = sites["总部"];
  Site& x = sites["西街"];
  date = "2024-03-02";
  const qint64 office = addCustomer(h, "总部客");
  const qint64 jia = addCustomer(x, "甲"), yi = addCustomer(x, "乙");
  ASSERT_EQ(jia, office);  // the id the sale names is 总部客's at the head office
  const QString officePhone = phoneOf(h, office), jiaPhone = phoneOf(x, jia), yiPhone = phoneOf(x, yi);
  sell(x, yi, 1, "零售单", jia);
  exchange();
  expectInvariants(1);
  expectEverywhere(jiaPhone, "XL000001 甲 0/5/0");
  expectEverywhere(yiPhone, "XL000002 乙 100/5/1");
  expectEverywhere(officePhone, "ZL000001 总部客 0/0/0");

  sell(x, yi, 2, "零售单", jia);
  const QString number = db::valueText(x.db().scalar("SELECT number FROM maincheck WHERE zy = ?", {QStringLiteral("S%1").arg(tags)}));
  ASSERT_FALSE(number.isEmpty());
  const QString package = exportBranch(x, false);
  {
    db::Connection forged(QDir(package).filePath("customer.db"));
    forged.exec("DELETE FROM customer WHERE lxphone = ?", {jiaPhone});
  }
  unpack(package);
  const admin::ImportResult r = admin::importBranchPackage(h.db(), in, {});
  EXPECT_TRUE(r.reply.contains("1 张单据已经导入，但本系统中找不到它们的介绍人，审核时介绍人的积分不给任何客户（" + number)) << r.reply.toStdString();
  postImported(h);
  EXPECT_EQ(person("总部", yiPhone), "XL000002 乙 300/15/2");
  EXPECT_EQ(person("总部", jiaPhone), "XL000001 甲 0/5/0");
  EXPECT_EQ(person("总部", officePhone), "ZL000001 总部客 0/0/0");
}

// 甲 introduced 乙's sale at 西街 and bought nothing herself; 客户清理 at 西街 removes her. The head
// office's package brings her back, and her share is counted again from the sale she introduced: 0/5/0
// at the three sites.
TEST_F(CustomerKeyTest, AnIntroducerRemovedByCustomerCleanUpComesBackWithHerShare) {
  chain(false);
  Site& x = sites["西街"];
  date = "2024-03-02";
  const qint64 jia = addCustomer(x, "甲"), yi = addCustomer(x, "乙");
  const QString jiaPhone = phoneOf(x, jia);
  sell(x, yi, 1, "零售单", jia);
  exchange();
  cleanUp(x, jia);
  exchange();
  expectInvariants(2);
  expectEverywhere(jiaPhone, "XL000001 甲 0/5/0");
}

}  // namespace

// --- The free code for two people ---

namespace {

// 东门 gives its new 吴东门 XL000001 by hand, the code the head office holds for 西街's 孙西街. The head
// office's reply asks 东门 to give 吴东门 the next code under 东门's own prefix, never one of 西街's
// (which 西街 would find above its counter and refuse the head office's whole package for); followed,
// each is held once at the three sites and 西街's counter never moves. An older package, which does not
// tell 东门's prefix, asks 东门 to choose one first.
TEST_F(CustomerKeyTest, TheFreeCodeForTwoPeopleIsUnderTheChangingSitesOwnPrefix) {
  chain(false);
  Site& d = sites["东门"];
  Site& x = sites["西街"];
  date = "2024-03-02";
  const qint64 sun = addCustomer(x, "孙西街");
  const QString sunPhone = phoneOf(x, sun);
  sell(x, sun, 1);
  importAtHeadOffice(x, exportBranch(x, false));
  const qint64 wu = addCustomer(d, "吴东门");
  const QString wuPhone = phoneOf(d, wu);
  addCustomer(d, "李东门");  // DL000002: the package's own code under 东门's prefix
  saveCustomer(d, wu, "XL000001", "吴东门");
  sell(d, wu, 2);
  const QString package = exportBranch(d, false);
  unpack(package);
  QFile::remove(QDir(in).filePath("systemset.db"));
  const admin::ImportResult older = admin::importBranchPackage(sites["总部"].db(), in, {});
  EXPECT_TRUE(older.reply.contains("把 吴东门 的编号 XL000001 改为 零售客户自动编号前缀下的下一个编号（分店先在“系统配置”→“自动编号配置”中为零售客户选一个"))
      << older.reply.toStdString();
  unpack(package);
  const admin::ImportResult r = admin::importBranchPackage(sites["总部"].db(), in, {});
  log << "总部 imports 东门: " + r.reply;
  ASSERT_EQ(r.advice.size(), 1u) << r.reply.toStdString();
  EXPECT_EQ(r.advice.front().kind, Kind::TwoPeopleOneCode);
  EXPECT_EQ(r.advice.front().keptCode, "DL000003") << r.reply.toStdString();
  followTwoPeopleAdvice(d, r.advice.front());
  expectInvariants(2);
  expectEverywhere(sunPhone, "XL000001 孙西街 100/10/1");
  expectEverywhere(wuPhone, "DL000003 吴东门 200/20/1");
  EXPECT_EQ(x.setting("零售客户自动编号当前号码"), "1");
}

}  // namespace

// --- A package's keys are checked at either side ---

namespace {

// Packages changed outside the product, at the head office (西街's package) and at 西街 (the head
// office's): a customer's key of 31 or 40 digits or not lower-case hex, one key on two customers, a
// new sale given the key of a 批发单 the importing site holds refuse the package whole, naming the
// rows, never merged or skipped with "true", asking no one to recode anyone; nothing changes.
TEST_F(CustomerKeyTest, KeysNotMadeHereOrGivenTwiceAreRefusedAtEitherSide) {
  chain(false);
  Site& h = sites["总部"];
  Site& x = sites["西街"];
  date = "2024-03-02";
  const qint64 sun = addCustomer(x, "孙西街");
  addCustomer(x, "钱西街");
  sell(x, sun, 1);
  sell(x, addCustomer(x, "眼镜批发行", "/批发客户"), 1, "批发单");
  const QString wholesaleKey = db::valueText(x.db().scalar("SELECT djkey FROM maincheck WHERE djtype = '批发单'"));
  exchange();
  sell(x, sun, 2);
  const QString branchSale = db::valueText(x.db().scalar("SELECT number FROM maincheck WHERE zy = ?", {QStringLiteral("S%1").arg(tags)}));
  const QString branchPackage = exportBranch(x, true);
  sell(h, addCustomer(h, "总部客"), 1);
  const QString officeSale = db::valueText(h.db().scalar("SELECT number FROM maincheck WHERE zy = ?", {QStringLiteral("S%1").arg(tags)}));
  exportHeadOffice();
  struct Case {
    const char* what;
    const char* forge;  // on the package's table
    const char* table;
    QString reply;      // a line the reply holds
    bool whole;         // the package refused whole
  };
  const QString first = "(SELECT min(rowid) FROM customer WHERE name = '孙西街')";
  const std::vector<Case> cases{
      {"31 digits", "UPDATE customer SET khkey = substr(khkey, 1, 31) WHERE rowid = ", "customer", "不是 32 位小写十六进制数字", true},
      {"40 digits", "UPDATE customer SET khkey = khkey || '0123abcd' WHERE rowid = ", "customer", "不是 32 位小写十六进制数字", true},
      {"not lower-case hex", "UPDATE customer SET khkey = upper(khkey) WHERE rowid = ", "customer", "不是 32 位小写十六进制数字", true},
      {"one key on two rows", "UPDATE customer SET khkey = (SELECT khkey FROM customer WHERE name = '钱西街') WHERE rowid = ", "customer",
       "钱西街：同一个标识", true},
      {"a 批发单's key on a new sale", "UPDATE maincheck SET djkey = ? WHERE number = ?", "maincheck", "本系统中有同一标识的另一张单据 XM", true},
  };
  for (const bool atHeadOffice : {true, false}) {
    Site& importer = atHeadOffice ? h : x;
    const QString sale = atHeadOffice ? branchSale : officeSale;
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (atHeadOffice ? " at the head office" : " at 西街"));
      unpack(atHeadOffice ? branchPackage : headOfficePackage);
      {
        db::Connection forged(QDir(in).filePath(QString::fromLatin1(k.table) + ".db"));
        if (QString::fromLatin1(k.table) == "maincheck") {
          forged.exec("DELETE FROM maincheck WHERE djkey = ?", {wholesaleKey});  // the package no longer holds it
          forged.exec(QString::fromUtf8(k.forge), {wholesaleKey, sale});
        }
        else
          forged.exec(QString::fromUtf8(k.forge) + first);
      }
      const auto count = [&](const char* table) { return importer.db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong(); };
      const qint64 customers = count("customer"), heads = count("maincheck");
      const admin::ImportResult r = atHeadOffice ? admin::importBranchPackage(importer.db(), in, {}) : admin::importHeadOfficePackage(importer.db(), in, {});
      EXPECT_TRUE(r.reply.contains(k.reply)) << r.reply.toStdString();
      EXPECT_NE(r.reply, "true");
      if (k.whole) {
        EXPECT_TRUE(r.reply.startsWith(admin::kForeignKeys)) << r.reply.toStdString();
        EXPECT_TRUE(r.reply.contains(k.table == std::string("customer") ? QString("孙西街") : sale)) << r.reply.toStdString();
        EXPECT_EQ(count("customer"), customers);
        EXPECT_EQ(count("maincheck"), heads);
      } else {
        EXPECT_TRUE(r.reply.contains(sale)) << r.reply.toStdString();
        EXPECT_EQ(importer.db().scalar("SELECT count(*) FROM maincheck WHERE number = ?", {sale}).toLongLong(), 0);
        EXPECT_EQ(importer.db().scalar("SELECT count(*) FROM maincheck WHERE djkey = ?", {wholesaleKey}).toLongLong(), 1);
      }
      EXPECT_TRUE(r.advice.empty()) << r.reply.toStdString();  // no site is asked to recode anyone
    }
  }
  // The packages as made go in whole.
  for (const char* b : {"东门", "西街"}) importAtBranch(sites[QString::fromUtf8(b)]);
  importAtHeadOffice(x, branchPackage);
  exchange();
  expectInvariants(2);
  // A sale renumbered at 西街 after it travelled is the same document under its key: held once at the
  // head office, the number there kept, and the reply names both numbers.
  const QString tag = db::valueText(x.db().scalar("SELECT zy FROM maincheck WHERE number = ?", {branchSale}));
  renumber(x, branchSale, "XM000009");
  unpack(exportBranch(x, true));
  const admin::ImportResult r = admin::importBranchPackage(h.db(), in, {});
  EXPECT_TRUE(r.reply.contains("本系统中已有，但编号不同")) << r.reply.toStdString();
  EXPECT_TRUE(r.reply.contains("XM000009") && r.reply.contains("本系统中的编号：" + branchSale)) << r.reply.toStdString();
  EXPECT_EQ(db::valueText(h.db().scalar("SELECT group_concat(number) FROM maincheck WHERE zy = ?", {tag})), branchSale);
}

}  // namespace

// --- A change of a customer stands where it was made and travels, stamped; no older package takes it back ---

namespace {

class ChangeStampTest : public CustomerKeyTest {
 protected:
  QString named(const QString& site, const QString& phone) { return valueAt(site, phone, "name"); }
};

// Three rounds in a day, the customer renamed in the second and the third, each round's package kept:
// 西街 imports the head office's packages 3, 1, 2 (东门 1, 2, 3), and the head office 西街's 3, 1, 2.
// After each import she has the latest name; at the end every figure agrees at the three sites.
TEST_F(ChangeStampTest, PackagesImportedThreeOneTwoEndAsInTheirOrder) {
  chain(false);
  Site& h = sites["总部"];
  Site& x = sites["西街"];
  const qint64 huang = addCustomer(h, "黄斌凤"), sun = addCustomer(x, "孙西街");
  const QString huangPhone = phoneOf(h, huang), sunPhone = phoneOf(x, sun);
  QStringList fromOffice, fromBranch;
  const QStringList names{"", "二", "三"};
  date = "2024-03-02";
  for (int round = 1; round <= 3; ++round) {
    if (round > 1) {
      saveCustomer(h, huang, "ZL000001", "黄斌凤" + names.at(round - 1));
      saveCustomer(x, sun, "XL000001", "孙西街" + names.at(round - 1));
    }
    sell(h, huang, round);
    sell(x, sun, round);
    exportHeadOffice();
    fromOffice << headOfficePackage;
    fromBranch << exportBranch(x, false);
  }
  for (const QString& package : fromOffice) {
    headOfficePackage = package;
    importAtBranch(sites["东门"]);
  }
  for (const int i : {2, 0, 1}) {
    headOfficePackage = fromOffice.at(i);
    importAtBranch(x);
    EXPECT_EQ(named("西街", huangPhone), "黄斌凤三") << "after the head office's package " << i + 1 << "\n" << log.join('\n').toStdString();
    importAtHeadOffice(x, fromBranch.at(i));
    EXPECT_EQ(named("总部", sunPhone), "孙西街三") << "after 西街's package " << i + 1 << "\n" << log.join('\n').toStdString();
  }
  exchange();
  expectInvariants(3);
  expectEverywhere(huangPhone, "ZL000001 黄斌凤三 600/60/3");
  expectEverywhere(sunPhone, "XL000001 孙西街三 600/60/3");
}

// A package of an earlier version carries no stamps: its customers' values are older than any stamped
// change. The head office renames 西街's 孙西街 after 西街 made the package that still names her so; that
// package, its khstamp column gone, leaves her new name at the head office, and the next round gives it
// to 西街.
TEST_F(ChangeStampTest, APackageOfAnEarlierVersionIsOlderThanAnyStampedChange) {
  chain(false);
  Site& h = sites["总部"];
  Site& x = sites["西街"];
  date = "2024-03-02";
  const qint64 sun = addCustomer(x, "孙西街");
  const QString phone = phoneOf(x, sun);
  sell(x, sun, 1);
  exchange();
  sell(x, sun, 1);
  const QString package = exportBranch(x, false);
  saveCustomer(h, h.db().scalar("SELECT id FROM customer WHERE lxphone = ?", {phone}).toLongLong(), "XL000001", "孙西街二");
  unpack(package);
  {
    db::Connection older(QDir(in).filePath("customer.db"));
    older.exec("ALTER TABLE customer DROP COLUMN khstamp");
  }
  EXPECT_EQ(admin::importBranchPackage(h.db(), in, {}).reply, "true");
  postImported(h);
  EXPECT_EQ(named("总部", phone), "孙西街二");
  exchange();
  expectInvariants(2);
  expectEverywhere(phone, "XL000001 孙西街二 200/20/2");
}

// In one round 西街 renames its 孙西街, and then the head office renames her too; 东门 renames the head
// office's 黄斌凤. Each change travels: the later of the two on 孙西街 and 东门's on 黄斌凤 stand at the
// three sites, every reply "true", every figure alike.
TEST_F(ChangeStampTest, ARenameAtEachSideStandsByItsTime) {
  chain(false);
  Site& h = sites["总部"];
  Site& x = sites["西街"];
  Site& d = sites["东门"];
  date = "2024-03-02";
  const qint64 huang = addCustomer(h, "黄斌凤"), sun = addCustomer(x, "孙西街");
  const QString huangPhone = phoneOf(h, huang), sunPhone = phoneOf(x, sun);
  sell(h, huang, 1);
  sell(x, sun, 2);
  exchange();
  date = "2024-03-03";
  saveCustomer(x, sun, "XL000001", "孙西街甲");
  const qint64 sunHere = h.db().scalar("SELECT id FROM customer WHERE lxphone = ?", {sunPhone}).toLongLong();
  saveCustomer(h, sunHere, "XL000001", "孙西街乙");
  saveCustomer(d, d.db().scalar("SELECT id FROM customer WHERE lxphone = ?", {huangPhone}).toLongLong(), "ZL000001", "黄斌凤二");
  sell(x, sun, 1);
  exchange();
  expectInvariants(2);
  expectEverywhere(sunPhone, "XL000001 孙西街乙 300/30/2");
  expectEverywhere(huangPhone, "ZL000001 黄斌凤二 100/10/1");
}

}  // namespace

namespace {

// Every site has the same member levels (一级会员 from 30 points). 西街's second sale lifts 甲 to
// 一级会员 there; the head office renames her and sends its package before it has taken that sale in,
// so her row there, newer, still has no level. 西街 takes the new name and keeps the level its own
// posting gave; after the round the head office's posting of the sale gives her the same: 甲二
// 300/30/2 一级会员 at the three sites. (Before, 西街 took the head office's empty level with her name
// and kept it, 30 points and no level, against 一级会员 at the head office.)
class MemberLevelTest : public CustomerKeyTest {
 protected:
  QString level(const QString& site, const QString& phone) { return valueAt(site, phone, "hyjb"); }
};

TEST_F(MemberLevelTest, ALevelIsWhatEachSitesPostingGivesNotWhatAChangedRowBrings) {
  chain(false);
  Site& h = sites["总部"];
  Site& x = sites["西街"];
  date = "2024-03-02";
  const qint64 jia = addCustomer(x, "甲");
  const QString phone = phoneOf(x, jia);
  sell(x, jia, 2);
  exchange();
  ASSERT_EQ(level("总部", phone), "");
  date = "2024-03-03";
  sell(x, jia, 1);
  ASSERT_EQ(level("西街", phone), "一级会员");
  saveCustomer(h, h.db().scalar("SELECT id FROM customer WHERE lxphone = ?", {phone}).toLongLong(), "XL000001", "甲二");
  exportHeadOffice();
  importAtBranch(x);
  EXPECT_EQ(person("西街", phone), "XL000001 甲二 300/30/2");
  EXPECT_EQ(level("西街", phone), "一级会员");
  exchange();
  expectInvariants(2);
  expectEverywhere(phone, "XL000001 甲二 300/30/2");
  for (const char* site : {"总部", "东门", "西街"}) EXPECT_EQ(level(QString::fromUtf8(site), phone), "一级会员") << site;
}

}  // namespace
