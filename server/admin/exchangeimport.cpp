#include "exchangeimport.h"

#include "exchangecustomers.h"
#include "importreport.h"
#include "package.h"
#include "samedocument.h"

#include "common/autonumbers.h"
#include "common/customerfigures.h"
#include "common/exchange.h"
#include "common/movementsums.h"
#include "common/replies.h"
#include "common/rights.h"
#include "common/rowkey.h"
#include "common/settings.h"
#include "common/sweeprecords.h"
#include "server/registry/registry.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace admin {

namespace {

using package::RowValues;
using namespace imports;

// Raises a table's counter to at least the largest id written, so that the next own row takes a
// fresh id. Inside the caller's transaction.
void raiseCounter(db::Connection& c, const QString& table, qint64 largest) {
  std::optional<qint64> now = common::CounterValue(c, table);
  if (!now) now = common::NextId(c, table);
  if (*now < largest) common::SetCounter(c, table, largest);
}

// Replaces the local category tree of that name by the package's; a branch without the row keeps
// none, a package without it leaves the local tree.
void replaceTree(db::Connection& c, const Source& blobs, const QString& name) {
  requireColumn(blobs, QStringLiteral("f_name"));
  requireColumn(blobs, QStringLiteral("f_value"));
  if (!c.queryOne(QStringLiteral("SELECT 1 FROM t_blob WHERE f_name = ?"), {name})) return;
  for (const db::Row& r : blobs.rows)
    if (r.text(QStringLiteral("f_name")) == name) {
      c.exec(QStringLiteral("UPDATE t_blob SET f_value = ? WHERE f_name = ?"), {r.value(QStringLiteral("f_value")), name});
      return;
    }
}

// Rows that keep the package's ids: each replaces the local row of its id or is appended with it
// (counted in added). Answers the largest id written.
qint64 keepIds(db::Connection& c, const Source& s, int& added, const char* point = nullptr) {
  requireColumn(s, QStringLiteral("id"));
  const QString table = s.table->name();
  qint64 largest = 0;
  for (const db::Row& r : s.rows) {
    const qint64 id = keptId(r);
    if (c.queryOne(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(table), {id}))
      package::updateRow(c, table, id, package::PackageRowCopy(r, {QStringLiteral("id")}));
    else {
      package::insertRow(c, table, package::PackageRowCopy(r));
      ++added;
    }
    largest = std::max(largest, id);
    if (point) fault(point);
  }
  return largest;
}
// Medical records by customer and examination date, for customers the importing side has.
void records(db::Connection& c, const Source& s, CustomerMap& customers, Report& report) {
  QSet<QPair<qint64, QString>> known;
  for (const db::Row& r : c.query(QStringLiteral("SELECT customerid, jcrq FROM customerbl")))
    known.insert({r.integer(QStringLiteral("customerid")), r.text(QStringLiteral("jcrq"))});
  for (const db::Row& r : s.rows) {
    const QString number = r.text(QStringLiteral("number")), jcrq = r.text(QStringLiteral("jcrq"));
    const LocalCustomers::Match customer =
        customers.find(r.value(QStringLiteral("customerid")), number, s.has(QStringLiteral("name")) ? r.text(QStringLiteral("name")) : QString());
    if (!customer.customer) {
      report.recordsWithoutCustomer << QString(number + QLatin1Char(' ') + jcrq).trimmed();
      if (!customer.doubled.isEmpty()) report.doubled(customer.doubled);
      continue;
    }
    const QPair<qint64, QString> key{customer.customer->id, jcrq};
    if (known.contains(key)) continue;
    db::Transaction t(c);
    RowValues v = package::PackageRowCopy(r, {QStringLiteral("id")});
    package::setValue(v, QStringLiteral("id"), common::NextId(c, QStringLiteral("customerbl")));
    package::setValue(v, QStringLiteral("customerid"), customer.customer->id);
    package::setValue(v, QStringLiteral("number"), number);
    package::setValue(v, QStringLiteral("name"), customer.customer->name);
    package::insertRow(c, QStringLiteral("customerbl"), v);
    t.commit();
    known.insert(key);
    ++report.added;
  }
}

using KeyRows = std::vector<std::pair<QString, qint64>>;

// Documents by number, reversed heads and known numbers passed over; unposted unless orders.
// notReadable: the reply when a head names a customer and customer.db cannot be read, or its lines
// cannot be read.
class DocumentImport {
  // A local document holding a number: its id, its head's fingerprint, its customer's id (0: none),
  // whether it is reversed, its date and its key (empty: written before documents had keys).
  struct Holder {
    qint64 id{};
    QString head{};
    qint64 customer{};
    bool reversed = false;
    QString date{};
    QString key{};
    QString number{};
    qint64 introducer{};  // 0: none
  };

 public:
  DocumentImport(db::Connection& c, package::Package& pkg, const Source& heads, CustomerMap& customers,
                 const QSet<QString>& memos, const QString& notReadable, bool useColumn, Report& report)
      : c_(c), pkg_(pkg), heads_(heads), customers_(customers), memos_(memos), notReadable_(notReadable),
        report_(report), headInserter_(c, QStringLiteral("maincheck")), lineInserter_(c, QStringLiteral("detailcheck")) {
    requireColumn(heads, QStringLiteral("id"));
    same_ = samedocument::HeadColumns([&heads](const QString& column) { return heads.has(column); });
    for (const char* column : {"djtype", "number", "rq", "cjmoney"})
      if (heads.has(QLatin1String(column))) shown_ << QLatin1String(column);
    hasCustomer_ = heads.has(QStringLiteral("customerid"));
    // A package of a site from before document keys has no such column: its heads are keyless.
    keyed_ = heads.has(QStringLiteral("djkey"));
    localKeys_ = c.queryOne(QStringLiteral("SELECT 1 FROM pragma_table_info('maincheck') WHERE name = 'djkey'")).has_value();
    yearStart_ = common::YearStart(c).value_or(QString());
    readHeldNumbers();
    if (useColumn) findUseColumn();
  }

  // The customer (0: none) of the document here that an unreversed package head is the same as, or
  // its introducer; nothing when none is: the evidence that a package customer is a local one under
  // another code, or one removed here coming back.
  std::optional<qint64> sameHolderCustomer(qint64 rowid, bool introducer) {
    const std::vector<db::Row> one = heads_.table->rowsAt(heads_.columns, {rowid});
    if (one.empty() || one.front().text(QStringLiteral("ifrollback")) == QLatin1String("true")) return std::nullopt;
    const QString key = keyOf(one.front());
    if (const auto byKey = keys_.constFind(key); !key.isEmpty() && byKey != keys_.constEnd())
      return byKey->reversed ? std::nullopt : std::optional<qint64>(introducer ? byKey->introducer : byKey->customer);
    const auto held = numbers_.constFind(slot(one.front().text(QStringLiteral("number")), one.front().text(QStringLiteral("djtype"))));
    if (held == numbers_.constEnd()) return std::nullopt;
    const Holder* same = sameDocument(*held, one.front());
    if (!same || same->reversed) return std::nullopt;
    return introducer ? same->introducer : same->customer;
  }

  // Heads are read one at a time, in the file's order: a package may hold many. Their numbers and
  // reversal flags, read first, pass over most heads of a package imported before.
  void run() {
    const KeyRows order = heads_.table->keys(QStringLiteral("id"));
    const KeyRows headNumbers = keysOf("number"), reversed = keysOf("ifrollback"), descriptions = keysOf("description");
    const KeyRows headKeys = keyed_ ? keysOf("djkey") : KeyRows{}, types = keysOf("djtype");
    const KeyRows dates = yearStart_.isEmpty() ? KeyRows{} : keysOf("rq");
    // A sweep record belongs to its reversed document here as its red copy does (common::IsSweepRecord,
    // a reversed head of its number and type in the package), so a clerk's remark of that text stays a document.
    const QSet<QString> reversedHeads = reversedNumbersAndTypes(order, headNumbers, reversed);
    for (size_t i = 0; i < order.size(); ++i) {
      if (i < reversed.size() && reversed[i].first == QLatin1String("true")) continue;
      // A document of a year this site closed is in its opening values, or never was here: it never
      // comes back, whatever the package's site has closed.
      if (i < dates.size() && dates[i].first.trimmed() < yearStart_) {
        ++report_.closedYearDocuments;
        continue;
      }
      if (i < descriptions.size() && common::IsSweepRecordDescription(descriptions[i].first) && sweepRecord(order[i].second, reversedHeads))
        continue;
      // A key held here is this document, whatever number either site gives it now, when what it is
      // agrees; a key on a different document here is no key this site gave, and is refused.
      if (const QString key = i < headKeys.size() ? headKeys[i].first.trimmed() : QString(); !key.isEmpty() && keys_.contains(key)) {
        checkHeldKey(keys_.value(key), order[i].second);
        continue;
      }
      const QString listedNumber = i < headNumbers.size() ? headNumbers[i].first : QString();
      const QString listedSlot = slot(listedNumber, i < types.size() ? types[i].first : QString());
      if (numbers_.contains(listedSlot)) {
        reportIfTaken(listedSlot, listedNumber, order[i].second);
        continue;
      }
      importHead(order[i].second);
    }
    if (!report_.held.empty()) {
      QStringList numbers;
      for (auto n = numbers_.cbegin(); n != numbers_.cend(); ++n)
        if (!n.key().contains(kTemplateSlot)) numbers << n.key();
      for (const auto& [number, rowid] : headNumbers) numbers << number;
      report_.nameNewNumbers(numbers);
    }
  }

 private:
  // A head is the same document as a holder when what it is agrees (samedocument.h).
  QString fingerprint(const db::Row& r) const { return samedocument::HeadKey(r, same_); }
  // Where a number is held: a template keeps the number of the document it was made from, so its
  // number is compared only with templates' (and holds no other template back).
  static constexpr QChar kTemplateSlot{0x1f};
  static QString slot(const QString& number, const QString& type) {
    return type.endsWith(QStringLiteral("模板")) ? number + kTemplateSlot : number;
  }
  // A package head's key; empty for a keyless one.
  QString keyOf(const db::Row& r) const { return keyed_ ? r.text(QStringLiteral("djkey")).trimmed() : QString(); }

  void readHeldNumbers() {
    const QString sameColumns = same_.isEmpty() ? QString() : QLatin1String(", ") + same_.join(QLatin1String(", "));
    const QString key = localKeys_ ? QStringLiteral("coalesce(djkey, '')") : QStringLiteral("''");
    const QString sql =
        QStringLiteral("SELECT id, number, djtype AS held_type, customerid, jsrid AS held_introducer, ifrollback, rq AS held_date, %1 AS held_key%2 "
                       "FROM maincheck");
    for (const db::Row& r : c_.query(sql.arg(key, sameColumns))) {
      const QVariant customer = r.value(QStringLiteral("customerid"));
      hold(slot(r.text(QStringLiteral("number")), r.text(QStringLiteral("held_type"))),
           {r.integer(QStringLiteral("id")), fingerprint(r), namesRow(customer) ? customer.toLongLong() : 0,
            r.text(QStringLiteral("ifrollback")) == QLatin1String("true"), r.text(QStringLiteral("held_date")).trimmed(),
            r.text(QStringLiteral("held_key")).trimmed(), r.text(QStringLiteral("number")), r.integer(QStringLiteral("held_introducer"))});
    }
  }
  void hold(const QString& at, const Holder& holder) {
    numbers_[at].push_back(holder);
    if (!holder.key.isEmpty() && !keys_.contains(holder.key)) keys_.insert(holder.key, holder);
  }

  QStringList localLines(qint64 headId) {
    return samedocument::LineKeys(c_.query(QStringLiteral("SELECT goodsid, number, je FROM detailcheck WHERE checkid = ?"), {headId}));
  }

  void findUseColumn() {
    for (const db::Column& col : heads_.table->columns())
      if (col.name.compare(QLatin1String("use"), Qt::CaseInsensitive) == 0) use_ = col.name;
  }

  KeyRows keysOf(const char* name) const {
    return heads_.has(QLatin1String(name)) ? heads_.table->keys(QLatin1String(name)) : KeyRows{};
  }

  static QString numberAndType(const QString& number, const QString& type) { return number + QLatin1Char('\x1f') + type; }

  QSet<QString> reversedNumbersAndTypes(const KeyRows& order, const KeyRows& numbers, const KeyRows& reversed) const {
    const KeyRows types = keysOf("djtype");
    QSet<QString> out;
    for (size_t i = 0; i < order.size() && i < reversed.size() && i < numbers.size(); ++i)
      if (reversed[i].first == QLatin1String("true")) out.insert(numberAndType(numbers[i].first, i < types.size() ? types[i].first : QString()));
    return out;
  }

  // common::IsSweepRecord on a package head: its own lines, the package's reversed heads.
  bool sweepRecord(qint64 rowid, const QSet<QString>& reversedHeads) {
    const std::vector<db::Row> one = heads_.table->rowsAt(heads_.columns, {rowid});
    if (one.empty()) return false;
    const db::Row& h = one.front();
    const auto text = [&h](const char* column) { return db::valueText(h.value(QLatin1String(column))); };
    bool movesQuantity = false;
    for (const db::Row& line : linesOf(h.value(QStringLiteral("id"))))
      movesQuantity = movesQuantity || common::LineMovesQuantity([&line](QLatin1String q) { return db::valueReal(line.value(q)); });
    return common::IsSweepRecord(common::SweepRecordFacts{text("description"), text("djtype"), text("ifcheck") == QLatin1String("true"),
                                                          text("ifrollback") == QLatin1String("true"), movesQuantity,
                                                          reversedHeads.contains(numberAndType(text("number"), text("djtype")))});
  }

  // The head columns the same-document test and the report read.
  std::optional<db::Row> heldHead(qint64 rowid) const {
    QStringList columns = QStringList{QStringLiteral("id")} + same_;
    if (hasCustomer_) columns << QStringLiteral("customerid");
    if (keyed_) columns << QStringLiteral("djkey");
    for (const QString& column : shown_)
      if (!columns.contains(column)) columns << column;
    std::vector<db::Row> one = heads_.table->rowsAt(columns, {rowid});
    if (one.empty()) return std::nullopt;
    return std::move(one.front());
  }
  // The first holder that is the same document as the package head, unreversed ones first: its
  // head and its lines. Two keys are two documents, however alike: the evidence decides only where
  // one side is keyless (a key the site holds was passed over before).
  const Holder* sameDocument(const QList<Holder>& held, const db::Row& h) {
    const QString head = fingerprint(h);
    const bool keyed = !keyOf(h).isEmpty();
    std::optional<QStringList> lines;
    QList<const Holder*> order;
    for (const Holder& holder : held) (holder.reversed ? order.append(&holder) : order.prepend(&holder));
    for (const Holder* p : order) {
      const Holder& holder = *p;
      if (holder.head != head || (keyed && !holder.key.isEmpty())) continue;
      if (!lines) lines = samedocument::LineKeys(linesOf(h.value(QStringLiteral("id"))));
      if (localLines(holder.id) == *lines) return &holder;
    }
    return nullptr;
  }

  // A package head whose key this site holds is passed over (refusedKeys refused the package whose
  // key is another document's here); one renumbered at either site since is named in the reply, and
  // the number here stays: either site may hold the later one.
  void checkHeldKey(const Holder& holder, qint64 rowid) {
    const std::optional<db::Row> h = heldHead(rowid);
    if (h && h->text(QStringLiteral("number")).trimmed() != holder.number.trimmed())
      report_.documentsRenumbered << QStringLiteral("%1（本系统中的编号：%2）").arg(shownDocument(*h), holder.number);
  }

  // A held number is the same document when a holder agrees in the head and its lines; it is passed
  // over. Any other holder is a different document: the branch renumbers its own (at the head office
  // the held-back one, at a branch its holder; one held only by its reversed documents there is
  // renumbered with its red copy), so the reply names the date it exports from.
  // A keyless holder found the same takes the package head's key, so that from then on the key
  // decides at both sites.
  void reportIfTaken(const QString& at, const QString& number, qint64 rowid) {
    const QList<Holder>& held = numbers_[at];
    const std::optional<db::Row> h = heldHead(rowid);
    if (!h) return;
    if (const Holder* same = sameDocument(held, *h)) {
      const QString key = keyOf(*h);
      if (!key.isEmpty() && same->key.isEmpty() && localKeys_) {
        c_.exec(QStringLiteral("UPDATE maincheck SET djkey = ? WHERE id = ? AND coalesce(djkey, '') = ''"), {key, same->id});
        Holder keyed = *same;
        keyed.key = key;
        numbers_[at][int(same - held.constData())] = keyed;
        keys_.insert(key, keyed);
        ++report_.added;  // a change: the run brought something
      }
      return;
    }
    // Two templates of one number are two templates: theirs is the number of the sale each was
    // made from, which no window renumbers.
    if (at.endsWith(kTemplateSlot)) {
      importHead(rowid);
      return;
    }
    HeldNumber n{number, shownDocument(*h)};
    n.reversedOnly = !report_.branchPackage && std::all_of(held.begin(), held.end(), [](const Holder& holder) { return holder.reversed; });
    if (report_.branchPackage) {
      n.from = h->text(QStringLiteral("rq")).trimmed();
    } else {
      for (const Holder& holder : held)
        if (!holder.reversed && !holder.date.isEmpty() && (n.from.isEmpty() || holder.date < n.from)) n.from = holder.date;
    }
    report_.held.push_back(n);
  }

  // A held-up document as the branch finds it: type, number, date, customer, amount.
  QString shownDocument(const db::Row& h) const {
    QString customer;
    if (hasCustomer_ && customers_.package) {
      const auto named = customers_.ofId.constFind(db::valueText(h.value(QStringLiteral("customerid"))).trimmed());
      if (named != customers_.ofId.constEnd()) customer = named->name.value_or(named->number);
    }
    QStringList parts;
    for (const QString& column : shown_) {
      if (column == QLatin1String("cjmoney")) {
        parts << customer << QString::number(h.value(column).toDouble(), 'f', 2);
      } else {
        parts << h.text(column).trimmed();
      }
    }
    if (!shown_.contains(QStringLiteral("cjmoney"))) parts << customer;
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
  }

  // Where each head's lines lie in detailcheck.db, read once; the lines themselves are read head by
  // head. A missing or unreadable detailcheck.db fails the first head that needs its lines.
  std::vector<db::Row> linesOf(const QVariant& headId) {
    try {
      if (!lineSource_) {
        lineSource_ = openSource(c_, pkg_, QStringLiteral("detailcheck"), false);
        if (!lineSource_ || !lineSource_->has(QStringLiteral("checkid"))) throw Stop{notReadable_, QStringLiteral("detailcheck.db cannot be read")};
        for (const auto& [checkid, rowid] : lineSource_->table->keys(QStringLiteral("checkid")))
          lineRows_[checkid].push_back(rowid);
      }
      const auto it = lineRows_.constFind(db::valueText(headId));
      return it == lineRows_.constEnd() ? std::vector<db::Row>{} : lineSource_->table->rowsAt(lineSource_->columns, *it);
    } catch (const Stop&) {
      lineSource_.reset();
      throw;
    } catch (const std::exception& e) {
      lineSource_.reset();
      throw Stop{notReadable_, QStringLiteral("detailcheck.db cannot be read: ") + QString::fromUtf8(e.what())};
    }
  }

  // The local customer id of a head (0 when it names none). A customer that cannot be worked out here
  // (not in the package, no local customer of its family and code, or a code held twice) is reported
  // and the document left out (nullopt): the other site's id may name a different customer here, and
  // an empty one would hide the sale from its customer for good.
  std::optional<qint64> customerIdOf(const db::Row& h, const QString& number) {
    const QVariant named = h.value(QStringLiteral("customerid"));
    if (!namesRow(named)) return 0;
    if (!customers_.package) throw Stop{notReadable_, QStringLiteral("a document names a customer and customer.db cannot be read")};
    const LocalCustomers::Match customer = customers_.find(named);
    if (customer.customer) return customer.customer->id;
    report_.withoutCustomer(number, h.text(QStringLiteral("rq")));
    if (!customer.doubled.isEmpty()) report_.doubled(customer.doubled);
    return std::nullopt;
  }

  void importHead(qint64 rowid) {
    const std::vector<db::Row> one = heads_.table->rowsAt(heads_.columns, {rowid});
    if (one.empty()) return;
    const db::Row& h = one.front();
    const QString number = h.text(QStringLiteral("number"));
    const std::optional<qint64> customerId = customerIdOf(h, number);
    if (!customerId) return;
    const std::optional<qint64> introducer = introducerOf(h, number);
    const qint64 id = store(h, rowid, *customerId, introducer);
    ++report_.added;
    hold(slot(number, h.text(QStringLiteral("djtype"))),
         {id, fingerprint(h), *customerId, false, h.text(QStringLiteral("rq")).trimmed(), keyOf(h), number, introducer.value_or(0)});
    fault("maincheck");
  }

  // The head and its lines under new ids, in one transaction; answers the head's id.
  // The local customer of a head's introducer (jsrid), by the package's customer of that id as a
  // head's customer is found, key first; nothing when the head names none. One not found here is
  // kIntroducerNotHere, and the reply names the document: her share goes to no one, never to whoever
  // holds the other site's id here.
  std::optional<qint64> introducerOf(const db::Row& h, const QString& number) {
    if (!heads_.has(QStringLiteral("jsrid")) || !namesRow(h.value(QStringLiteral("jsrid")))) return std::nullopt;
    if (customers_.package)
      if (const LocalCustomers::Match m = customers_.find(h.value(QStringLiteral("jsrid"))); m.customer) return m.customer->id;
    report_.documentsWithoutIntroducer << number;
    return kIntroducerNotHere;
  }

  qint64 store(const db::Row& h, qint64 rowid, qint64 customerId, std::optional<qint64> introducer) {
    db::Transaction t(c_);
    RowValues v = package::PackageRowCopy(h, {QStringLiteral("id")}, memos_);
    const qint64 id = common::NextId(c_, QStringLiteral("maincheck"));
    package::setValue(v, QStringLiteral("id"), id);
    if (!h.text(QStringLiteral("djtype")).contains(QStringLiteral("订单"))) package::setValue(v, QStringLiteral("ifcheck"), QStringLiteral("false"));
    if (namesRow(h.value(QStringLiteral("customerid")))) package::setValue(v, QStringLiteral("customerid"), customerId);
    if (introducer) package::setValue(v, QStringLiteral("jsrid"), *introducer);
    if (!use_.isEmpty()) package::setValue(v, QStringLiteral("yt"), heads_.table->rowsAt({use_}, {rowid}).at(0).at(0));
    headInserter_.insert(v);
    // A customer added by this run came with the 购买次数 of the package, which counts this sale; the
    // sale arrives unposted and its posting here counts it again.
    if (!report_.branchPackage && report_.addedCustomers.contains(customerId))
      if (const double counted = common::PostedFigures(h).buyer.gmcs; counted != 0)
        c_.exec(QStringLiteral("UPDATE customer SET gmcs = gmcs - ? WHERE id = ? AND gmcs > 0"), {counted, customerId});
    // One who came with her figures from a site of another year, as its buyer or its introducer: what
    // its posting there moved is in them, and its posting here adds it again.
    if (h.text(QStringLiteral("ifcheck")) == QLatin1String("true")) {
      const common::FiguresMoved moved = common::PostedFigures(h);
      const auto takeOff = [&](qint64 id, const common::Figures& f) {
        if (!report_.fromFigures.contains(id)) return;
        c_.exec(QStringLiteral("UPDATE customer SET jf = jf - ?1, qcjf = qcjf - ?1, xfmoney = xfmoney - ?2, qcxfmoney = qcxfmoney - ?2, "
                               "gmcs = gmcs - ?3, qcgmcs = qcgmcs - ?3 WHERE id = ?4"),
                {f.jf, f.xfmoney, f.gmcs, id});
      };
      takeOff(customerId, moved.buyer);
      if (introducer) takeOff(*introducer, moved.introducer);
    }
    for (const db::Row& line : linesOf(h.value(QStringLiteral("id")))) {
      RowValues lv = package::PackageRowCopy(line, {QStringLiteral("id")});
      package::setValue(lv, QStringLiteral("id"), common::NextId(c_, QStringLiteral("detailcheck")));
      package::setValue(lv, QStringLiteral("checkid"), id);
      lineInserter_.insert(lv);
    }
    t.commit();
    return id;
  }

  db::Connection& c_;
  package::Package& pkg_;
  const Source& heads_;
  CustomerMap& customers_;
  const QSet<QString>& memos_;
  const QString& notReadable_;
  Report& report_;
  QStringList same_;
  QStringList shown_;  // the head columns a held-up document is named by
  bool hasCustomer_ = false;
  QHash<QString, QList<Holder>> numbers_;  // number (slot) -> the local documents holding it
  QHash<QString, Holder> keys_;             // key -> the local document of that key
  bool keyed_ = false;                      // the package's heads carry keys
  bool localKeys_ = false;                  // this set's heads have the key column
  QString yearStart_{};                     // the day this set's year began: documents before it are passed over
  QString use_;  // the package's "use" column, stored as the purpose (yt)
  std::optional<Source> lineSource_;
  QHash<QString, std::vector<qint64>> lineRows_;
  package::Inserter headInserter_, lineInserter_;
};

void documents(db::Connection& c, package::Package& pkg, const Source& heads, CustomerMap& customers,
               const QSet<QString>& memos, const QString& notReadable, bool useColumn, Report& report) {
  DocumentImport(c, pkg, heads, customers, memos, notReadable, useColumn, report).run();
}

// The recodes and returns this site's documents tell of the package's customers, by the same-document
// test of the document import; its held numbers are read only when a customer needs them.
Recodes recodesOf(db::Connection& c, package::Package& pkg, CustomerMap& customers, const QSet<QString>& memos) {
  Report unused;
  std::optional<DocumentImport> held;
  return findRecodes(c, pkg, customers, [&](const Source& heads, qint64 rowid, bool introducer) {
    if (!held) held.emplace(c, pkg, heads, customers, memos, kImportFailed, false, unused);
    return held->sameHolderCustomer(rowid, introducer);
  });
}
// The goods section: the tree and the goods in one transaction, then the stock rows in another.
// Answers the continuity message when the stock rows do not continue the branch's.
std::optional<QString> goods(db::Connection& c, package::Package& pkg, const Source& goodsRows, int& added) {
  const Source stock = requireSource(c, pkg, QStringLiteral("storegoods"));
  const Source blobs = requireSource(c, pkg, QStringLiteral("t_blob"));
  requireColumn(stock, QStringLiteral("id"));
  {
    db::Transaction t(c);
    replaceTree(c, blobs, QStringLiteral("商品类别"));
    raiseCounter(c, QStringLiteral("goods"), keepIds(c, goodsRows, added, "goods"));
    t.commit();
  }
  const qint64 m = c.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM storegoods")).toLongLong();
  std::optional<qint64> least;
  for (const db::Row& r : stock.rows) least = std::min(least.value_or(keptId(r)), keptId(r));
  if (m != 0 && m < least.value_or(0)) return kStockNotContinued;

  // Appending the rows, their opening stock and S on the two subjects: one transaction, or a second
  // run would find the rows and never add S.
  db::Transaction t(c);
  qint64 largest = 0;
  for (const db::Row& r : stock.rows) {
    const qint64 id = keptId(r);
    if (id <= m) continue;
    package::insertRow(c, QStringLiteral("storegoods"), package::PackageRowCopy(r));
    ++added;
    largest = std::max(largest, id);
    fault("storegoods");
  }
  if (largest) {
    c.exec(QStringLiteral("UPDATE storegoods SET kcnumber = qckcnumber, kcmoney = qckcmoney WHERE id > ?"), {m});
    const double s = c.scalar(QStringLiteral("SELECT COALESCE(SUM(kcmoney), 0) FROM storegoods WHERE id > ?"), {m}).toDouble();
    moveSubject(c, QStringLiteral("库存商品"), s);
    moveSubject(c, QStringLiteral("期初资本"), s);
    raiseCounter(c, QStringLiteral("storegoods"), largest);
  }
  t.commit();
  return std::nullopt;
}

// Rows that keep their ids, with the tree of their kind when they have one: one transaction.
void keptSection(db::Connection& c, package::Package& pkg, const Source& s, const QString& tree, int& added) {
  std::optional<Source> blobs;
  if (!tree.isEmpty()) blobs = requireSource(c, pkg, QStringLiteral("t_blob"));
  db::Transaction t(c);
  if (blobs) replaceTree(c, *blobs, tree);
  raiseCounter(c, s.table->name(), keepIds(c, s, added));
  t.commit();
}

// Subjects keep the head office's ids and the branch's balances.
void subjects(db::Connection& c, package::Package& pkg, const Source& s, int& added) {
  const Source blobs = requireSource(c, pkg, QStringLiteral("t_blob"));
  requireColumn(s, QStringLiteral("id"));
  db::Transaction t(c);
  replaceTree(c, blobs, QStringLiteral("科目类别"));
  qint64 largest = 0;
  for (const db::Row& r : s.rows) {
    const qint64 id = keptId(r);
    if (c.queryOne(QStringLiteral("SELECT 1 FROM subject WHERE id = ?"), {id})) {
      package::updateRow(c, QStringLiteral("subject"), id,
                         package::PackageRowCopy(r, {QStringLiteral("id"), QStringLiteral("qcmoney"), QStringLiteral("ljmoney"),
                                                     QStringLiteral("bymoney")}));
    } else {
      RowValues v = package::PackageRowCopy(r);
      package::setValue(v, QStringLiteral("ljmoney"), r.value(QStringLiteral("qcmoney")));
      package::setValue(v, QStringLiteral("bymoney"), 0);
      package::insertRow(c, QStringLiteral("subject"), v);
      ++added;
    }
    largest = std::max(largest, id);
  }
  raiseCounter(c, QStringLiteral("subject"), largest);
  t.commit();
}

// Users and rights replaced as a whole, in one transaction; never without the super user.
void replaceUsers(db::Connection& c, const Source& people, const Source& rights) {
  requireColumn(people, QStringLiteral("id"));
  requireColumn(people, QStringLiteral("name"));
  requireColumn(rights, QStringLiteral("id"));
  bool super = false;
  for (const db::Row& r : people.rows)
    if (keptId(r) == 1 && r.text(QStringLiteral("name")) == common::kSuperUser) super = true;
  if (!super) fail(QStringLiteral("userinfo.db without the super user"));
  db::Transaction t(c);
  c.exec(QStringLiteral("DELETE FROM userright"));
  c.exec(QStringLiteral("DELETE FROM userinfo"));
  qint64 largest = 0;
  for (const db::Row& r : people.rows) {
    largest = std::max(largest, keptId(r));
    package::insertRow(c, QStringLiteral("userinfo"), package::PackageRowCopy(r));
    fault("userinfo");
  }
  raiseCounter(c, QStringLiteral("userinfo"), largest);
  largest = 0;
  for (const db::Row& r : rights.rows) {
    largest = std::max(largest, keptId(r));
    package::insertRow(c, QStringLiteral("userright"), package::PackageRowCopy(r));
  }
  raiseCounter(c, QStringLiteral("userright"), largest);
  t.commit();
}

// The tables only a head-office package carries (a branch package never does).
const QStringList kHeadOfficeOnly{QStringLiteral("t_blob"),   QStringLiteral("goods"),   QStringLiteral("storegoods"),
                                  QStringLiteral("store"),    QStringLiteral("employee"), QStringLiteral("subject"),
                                  QStringLiteral("userinfo"), QStringLiteral("userright")};

enum class PackageKind { HeadOffice, Branch };

// A reply with what the server's log says of it: the package table concerned and the cause.
struct Outcome {
  QString reply;
  QString table{};
  QString cause{};
  bool nothingNew = false;  // a "true" that added no row and changed no customer (a package taken before)
  std::vector<ImportAdvice> advice{};  // what the reply's text was written from
};

QString fileOf(const QString& table) { return table + QStringLiteral(".db"); }

// The tables a package may hold, each named after its file.
QStringList packageTables() {
  QStringList out;
  for (const QString& file : common::PackageTableFiles()) out << file.chopped(3);
  return out;
}

// Refuses, before anything is written, a package of the other kind and one whose tables do not all
// pass their checks: a damaged table is no absent one, whose section would be passed over.
std::optional<Outcome> refusedPackage(package::Package& pkg, PackageKind kind) {
  const QStringList& held = pkg.held();
  if (kind == PackageKind::Branch) {
    for (const QString& table : kHeadOfficeOnly)
      if (held.contains(table)) return Outcome{kNotBranchPackage, fileOf(table), QStringLiteral("a table only a head-office package holds")};
    // Every branch export writes maincheck.db; customers alone are a package of someone's making.
    if (!held.contains(QStringLiteral("maincheck")))
      return Outcome{kNotBranchPackage, fileOf(QStringLiteral("maincheck")), QStringLiteral("the package holds no maincheck.db")};
  } else if (!held.contains(QStringLiteral("t_blob"))) {
    // Every head-office export writes t_blob.db; an empty intemp is no package either.
    return Outcome{kNotHeadOfficePackage, fileOf(QStringLiteral("t_blob")), QStringLiteral("the package holds no t_blob.db")};
  }
  const QString damaged = pkg.damaged();
  if (!damaged.isEmpty()) return Outcome{kDamagedPackage + fileOf(damaged), fileOf(damaged), QStringLiteral("the table fails its checks")};
  return std::nullopt;
}

// Package heads whose key a local head holds that the same-document test would not call the same
// document by its head (type, date, time of entry, amount, stores; the number aside): one line each.
// One pass over the local heads, for the keys the package holds.
QStringList documentsOfOtherKeys(db::Connection& c, package::Package& pkg) {
  const std::optional<Source> s = openSource(c, pkg, QStringLiteral("maincheck"), false);
  if (!s || !s->has(QStringLiteral("djkey")) || !c.queryOne(QStringLiteral("SELECT 1 FROM pragma_table_info('maincheck') WHERE name = 'djkey'")))
    return {};
  QHash<QString, qint64> rowOfKey;
  for (const auto& [value, rowid] : s->table->keys(QStringLiteral("djkey")))
    if (common::IsRowKey(value.trimmed())) rowOfKey.insert(value.trimmed(), rowid);
  if (rowOfKey.isEmpty()) return {};
  const QStringList same = samedocument::HeadColumns([&s](const QString& column) { return s->has(column); });
  const QString columns = same.isEmpty() ? QString() : QLatin1String(", ") + same.join(QLatin1String(", "));
  std::vector<qint64> rowids;
  QHash<qint64, QString> heldOfRow;  // package rowid -> the local head's key and number
  QHash<qint64, QString> localHead;
  for (const db::Row& r : c.query(QStringLiteral("SELECT number, djkey%1 FROM maincheck WHERE coalesce(djkey, '') <> ''").arg(columns))) {
    const auto it = rowOfKey.constFind(r.text(QStringLiteral("djkey")).trimmed());
    if (it == rowOfKey.constEnd() || heldOfRow.contains(*it)) continue;
    rowids.push_back(*it);
    heldOfRow.insert(*it, r.text(QStringLiteral("number")));
    localHead.insert(*it, samedocument::HeadKey(r, same));
  }
  QStringList out;
  if (rowids.empty()) return out;
  QStringList read = same;
  for (const char* column : {"djtype", "number", "rq"})
    if (s->has(QLatin1String(column)) && !read.contains(QLatin1String(column))) read << QLatin1String(column);
  std::sort(rowids.begin(), rowids.end());
  const std::vector<db::Row> heads = s->table->rowsAt(read, rowids);
  for (size_t i = 0; i < heads.size() && i < rowids.size(); ++i)
    if (samedocument::HeadKey(heads[i], same) != localHead.value(rowids[i]))
      out << QStringLiteral("单据 %1 %2 %3：本系统中有同一标识的另一张单据 %4")
                 .arg(heads[i].text(QStringLiteral("djtype")), heads[i].text(QStringLiteral("number")), heads[i].text(QStringLiteral("rq")),
                      heldOfRow.value(rowids[i]));
  return out;
}

// Refuses, before anything is written, a package whose customers' or documents' keys were not made
// by this system (neither empty nor 32 lower-case hexadecimal digits) or that gives one key to two of
// its rows: such a package was changed outside the product, and any row of it may name another person
// or document here. The reply names the rows. Reads only.
std::optional<Outcome> refusedKeys(db::Connection& c, package::Package& pkg) {
  QStringList lines;
  const auto check = [&](const QString& table, const char* keyColumn, const QString& what, const QStringList& shownColumns) {
    const std::optional<Source> s = openSource(c, pkg, table, false);
    if (!s || !s->has(QLatin1String(keyColumn))) return;
    QHash<QString, std::vector<qint64>> rowsOfKey;
    std::vector<qint64> malformed;
    for (const auto& [value, rowid] : s->table->keys(QLatin1String(keyColumn))) {
      const QString key = value.trimmed();
      if (key.isEmpty()) continue;
      if (!common::IsRowKey(key)) malformed.push_back(rowid);
      rowsOfKey[key].push_back(rowid);
    }
    QStringList columns;
    for (const QString& column : shownColumns)
      if (s->has(column)) columns << column;
    const auto shown = [&](const std::vector<qint64>& rowids) {
      QStringList out;
      for (const db::Row& r : s->table->rowsAt(columns, rowids)) {
        QStringList parts;
        for (const QString& column : columns) parts << r.text(column).trimmed();
        out << parts.join(QLatin1Char(' '));
      }
      return out;
    };
    if (!malformed.empty()) {
      const std::vector<db::Row> keys = s->table->rowsAt({QLatin1String(keyColumn)}, malformed);
      const QStringList rows = shown(malformed);
      for (qsizetype i = 0; i < rows.size() && i < qsizetype(keys.size()); ++i)
        lines << QStringLiteral("%1 %2：标识“%3”不是 32 位小写十六进制数字").arg(what, rows.at(i), keys.at(size_t(i)).text(QLatin1String(keyColumn)));
    }
    for (auto it = rowsOfKey.cbegin(); it != rowsOfKey.cend(); ++it)
      if (it->size() > 1) {
        QStringList rows = shown(*it);
        rows.sort();
        lines << QStringLiteral("%1 %2：同一个标识").arg(what, rows.join(QStringLiteral("、")));
      }
  };
  check(QStringLiteral("customer"), "khkey", QStringLiteral("客户"), {QStringLiteral("class"), QStringLiteral("number"), QStringLiteral("name")});
  check(QStringLiteral("maincheck"), "djkey", QStringLiteral("单据"), {QStringLiteral("djtype"), QStringLiteral("number"), QStringLiteral("rq")});
  lines << documentsOfOtherKeys(c, pkg);
  if (lines.isEmpty()) return std::nullopt;
  lines.sort();
  const qsizetype count = lines.size();
  if (count > 20) lines = lines.mid(0, 20) << QStringLiteral("……");
  lines.prepend(kForeignKeys);
  return Outcome{lines.join(QLatin1Char('\n')), QStringLiteral("intemp"), QStringLiteral("%1 rows of keys not made by this system or given twice").arg(count)};
}

// The number kinds a branch must keep apart from the head office's and the other branches'.
const char* const kApartKinds[] = {"零售客户", "批发客户", "供货商", "单据"};

// The prefix of an automatic number: what stands before its last six or more digits; nothing when it
// has fewer.
std::optional<QString> prefixOf(const QString& number) {
  const qsizetype digits = trailingDigits(number);
  if (digits < 6) return std::nullopt;
  return number.left(number.size() - digits);
}

// One kind of number at the branch: its prefix, the last number it gave under it, and what the
// package says of it.
struct ApartKind {
  QString kind{};
  QString prefix{};
  qint64 counter = 0;
  QStringList packagePrefixes{};  // the prefixes the package's numbers of this kind use
  QSet<QString> above{};          // package numbers of the branch's prefix that cannot be the branch's own
  QString largest{};              // the largest of them: one raise of the counter past it lets all in

  void sawNumber(const QString& number) {
    const std::optional<QString> p = prefixOf(number);
    if (p && !p->isEmpty() && !packagePrefixes.contains(*p)) packagePrefixes << *p;
  }
  // A number the branch's numbering gives (its prefix and six digits) is the branch's own when the
  // branch gave it: at or below its counter. Any other code of its prefix (typed, recoded, longer) is
  // its own whatever its digits. One the branch holds as the package has it (a customer of the same
  // name, a document of that number) is passed over before.
  void judge(const QString& number) {
    if (prefix.trimmed().isEmpty()) return;
    const std::optional<qint64> n = common::AutoNumberCounter(number, prefix);
    if (!n || *n <= counter) return;
    above.insert(number);
    if (largest.isEmpty() || *n > *common::AutoNumberCounter(largest, prefix)) largest = number;
  }
  bool clashes() const { return !above.isEmpty(); }
};

// The branch cannot tell a counter that went back from another site numbering under its prefix: the
// line names the number and the counter, and the way out of each.
QString prefixLine(const ApartKind& k) {
  if (k.clashes()) {
    const QString which =
        k.above.size() == 1
            ? QStringLiteral("数据包中的%1编号 %2 用的是本店的前缀 %3，却大于本店的%1自动编号当前号码 %4。").arg(k.kind, k.largest, k.prefix).arg(k.counter)
            : QStringLiteral("数据包中有 %1 个%2编号用的是本店的前缀 %3，却大于本店的%2自动编号当前号码 %4，最大的是 %5。")
                  .arg(k.above.size())
                  .arg(k.kind, k.prefix)
                  .arg(k.counter)
                  .arg(k.largest);
    return which +
           QStringLiteral("\n如果是本店的当前号码退回了（恢复了本店较早的备份，或者手工改小了），请在“系统配置”→“自动编号配置”中把%1自动编号当前号码改为 %2 或更大，再导入；\n"
                          "否则是总部或另一分店也在用前缀 %3，请在“系统配置”→“自动编号配置”中为本店的%1选一个其他店都没有用过的前缀，再导入。")
               .arg(k.kind)
               .arg(*common::AutoNumberCounter(k.largest, k.prefix))
               .arg(k.prefix);
  }
  QString line = QStringLiteral("%1的前缀还没有设置").arg(k.kind);
  if (!k.packagePrefixes.isEmpty())
    line += QStringLiteral("（数据包中用的前缀：%1）").arg(k.packagePrefixes.mid(0, 5).join(QStringLiteral("、")));
  return line + QStringLiteral("。");
}

// A branch takes the head office's package only while its partners and documents are numbered
// apart: a prefix of its own for each kind, under which the package brings no number the branch did
// not give. Its own coming back (held here, renamed at either site, removed by 客户清理, a deleted
// draft) are at or below its counter, and a customer of its own recoded at the head office is its own
// whatever her new code. The refusal names each kind that is empty or clashes. Reads only.
std::optional<Outcome> refusedPrefixes(db::Connection& c, package::Package& pkg, const Recodes& recodes) {
  const QString group = QString::fromUtf8(common::kAutoNumberGroup);
  std::vector<ApartKind> kinds;
  for (const char* kind : kApartKinds) {
    ApartKind k{QString::fromUtf8(kind)};
    k.prefix = common::Setting(c, group, k.kind + QStringLiteral("自动编号前缀")).value_or(QString());
    k.counter = common::Setting(c, group, k.kind + QStringLiteral("自动编号当前号码")).value_or(QString()).trimmed().toLongLong();
    kinds.push_back(k);
  }
  ApartKind& documents = kinds.back();
  if (std::optional<Source> s = openSource(c, pkg, QStringLiteral("customer"))) {
    if (s->has(QStringLiteral("number"))) {
      LocalCustomers local = localCustomers(c);
      for (const db::Row& r : s->rows) {
        const QString number = r.text(QStringLiteral("number"));
        const std::optional<QString> family = packageFamily(*s, r);
        for (size_t i = 0; i + 1 < kinds.size(); ++i) {
          ApartKind& k = kinds[i];
          const QString kindFamily = common::NumberFamilyOfKind(k.kind);
          if (family && *family != kindFamily) continue;
          if (family) k.sawNumber(number);
          if (!common::AutoNumberCounter(number, k.prefix)) continue;
          const LocalCustomers::Match known = local.find(family ? family : std::optional<QString>(kindFamily), number);
          const bool held = !known.doubled.isEmpty() || (known.customer && !otherName(packageName(*s, r), *known.customer)) ||
                            recodes.same.contains(db::valueText(r.value(QStringLiteral("id"))).trimmed()) ||
                            local.ofRowKey(rowKey(*s, r));
          if (!held) k.judge(number);
        }
      }
    }
  }
  if (std::optional<Source> s = openSource(c, pkg, QStringLiteral("maincheck"), false)) {
    if (s->has(QStringLiteral("number"))) {
      for (const auto& [number, rowid] : s->table->keys(QStringLiteral("number"))) {
        documents.sawNumber(number);
        if (common::AutoNumberCounter(number, documents.prefix) && !c.queryOne(QStringLiteral("SELECT 1 FROM maincheck WHERE number = ? LIMIT 1"), {number}))
          documents.judge(number);
      }
    }
  }
  QStringList lines, causes;
  QString table;
  bool unset = false;
  for (const ApartKind& k : kinds) {
    if (k.prefix.trimmed().isEmpty()) {
      unset = true;
      causes << QStringLiteral("the prefix of %1 is empty").arg(k.kind);
    } else if (k.clashes()) {
      const QString file = fileOf(&k == &documents ? QStringLiteral("maincheck") : QStringLiteral("customer"));
      if (table.isEmpty()) table = file;
      causes << QStringLiteral("the package's numbers use the prefix of %1 (%2: %3 numbers above the counter %4, the largest %5)")
                    .arg(k.kind, file)
                    .arg(k.above.size())
                    .arg(k.counter)
                    .arg(k.largest);
    } else {
      continue;
    }
    lines << prefixLine(k);
  }
  if (causes.isEmpty()) return std::nullopt;
  lines.prepend(unset ? kPrefixesFirst : kNumbersAboveCounter);
  if (std::any_of(kinds.begin(), kinds.end(), [](const ApartKind& k) { return k.clashes(); })) lines << kOwnDocumentsAfterSnapshot;
  std::vector<ImportAdvice> advice;
  if (!unset)
    for (const ApartKind& k : kinds)
      if (k.clashes()) {
        ImportAdvice a{ImportAdvice::Kind::RaiseCounter};
        a.family = k.kind;
        a.number = k.largest;
        a.newNumber = QString::number(*common::AutoNumberCounter(k.largest, k.prefix));
        a.prefix = k.prefix;
        a.importAgain = true;
        advice.push_back(a);
      }
  return Outcome{lines.join(QLatin1Char('\n')), table, causes.join(QStringLiteral("; ")), false, advice};
}

// The counters of the automatic numbers moved past the numbers an import brought, so that a new
// record never takes one of them.
void raiseNumbersPastImported(db::Connection& c) {
  try {
    db::Transaction t(c);
    for (const char* kind : {"商品", "零售客户", "批发客户", "供货商", "单据"}) common::RaiseAutoNumberPast(c, QString::fromUtf8(kind));
    t.commit();
  } catch (const std::exception&) {
    // NextAutoNumber passes over taken numbers all the same.
  }
}

// The report of a run, knowing the importing site's partner prefixes.
Report startReport(db::Connection& c, bool branchPackage) {
  Report report;
  report.branchPackage = branchPackage;
  report.documentPrefix = common::Setting(c, QString::fromUtf8(common::kAutoNumberGroup), QStringLiteral("单据自动编号前缀")).value_or(QString());
  for (const char* kind : {"零售客户", "批发客户", "供货商"}) {
    const QString k = QString::fromUtf8(kind);
    report.ownPrefixes.insert(common::NumberFamilyOfKind(k),
                              common::Setting(c, QString::fromUtf8(common::kAutoNumberGroup), k + QStringLiteral("自动编号前缀")).value_or(QString()));
  }
  report.documentCounter =
      common::Setting(c, QString::fromUtf8(common::kAutoNumberGroup), QStringLiteral("单据自动编号当前号码")).value_or(QString()).trimmed().toLongLong();
  // At a branch the branch's prefixes are its own.
  if (!branchPackage) report.branchPrefixes = report.ownPrefixes;
  return report;
}

// The settings a package carries (systemset.db: the day its site's year began, and a branch's
// 自动编号配置 prefix rows); none from an older package or an unreadable table.
std::vector<db::Row> packageSettings(db::Connection& c, package::Package& pkg) {
  try {
    const std::optional<Source> s = openSource(c, pkg, QStringLiteral("systemset"));
    if (!s || !s->has(QStringLiteral("mkey")) || !s->has(QStringLiteral("name")) || !s->has(QStringLiteral("f_value"))) return {};
    return s->rows;
  } catch (const std::exception&) {
    return {};
  }
}
std::optional<QString> packageSetting(const std::vector<db::Row>& settings, const char* group, const QString& name) {
  for (const db::Row& r : settings)
    if (r.text(QStringLiteral("mkey")) == QString::fromUtf8(group) && r.text(QStringLiteral("name")) == name)
      return r.text(QStringLiteral("f_value")).trimmed();
  return std::nullopt;
}

// The branch's partner prefixes a branch package carries; none from an older package, whose
// head-office codes then stand.
QHash<QString, QString> packagePrefixes(const std::vector<db::Row>& settings) {
  QHash<QString, QString> out;
  for (const char* kind : {"零售客户", "批发客户", "供货商"}) {
    const QString k = QString::fromUtf8(kind);
    if (const std::optional<QString> prefix = packageSetting(settings, common::kAutoNumberGroup, k + QStringLiteral("自动编号前缀")))
      out.insert(common::NumberFamilyOfKind(k), *prefix);
  }
  return out;
}

// Whether the package's site began its year on the day this one did: a package without the day
// (from a site that has closed no year, or from an earlier version) is of a site that closed none.
bool sameYearStart(db::Connection& c, const std::vector<db::Row>& settings) {
  const std::optional<QString> theirs = packageSetting(settings, common::kYearStartGroup, QString::fromUtf8(common::kYearStartName));
  return theirs.value_or(QString()) == common::YearStart(c).value_or(QString());
}

// A closed year's documents are left where they are, and the reply says so once: how many, and the
// day this set's year began (the log says it too). Empty when none was passed over.
QString closedYearNote(db::Connection& c, const QString& method, const Report& report) {
  if (report.closedYearDocuments == 0) return {};
  const QString day = common::YearStart(c).value_or(QString());
  registry::logNote(method, fileOf(QStringLiteral("maincheck")),
                    QStringLiteral("passed over %1 documents dated before this set's year began on %2").arg(report.closedYearDocuments).arg(day));
  return QStringLiteral("另有%1张单据的日期在本帐套本年度的起始日期（%2）之前，属于已经年结存的年度，没有导入。")
      .arg(report.closedYearDocuments)
      .arg(day);
}

// The reply of a run: a stop's or a failure's, else "true" (with the closed year's note) or the list
// of what was left out (the note its last line).
Outcome finished(const std::optional<Outcome>& stopped, const Report& report, const QString& note) {
  if (stopped) return *stopped;
  if (report.empty()) return {common::reply::TrueNoting(note), QStringLiteral("intemp"), {}, report.added == 0};
  const QString text = note.isEmpty() ? report.text() : report.text() + QLatin1Char('\n') + note;
  return {text, QStringLiteral("intemp"), report.summary(), false, report.items()};
}

// At a branch: the head office's package.
Outcome runImportAtBranch(db::Connection& c, package::Package& pkg, const MemoColumns& memos) {
  if (std::optional<Outcome> refused = refusedPackage(pkg, PackageKind::HeadOffice)) return *refused;
  if (std::optional<Outcome> refused = refusedKeys(c, pkg)) return *refused;
  CustomerMap customers = customerMap(c, pkg);
  customers.recoded = recodesOf(c, pkg, customers, memos.maincheck);
  const Recodes& recodes = customers.recoded;
  if (std::optional<Outcome> refused = refusedPrefixes(c, pkg, recodes)) return *refused;
  Report report = startReport(c, false);
  report.sameYear = sameYearStart(c, packageSettings(c, pkg));
  std::optional<Outcome> stopped;
  QString at;  // the table of the section running
  const auto section = [&](const char* table) {
    at = fileOf(QLatin1String(table));
    return openSource(c, pkg, QLatin1String(table));
  };
  try {
    if (auto s = section("customer")) branchCustomers(c, *s, memos.customer, recodes, report);
    customers.local = localCustomers(c);
    customers.keysSettled = true;
    if (auto s = section("customerbl")) records(c, *s, customers, report);
    std::optional<QString> stop;
    if (auto s = section("goods")) stop = goods(c, pkg, *s, report.added);
    if (stop) {
      stopped = Outcome{*stop, fileOf(QStringLiteral("storegoods")), QStringLiteral("the stock rows do not continue the branch's")};
    } else {
      if (auto s = section("store")) keptSection(c, pkg, *s, {}, report.added);
      if (auto s = section("employee")) keptSection(c, pkg, *s, QStringLiteral("职员类别"), report.added);
      if (auto s = section("subject")) subjects(c, pkg, *s, report.added);
      {
        std::optional<Source> u = section("userinfo");
        std::optional<Source> r = u ? openSource(c, pkg, QStringLiteral("userright")) : std::nullopt;
        if (u && r) replaceUsers(c, *u, *r);
      }
      at = fileOf(QStringLiteral("maincheck"));
      if (auto s = openSource(c, pkg, QStringLiteral("maincheck"), false)) {
        if (!pkg.table(QStringLiteral("detailcheck"))) fail(QStringLiteral("detailcheck.db cannot be opened"));
        customers.local = localCustomers(c);
        documents(c, pkg, *s, customers, memos.maincheck, kImportFailed, false, report);
      }
    }
  } catch (const Stop& s) {
    stopped = Outcome{s.reply, at, s.cause};
  } catch (const std::exception& e) {
    stopped = Outcome{kImportFailed, at, QString::fromUtf8(e.what())};
  }
  report.firstOfMaybeTwo = firstDocumentOn(c, report.maybeTwoHere);
  report.firstOfTwoPeople = firstDocumentOn(c, report.twoPeopleHere);
  raiseNumbersPastImported(c);
  return finished(stopped, report, closedYearNote(c, QStringLiteral("dralldata"), report));
}

// At the head office: a branch's package.
Outcome runImportAtHeadOffice(db::Connection& c, package::Package& pkg, const MemoColumns& memos) {
  if (std::optional<Outcome> refused = refusedPackage(pkg, PackageKind::Branch)) return *refused;
  if (std::optional<Outcome> refused = refusedKeys(c, pkg)) return *refused;
  Report report = startReport(c, true);
  const std::vector<db::Row> settings = packageSettings(c, pkg);
  report.branchPrefixes = packagePrefixes(settings);
  report.sameYear = sameYearStart(c, settings);
  std::optional<Outcome> stopped;
  QString at = fileOf(QStringLiteral("customer"));
  try {
    CustomerMap customers = customerMap(c, pkg);
    customers.recoded = recodesOf(c, pkg, customers, memos.maincheck);
    if (auto s = openSource(c, pkg, QStringLiteral("customer")))
      headOfficeCustomers(c, *s, memos.customer, customers.recoded, report);
    customers.local = localCustomers(c);
    customers.keysSettled = true;
    at = fileOf(QStringLiteral("customerbl"));
    if (auto s = openSource(c, pkg, QStringLiteral("customerbl"))) records(c, *s, customers, report);
    at = fileOf(QStringLiteral("maincheck"));
    if (std::optional<Source> heads = openSource(c, pkg, QStringLiteral("maincheck"), false))
      documents(c, pkg, *heads, customers, memos.maincheck, kNotBranchPackage, true, report);
    else
      stopped = Outcome{kNotBranchPackage, at, QStringLiteral("maincheck.db cannot be opened")};
  } catch (const Stop& s) {
    stopped = Outcome{s.reply, at, s.cause};
  } catch (const std::exception& e) {
    stopped = Outcome{QString(common::reply::kFalse), at, QString::fromUtf8(e.what())};
  }
  raiseNumbersPastImported(c);
  return finished(stopped, report, closedYearNote(c, QStringLiteral("drfddata"), report));
}

// The reply, and one line in the log for any reply but a success, and for a "true" that brought
// nothing: the window answers both alike.
QString logged(const QString& method, const Outcome& out) {
  if (!common::reply::ReadSuccess(out.reply))
    registry::logFailure(method, out.table, out.cause.isEmpty() ? out.reply : out.cause);
  else if (out.nothingNew)
    registry::logNote(method, out.table, QStringLiteral("imported nothing new: every row of the package was here already"));
  return out.reply;
}

}  // namespace

void setImportFault(std::function<void(const QString& point)> hook) { faultHook() = std::move(hook); }

MemoColumns memoColumns(db::Connection& local) {
  MemoColumns out;
  const auto read = [&](const char* table, QSet<QString>& into) {
    for (const db::Row& r : local.query(QStringLiteral("SELECT DISTINCT f.efname FROM writeset f JOIN writeset h ON h.wname = f.wname "
                                                       "AND h.setname = '主表名' WHERE f.setname = '主表字段' AND f.wobject = 'dbmemo' "
                                                       "AND lower(h.etname) = ?"),
                                        {QString::fromLatin1(table)}))
      into.insert(r.text(QStringLiteral("efname")).toLower());
  };
  read("customer", out.customer);
  read("maincheck", out.maincheck);
  return out;
}

ImportResult importHeadOfficePackage(db::Connection& c, const QString& folder, const MemoColumns& memos) {
  package::Package pkg(folder, packageTables());
  const Outcome out = runImportAtBranch(c, pkg, memos);
  return {logged(QStringLiteral("dralldata"), out), out.advice};
}

ImportResult importBranchPackage(db::Connection& c, const QString& folder, const MemoColumns& memos) {
  package::Package pkg(folder, packageTables());
  const Outcome out = runImportAtHeadOffice(c, pkg, memos);
  return {logged(QStringLiteral("drfddata"), out), out.advice};
}

QString dralldata(db::Connection& c, const QString& folder, const MemoColumns& memos) { return importHeadOfficePackage(c, folder, memos).reply; }

QString drfddata(db::Connection& c, const QString& folder, const MemoColumns& memos) { return importBranchPackage(c, folder, memos).reply; }

namespace {

using registry::needs;
using ImportFunction = QString (*)(db::Connection&, const QString&, const MemoColumns&);

QString runImport(registry::CallContext& g, const QString& method, ImportFunction run, const QString& busy) {
  db::Connection& c = g.requireDatabase();
  MemoColumns memos;
  try {
    g.withLocalTables([&](db::Connection& local) { memos = memoColumns(local); });
  } catch (const std::exception&) {
    memos = {};  // no layout to tell: every column is copied
  }
  const std::optional<QString> reply = g.underExchangeLease([&] { return run(c, g.exchangeFolder(common::kIncomingFolder), memos); });
  if (!reply) registry::logFailure(method, QString(common::kIncomingFolder), registry::exchangeBusyMessage());
  return reply.value_or(busy);
}

}  // namespace

void registerImports() {
  const QString headOffice = QStringLiteral("导入总部的数据");
  const QString branch = QStringLiteral("导入分店的数据");
  registry::registerMethod(QStringLiteral("dralldata"), [](registry::CallContext& g, const QStringList&) {
    return std::optional(runImport(g, QStringLiteral("dralldata"), &dralldata, kImportFailed));
  }, needs(headOffice));
  registry::registerMethod(QStringLiteral("drfddata"), [](registry::CallContext& g, const QStringList&) {
    return std::optional(runImport(g, QStringLiteral("drfddata"), &drfddata, QString(common::reply::kFalse)));
  }, needs(branch));
}

}  // namespace admin
