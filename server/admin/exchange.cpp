#include "exchange.h"

#include "closing.h"
#include "package.h"

#include "common/diskfull.h"
#include "common/exchange.h"
#include "common/exportdrafts.h"
#include "common/replies.h"
#include "common/rights.h"
#include "common/settings.h"
#include "common/strings.h"
#include "common/textformats.h"
#include "platform/db/diskfull.h"
#include "platform/transport/errors.h"
#include "server/registry/registry.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace admin {

namespace {

using package::Selection;
using registry::CallContext;

const QString kHeadOfficeRight = QStringLiteral("导出数据给分店");
const QString kBranchRight = QStringLiteral("导出数据给总部");

// Above this many ids the whole table travels instead of a list in the statement.
constexpr qsizetype kMaxListedIds = 1000;

// A failure of the export's own writing: its cause for the log and, for a full disk or a set another
// writer held past the busy timeout, the text answered in place of "false", which the export windows
// show as it is.
void noteExportFailure(ExportOutcome& out, const std::exception& e, const QString& where = {}) {
  const bool full = db::isDiskFull(e), held = isBusy(e);
  out.failure = where + (full ? common::reply::kDiskFull : held ? registry::busyCause() : QString::fromUtf8(e.what()));
  if (full) out.refusal = common::reply::kDiskFull;
  if (held) out.refusal = common::reply::kBusy;
}

// A last-id row and the id counter it records.
struct LastId {
  const char* name;
  const char* counter;
};
const LastId kCustomers{"最后一个客商的标识", "customer"};
const LastId kRecords{"最后一个客户病历的标识", "customerbl"};
const LastId kGoods{"最后一个商品的标识", "goods"};
const LastId kStockRows{"最后一个库存商品的标识", "storegoods"};
const LastId kStaff{"最后一个职员的标识", "employee"};
const LastId kSubjects{"最后一个科目的标识", "subject"};
const LastId kDocuments{"最后一张业务单据的标识", "maincheck"};

// The window's choices: on only when exactly "true".
class Choices {
 public:
  explicit Choices(const QString& text) : items_(text) {}
  bool on(const char* name) const { return items_.value(QLatin1String(name)) == common::reply::kTrue; }
  QString text(const char* name) const { return items_.value(QLatin1String(name)); }

 private:
  common::NameValueText items_;
};

// The export's own reading of the account set: every selection and counter from one snapshot.
class Export {
 public:
  // The set removes what an export or backup cut earlier left in the folder, and logs it.
  Export(db::Connection& c, QString folder, QString group, const QString& method)
      : c_(c), folder_(std::move(folder)), group_(std::move(group)), set_(c, folder_, files::operation::kExport) {
    files::logRemoved(set_.removed(), method);
  }

  // Creates the missing last-id rows with "0" in one transaction; false when that failed (noteExportFailure).
  bool createLastIds(const std::vector<LastId>& names, ExportOutcome& out) {
    try {
      db::Transaction t(c_);
      for (const LastId& id : names)
        if (!common::Setting(c_, group_, QString::fromUtf8(id.name))) common::WriteSetting(c_, group_, QString::fromUtf8(id.name), "0");
      t.commit();
      return true;
    } catch (const std::exception& e) {
      noteExportFailure(out, e, QStringLiteral("the last-id rows: "));
      return false;
    }
  }

  // The stored value of a last-id row as a number ("0" for one that is not a number).
  QVariant since(const LastId& id) {
    const QString v = common::SettingOr(c_, group_, QString::fromUtf8(id.name), QStringLiteral("0")).trimmed();
    bool ok = false;
    const qint64 whole = v.toLongLong(&ok);
    if (ok) return whole;
    const double real = v.toDouble(&ok);
    return ok ? QVariant(real) : QVariant(qint64(0));
  }

  // The counter a last-id row would advance to, read now with the row's own value; kept only when the
  // counter row exists.
  void mark(const LastId& id) {
    try {
      if (const auto v = common::CounterValue(c_, QString::fromUtf8(id.counter))) {
        const std::optional<qint64> stored = common::StoredMark(c_, group_, QString::fromUtf8(id.name));
        marks_.push_back({QString::fromUtf8(id.name), QString::fromUtf8(id.counter), *v, stored});
        if (&id == &kDocuments)
          for (const db::Row& r : c_.query(QStringLiteral("SELECT id, number, name FROM customer WHERE id IN (SELECT customerid FROM maincheck "
                                                          "WHERE id >= ? AND id <= ? AND coalesce(ifrollback, '') <> 'true')"),
                                           {stored.value_or(0), *v}))
            marks_.back().customers.push_back({r.integer("id"), r.text("number"), r.text("name").trimmed()});
      }
    } catch (const common::CounterError&) {
      // A counter that is not a number advances nothing.
    }
  }

  void write(const Selection& s) { set_.write(s); }
  // Every table written takes its name, together.
  void publish() { set_.publish(); }

  static Selection all(const QString& table) { return {table}; }
  Selection addedSince(const QString& table, const LastId& id, const QString& orderBy = {}) {
    return {table, QStringLiteral("id >= ?"), {since(id)}, orderBy};
  }
  static Selection between(const QString& table, const char* column, const QString& from, const QString& to,
                           const QString& orderBy = {}) {
    return {table, QStringLiteral("%1 >= ? AND %1 <= ?").arg(QLatin1String(column)), {from, to}, orderBy};
  }
  static Selection listed(const QString& table, const char* column, const QVariantList& ids) {
    QStringList marks;
    for (qsizetype i = 0; i < ids.size(); ++i) marks << QStringLiteral("?");
    return {table, QStringLiteral("%1 IN (%2)").arg(QLatin1String(column), marks.join(',')), ids};
  }

  // Customers that go with the records written: the records' customers, or all of them above the
  // limit, merged into customer.db.
  void recordCustomers(const Selection& records) {
    QVariantList ids;
    QString last;
    for (const db::Row& r : c_.query(QStringLiteral("SELECT customerid FROM customerbl%1 ORDER BY customerid")
                                         .arg(records.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + records.where),
                                     records.params)) {
      const QString id = r.text("customerid");
      if (id.isEmpty() || (!ids.isEmpty() && id == last)) continue;
      ids << r.value("customerid");
      last = id;
    }
    if (ids.size() > kMaxListedIds)
      set_.mergeCustomers(all("customer"));
    else if (!ids.isEmpty())
      set_.mergeCustomers(listed("customer", "id", ids));
  }

  // Document heads with their lines and customers.
  void documents(const Selection& heads) {
    write(heads);
    QVariantList headIds, customerIds;
    // A document's introducer travels with its customers: the import finds her by her key.
    for (const db::Row& r : c_.query(QStringLiteral("SELECT id, customerid, jsrid FROM maincheck%1%2")
                                         .arg(heads.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + heads.where,
                                              heads.orderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + heads.orderBy),
                                     heads.params)) {
      headIds << r.value("id");
      if (!r.text("customerid").isEmpty()) customerIds << r.value("customerid");
      if (!r.text("jsrid").isEmpty() && r.text("jsrid") != QLatin1String("0")) customerIds << r.value("jsrid");
    }
    const bool whole = headIds.size() > kMaxListedIds;
    write(whole ? all("detailcheck") : headIds.isEmpty() ? Selection{"detailcheck", "0"} : listed("detailcheck", "checkid", headIds));
    if (whole)
      set_.mergeCustomers(all("customer"));
    else if (!customerIds.isEmpty())
      set_.mergeCustomers(listed("customer", "id", customerIds));
  }

  // Customer records: all of them (with every customer, when there is one), the ones added since the
  // last export, or those examined in a period.
  void records(const Choices& in, const char* allItem, const char* newItem, const char* periodItem, const char* from,
               const char* to) {
    if (in.on(allItem)) {
      write(all("customerbl"));
      if (c_.scalar("SELECT EXISTS (SELECT 1 FROM customer)").toLongLong() != 0) write(all("customer"));
    } else if (in.on(newItem)) {
      const Selection s = addedSince("customerbl", kRecords, "customerid");
      write(s);
      recordCustomers(s);
    } else if (in.on(periodItem)) {
      const Selection s = between("customerbl", "jcrq", in.text(from), in.text(to), "customerid");
      write(s);
      recordCustomers(s);
    }
  }

  // The documents: added since the last export, all of them, or those of a period.
  void documentChoice(const Choices& in, const char* newItem, const char* allItem, const char* periodItem, const char* from,
                      const char* to) {
    if (in.on(newItem)) {
      documents(addedSince("maincheck", kDocuments));
    } else if (in.on(allItem)) {
      write(all("maincheck"));
      write(all("detailcheck"));
      write(all("customer"));
    } else if (in.on(periodItem)) {
      documents(between("maincheck", "rq", in.text(from), in.text(to)));
    }
  }

  std::vector<registry::ExportMarks::Row> takeMarks() { return std::move(marks_); }

 private:
  db::Connection& c_;
  QString folder_;
  QString group_;
  package::TableSet set_;
  std::vector<registry::ExportMarks::Row> marks_;
};

// systemset.db of a package: the day the site's year began (common::YearStart), by which the importing
// site tells the documents of a year it closed, and these 自动编号配置 rows; nothing else of systemset.
Selection settingRows(const QStringList& autoNumberRows) {
  Selection s{QStringLiteral("systemset"), QStringLiteral("(mkey = ? AND name = ?)"),
              {QString::fromUtf8(common::kYearStartGroup), QString::fromUtf8(common::kYearStartName)}};
  if (autoNumberRows.isEmpty()) return s;
  s.where += QStringLiteral(" OR (mkey = ? AND name IN (%1))").arg(QStringList(autoNumberRows.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
  s.params << QString::fromUtf8(common::kAutoNumberGroup);
  for (const QString& name : autoNumberRows) s.params << name;
  return s;
}

// Runs the writing part of an export in one read transaction; false on any failure (noteExportFailure).
// The tables take their names together at the end (package::TableSet): a failure leaves none of them.
template <typename F>
bool inOneSnapshot(db::Connection& c, ExportOutcome& out, F&& write) {
  try {
    db::Transaction read(c, db::Transaction::Kind::Deferred);
    write();
    read.commit();
    return true;
  } catch (const std::exception& e) {
    noteExportFailure(out, e);
    return false;
  }
}

}  // namespace

ExportOutcome dcalldata(db::Connection& c, const QString& folder, const QString& pstring) {
  const Choices in(pstring);
  Export e(c, folder, kHeadOfficeExportGroup, QStringLiteral("dcalldata"));
  ExportOutcome out;
  if (!e.createLastIds({kCustomers, kRecords, kGoods, kStockRows, kStaff, kSubjects, kDocuments}, out)) return out;
  const bool written = inOneSnapshot(c, out, [&] {
    if (in.on("CheckBox1")) {
      if (in.on("RadioButton1")) {
        e.write(Export::all("customer"));
        e.mark(kCustomers);
      } else if (in.on("RadioButton2")) {
        e.write(e.addedSince("customer", kCustomers));
        e.mark(kCustomers);
      }
    }
    if (in.on("CheckBox2")) {
      e.write(Export::all("store"));
      if (in.on("RadioButton3")) {
        e.write(Export::all("goods"));
        e.write(Export::all("storegoods"));
      } else if (in.on("RadioButton4")) {
        e.write(e.addedSince("goods", kGoods));
        e.write(e.addedSince("storegoods", kStockRows));
      }
      if (in.on("RadioButton3") || in.on("RadioButton4")) {
        e.mark(kGoods);
        e.mark(kStockRows);
      }
    }
    if (in.on("CheckBox3")) {
      if (in.on("RadioButton5")) {
        e.write(Export::all("employee"));
        e.mark(kStaff);
      } else if (in.on("RadioButton6")) {
        e.write(e.addedSince("employee", kStaff));
        e.mark(kStaff);
      }
    }
    if (in.on("CheckBox4")) {
      if (in.on("RadioButton7")) {
        e.write(Export::all("subject"));
        e.mark(kSubjects);
      } else if (in.on("RadioButton8")) {
        e.write(e.addedSince("subject", kSubjects));
        e.mark(kSubjects);
      }
    }
    // Password hashes travel as stored: a branch must log its users in.
    if (in.on("CheckBox5")) {
      e.write(Export::all("userinfo"));
      e.write(Export::all("userright"));
    }
    if (in.on("CheckBox6")) {
      e.records(in, "RadioButton12", "RadioButton13", "RadioButton14", "edit3", "edit4");
      if (in.on("RadioButton12") || in.on("RadioButton13")) e.mark(kRecords);
    }
    e.documentChoice(in, "RadioButton9", "RadioButton10", "RadioButton11", "edit1", "edit2");
    if (in.on("RadioButton9") || in.on("RadioButton10")) e.mark(kDocuments);
    e.write(Export::all("t_blob"));
    // Only once the head office has closed a year: without it the package is as it always was.
    if (common::YearStart(c)) e.write(settingRows({}));
    e.publish();
  });
  if (!written) return out;
  return {true, e.takeMarks(), {}};
}

namespace {

std::function<void(const QString&)>& exportHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

common::ExportDrafts draftsWaiting(db::Connection& c) {
  return common::ReadExportDrafts([&c](const QString& sql, const QVariantList& params) {
    std::vector<QStringList> rows;
    for (const db::Row& r : c.query(sql, params)) {
      QStringList row;
      for (const QVariant& v : r.values()) row << db::valueText(v);
      rows.push_back(row);
    }
    return rows;
  });
}

}  // namespace

void setExportPoint(std::function<void(const QString& point)> hook) { exportHook() = std::move(hook); }

ExportOutcome fdtozb(db::Connection& c, const QString& folder, const QString& pstring) {
  // Asked first, so that a refusal removes and creates nothing; asked again in the export's snapshot,
  // which decides what is packed and where the marks move, so that a draft stored in between is
  // refused too.
  const common::ExportDrafts drafts = draftsWaiting(c);
  if (drafts.waiting) return {false, {}, QStringLiteral("drafts wait for posting"), drafts.shown};
  const Choices in(pstring);
  Export e(c, folder, kBranchExportGroup, QStringLiteral("fdtozb"));
  ExportOutcome out;
  if (!e.createLastIds({kCustomers, kRecords, kDocuments}, out)) return out;
  if (exportHook()) exportHook()(QStringLiteral("snapshot"));
  common::ExportDrafts late;
  const bool written = inOneSnapshot(c, out, [&] {
    late = draftsWaiting(c);
    if (late.waiting) return;
    if (in.on("CheckBox1")) {
      if (in.on("RadioButton4")) {
        e.write(Export::all("customer"));
        e.mark(kCustomers);
      } else if (in.on("RadioButton5")) {
        e.write(e.addedSince("customer", kCustomers));
        e.mark(kCustomers);
      }
    }
    if (in.on("CheckBox6")) {
      e.records(in, "RadioButton12", "RadioButton13", "RadioButton14", "edit4", "edit5");
      if (in.on("RadioButton12") || in.on("RadioButton13")) e.mark(kRecords);
    }
    e.documentChoice(in, "RadioButton1", "RadioButton2", "RadioButton3", "edit1", "edit2");
    if (in.on("RadioButton1") || in.on("RadioButton2")) e.mark(kDocuments);
    // The branch's partner and document prefixes, so that the head office names one code for a
    // customer both hold under two: its 自动编号配置 prefix rows, and the day its year began.
    e.write(settingRows({QStringLiteral("零售客户自动编号前缀"), QStringLiteral("批发客户自动编号前缀"), QStringLiteral("供货商自动编号前缀"),
                         QStringLiteral("单据自动编号前缀")}));
    e.publish();
  });
  if (late.waiting) return {false, {}, QStringLiteral("drafts wait for posting"), late.shown};
  if (!written) return out;
  return {true, e.takeMarks(), {}};
}

bool dckqdata(db::Connection& c, const QString& folder, const QString& pstring, QString* why) {
  ExportOutcome out;
  const QStringList items = common::SplitString(pstring, common::kPipeSeparator);
  package::TableSet set(c, folder, files::operation::kExport);
  files::logRemoved(set.removed(), QStringLiteral("dckqdata"));
  const bool done = items.size() >= 3 && inOneSnapshot(c, out, [&] {
    set.write(Export::between("timebook", "rq", items.at(1), items.at(2)));
    set.publish();
  });
  if (items.size() < 3) out.failure = QStringLiteral("fewer than three items");
  if (why) *why = out.failure;
  return done;
}

namespace {

using registry::needs;
using ExportFunction = ExportOutcome (*)(db::Connection&, const QString&, const QString&);

// An export under the lease; what it read of the counters waits there for exportdone. A new export
// forgets what the last one kept, whatever it answers.
QString runExport(CallContext& g, const QString& method, ExportFunction run, const QString& right, const QString& group,
                  const QString& pstring) {
  db::Connection& c = g.requireDatabase();
  QString why = registry::exchangeBusyMessage();
  const std::optional<QString> reply = g.underExchangeLease([&] {
    g.keepExportMarks(std::nullopt);
    ExportOutcome out = run(c, g.exchangeFolder(common::kOutgoingFolder), pstring);
    if (out.written) g.keepExportMarks(registry::ExportMarks{right, g.DatabaseFile, group, std::move(out.marks)});
    why = out.failure;
    return out.refusal.isEmpty() ? common::reply::Status(out.written) : out.refusal;
  });
  if (reply != common::reply::kTrue) registry::logFailure(method, QString(common::kOutgoingFolder), why);
  return reply.value_or(common::reply::kFalse);
}

// Sets the last-id rows an export kept, once its package is packed: a row only when it and its
// counter row exist. Nothing is kept after a failed export, a second call or the end of the lease.
// A customer recoded or renamed meanwhile travelled under her old code: a row set back since the
// export read it (her latest document must travel again) keeps the lower value.
QCborMap exportdone(CallContext& g, const QCborMap&) {
  qint64 updated = 0;
  if (const std::optional<registry::ExportMarks> marks = g.takeExportMarks()) {
    if (!g.HasRight(marks->right)) throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
    if (marks->databaseFile == g.DatabaseFile) {
      db::Connection& c = g.requireDatabase();
      db::Transaction t(c);
      for (const registry::ExportMarks::Row& row : marks->rows) {
        if (!c.queryOne("SELECT 1 FROM systemset WHERE mkey = ? AND name = ?", {QString::fromUtf8(common::kCounterGroup), row.counter}))
          continue;
        qint64 value = row.value;
        const std::optional<qint64> now = common::StoredMark(c, marks->group, row.name);
        if (now && row.stored && *now < *row.stored) value = std::min(value, *now);
        // A customer recoded or renamed meanwhile whose sales all travel in this package (none at or
        // below the mark to set back): her latest one travels again with her new code.
        if (!row.customers.empty()) {
          QHash<qint64, std::pair<QString, QString>> current;
          for (const db::Row& r : c.query("SELECT id, number, name FROM customer"))
            current.insert(r.integer("id"), {r.text("number"), r.text("name").trimmed()});
          for (const registry::ExportMarks::Row::Customer& sent : row.customers) {
            const auto it = current.constFind(sent.id);
            if (it == current.constEnd() || (it->first == sent.number && it->second == sent.name)) continue;
            if (const std::optional<qint64> latest = common::LatestDocumentOf(c, sent.id, row.value)) value = std::min(value, *latest);
          }
        }
        updated += c.exec("UPDATE systemset SET f_value = ? WHERE mkey = ? AND name = ?",
                          {QString::number(value), marks->group, row.name});
      }
      t.commit();
    }
  }
  QCborMap reply;
  reply.insert(QStringLiteral("updated"), updated);
  return reply;
}

}  // namespace

void registerExchange() {
  registry::registerMethod(QStringLiteral("dcalldata"), [](CallContext& g, const QStringList& a) {
    return std::optional(runExport(g, QStringLiteral("dcalldata"), &dcalldata, kHeadOfficeRight, kHeadOfficeExportGroup, a.value(0)));
  }, needs(kHeadOfficeRight));
  registry::registerMethod(QStringLiteral("fdtozb"), [](CallContext& g, const QStringList& a) {
    return std::optional(runExport(g, QStringLiteral("fdtozb"), &fdtozb, kBranchRight, kBranchExportGroup, a.value(0)));
  }, needs(kBranchRight));
  // No window calls it and no right of the catalogue names it: the super user alone.
  registry::registerMethod(QStringLiteral("dckqdata"), [](CallContext& g, const QStringList& a) {
    if (g.UserName != common::kSuperUser)
      throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
    db::Connection& c = g.requireDatabase();
    QString why = registry::exchangeBusyMessage();
    const std::optional<QString> reply = g.underExchangeLease(
        [&] { return common::reply::Status(dckqdata(c, g.exchangeFolder(common::kOutgoingFolder), a.value(0), &why)); });
    if (reply != common::reply::kTrue) registry::logFailure(QStringLiteral("dckqdata"), QStringLiteral("timebook.db"), why);
    return std::optional(reply.value_or(common::reply::kFalse));
  });
  registry::registerOp(QStringLiteral("exportdone"), exportdone);
}

}  // namespace admin
