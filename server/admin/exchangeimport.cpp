#include "exchangeimport.h"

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
using Report = ImportReport;

std::function<void(const QString&)>& faultHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
void fault(const char* point) {
  if (faultHook()) faultHook()(QLatin1String(point));
}

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// The replies a section ends the import with, other than a thrown failure; cause for the log.
struct Stop {
  QString reply;
  QString cause{};
};

bool filled(const QVariant& v) { return !db::valueText(v).trimmed().isEmpty(); }
// An id that names a row: filled and not 0.
bool namesRow(const QVariant& v) { return filled(v) && db::valueText(v).trimmed() != QLatin1String("0"); }

// One package table with its rows, read by the local table's columns; the package owns the table.
struct Source {
  package::Table* table = nullptr;
  QStringList columns{};
  std::vector<db::Row> rows{};

  bool has(const QString& column) const { return columns.contains(column, Qt::CaseInsensitive); }
};

// The package table named after a local table; nullopt when the package holds none. Throws when it
// cannot be read.
std::optional<Source> openSource(db::Connection& c, package::Package& pkg, const QString& table, bool read = true) {
  Source s;
  s.table = pkg.table(table);
  if (!s.table) return std::nullopt;
  s.columns = s.table->sharedColumns(c.tableColumns(table));
  if (read && !s.columns.isEmpty()) s.rows = s.table->rows(s.columns);
  return s;
}
// A table a section needs once its first table opened.
Source requireSource(db::Connection& c, package::Package& pkg, const QString& table) {
  std::optional<Source> s = openSource(c, pkg, table);
  if (!s) fail(QStringLiteral("%1.db cannot be opened").arg(table));
  return std::move(*s);
}
void requireColumn(const Source& s, const QString& column) {
  if (!s.has(column)) fail(QStringLiteral("%1.db has no %2").arg(s.table->name(), column));
}

// The id a row keeps: a whole number, or the section fails.
qint64 keptId(const db::Row& r) {
  bool ok = false;
  const qint64 id = db::valueText(r.value(QStringLiteral("id"))).trimmed().toLongLong(&ok);
  if (!ok) fail(QStringLiteral("a row without an id"));
  return id;
}

// Raises a table's counter to at least the largest id written, so that the next own row takes a
// fresh id. Inside the caller's transaction.
void raiseCounter(db::Connection& c, const QString& table, qint64 largest) {
  std::optional<qint64> now = common::CounterValue(c, table);
  if (!now) now = common::NextId(c, table);
  if (*now < largest) common::SetCounter(c, table, largest);
}

// Moves a subject's opening and running balances; a subject that does not exist is left out.
void moveSubject(db::Connection& c, const QString& name, double amount) {
  if (amount == 0) return;
  c.exec(QStringLiteral("UPDATE subject SET qcmoney = COALESCE(qcmoney, 0) + ?, ljmoney = COALESCE(ljmoney, 0) + ? "
                        "WHERE id = (SELECT id FROM subject WHERE name = ? ORDER BY id LIMIT 1)"),
         {amount, amount, name});
}
void moveOpening(db::Connection& c, double receivable, double payable) {
  moveSubject(c, QStringLiteral("应收款"), receivable);
  moveSubject(c, QStringLiteral("应付款"), payable);
  moveSubject(c, QStringLiteral("期初资本"), receivable - payable);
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

// The column `use` of a package of an earlier version, whose value goes into yt: one row per package
// row, or none when the package has no such column.
std::vector<db::Row> useValues(const Source& s) {
  for (const db::Column& col : s.table->columns())
    if (col.name.compare(QLatin1String("use"), Qt::CaseInsensitive) == 0) return s.table->rows({col.name});
  return {};
}

// Local customers by family (the first level of class) and code: customers of different families
// may share a code, and one family may hold a code twice, which an import reports and never guesses.
struct LocalCustomer {
  qint64 id{};
  QString name{};
  QString pjrq{};
  double qcjf{}, qcxfmoney{}, qcysmoney{}, qcyfmoney{};
  QString key{};  // khkey: her own identity at every site; empty on a row from before it
};
QString customerKey(const QString& family, const QString& number) { return family + QLatin1Char('\n') + number; }
QString shownCode(const QString& family, const QString& number) { return family.isEmpty() ? number : QString(family + QLatin1Char(' ') + number); }

// A customer as both sites know it: family and code (no family when a package does not tell it), and
// the 全名 (trimmed; empty when not told).
struct CustomerCode {
  std::optional<QString> family{};
  QString number{};
  QString name{};
};

struct LocalCustomers {
  QHash<QString, LocalCustomer> byKey{};
  QSet<QString> doubled{};
  QHash<QString, QStringList> familiesOf{};  // code -> the families holding it
  QHash<qint64, CustomerCode> codeOfId{};
  QHash<QString, QList<qint64>> idsOfName{};  // family and 全名 -> the customers of that name
  QHash<QString, qint64> idOfRowKey{};         // khkey -> the customer holding it
  QHash<qint64, LocalCustomer> apart{};        // customers of a code held twice, beside the first

  void add(const QString& family, const QString& number, const LocalCustomer& customer) {
    codeOfId.insert(customer.id, {family, number, customer.name.trimmed()});
    if (!customer.name.trimmed().isEmpty()) idsOfName[customerKey(family, customer.name.trimmed())] << customer.id;
    if (!customer.key.isEmpty()) idOfRowKey.insert(customer.key, customer.id);
    const QString key = customerKey(family, number);
    if (byKey.contains(key)) {
      doubled.insert(key);
      apart.insert(customer.id, customer);
      return;
    }
    byKey.insert(key, customer);
    familiesOf[number] << family;
  }

  struct Match {
    LocalCustomer* customer = nullptr;
    QString doubled{};  // the code as shown, when the family holds it twice or the code alone is ambiguous
  };
  // The customer of that code in that family; without a family (a package that does not tell it), the
  // customer of the only family that holds the code.
  Match find(const std::optional<QString>& family, const QString& number) {
    QString f;
    if (family) {
      f = *family;
    } else {
      const QStringList families = familiesOf.value(number);
      if (families.isEmpty()) return {};
      if (families.size() > 1) return {nullptr, number};
      f = families.front();
    }
    const QString key = customerKey(f, number);
    if (doubled.contains(key)) return {nullptr, shownCode(f, number)};
    const auto it = byKey.find(key);
    return {it == byKey.end() ? nullptr : &*it, {}};
  }
  LocalCustomer* ofId(qint64 id) {
    const auto code = codeOfId.constFind(id);
    if (code == codeOfId.constEnd()) return nullptr;
    const auto it = byKey.find(customerKey(code->family.value_or(QString()), code->number));
    if (it != byKey.end() && it->id == id) return &*it;
    const auto other = apart.find(id);
    return other == apart.end() ? nullptr : &*other;
  }
  // A customer recoded or renamed here: the indexes follow.
  void moveTo(qint64 id, const QString& number, const QString& name) {
    LocalCustomer* l = ofId(id);
    if (!l) return;
    LocalCustomer moved = *l;
    const CustomerCode was = codeOfId.value(id);
    const QString family = was.family.value_or(QString());
    const QString old = customerKey(family, was.number);
    if (apart.remove(id) == 0) {
      byKey.remove(old);
      doubled.remove(old);
      familiesOf[was.number].removeOne(family);
    }
    idsOfName[customerKey(family, was.name)].removeOne(id);
    moved.name = name;
    add(family, number, moved);
  }
  // The customer of a key; none for an empty key or one this site does not hold.
  LocalCustomer* ofRowKey(const QString& key) {
    if (key.isEmpty()) return nullptr;
    const auto it = idOfRowKey.constFind(key);
    return it == idOfRowKey.constEnd() ? nullptr : ofId(*it);
  }
  // Codes of a family that begin with prefix and are digits after it: the largest of those digits.
  qint64 largestAfter(const QString& family, const QString& prefix) const {
    qint64 largest = 0;
    for (const CustomerCode& code : codeOfId)
      if (code.family.value_or(QString()) == family && code.number.startsWith(prefix) && code.number.size() > prefix.size() &&
          trailingDigits(code.number) == code.number.size() - prefix.size())
        largest = std::max(largest, code.number.mid(prefix.size()).toLongLong());
    return largest;
  }
};

LocalCustomers localCustomers(db::Connection& c) {
  LocalCustomers out;
  for (const db::Row& r :
       c.query(QStringLiteral("SELECT id, number, name, pjrq, class, qcjf, qcxfmoney, qcysmoney, qcyfmoney, khkey FROM customer ORDER BY id")))
    out.add(common::CustomerFamily(r.text(QStringLiteral("class"))), r.text(QStringLiteral("number")),
            {r.integer(QStringLiteral("id")), r.text(QStringLiteral("name")), r.text(QStringLiteral("pjrq")), r.real(QStringLiteral("qcjf")),
             r.real(QStringLiteral("qcxfmoney")), r.real(QStringLiteral("qcysmoney")), r.real(QStringLiteral("qcyfmoney")),
             r.text(QStringLiteral("khkey")).trimmed()});
  return out;
}

// A package customer's key; empty from a package of an earlier version or for a row from before keys.
QString rowKey(const Source& s, const db::Row& r) {
  return s.has(QStringLiteral("khkey")) ? r.text(QStringLiteral("khkey")).trimmed() : QString();
}
QString packageId(const db::Row& r) { return db::valueText(r.value(QStringLiteral("id"))).trimmed(); }

// The family of a package customer; nothing when the package has no class column.
std::optional<QString> packageFamily(const Source& s, const db::Row& r) {
  if (!s.has(QStringLiteral("class"))) return std::nullopt;
  return common::CustomerFamily(r.text(QStringLiteral("class")));
}

// A package customer's code and family and the local customer they name (none when new here).
struct PackageCustomer {
  QString number{};
  std::optional<QString> family{};
  LocalCustomer* customer = nullptr;
  bool byKey = false;  // found by her key: her code and name are settled apart
};

// The 全名 of a package customer; nothing when the package does not tell it.
std::optional<QString> packageName(const Source& s, const db::Row& r) {
  if (!s.has(QStringLiteral("name"))) return std::nullopt;
  return r.text(QStringLiteral("name"));
}
// A customer of the same family and code under another 全名 is another person, never merged (an
// empty name tells nothing).
bool otherName(const std::optional<QString>& packageName, const LocalCustomer& local) {
  return packageName && !packageName->trimmed().isEmpty() && !local.name.trimmed().isEmpty() &&
         packageName->trimmed() != local.name.trimmed();
}
QString otherNameItem(const QString& code, const QString& packageName, const QString& localName) {
  return QStringLiteral("%1（数据包中：%2；本系统中：%3）").arg(code, packageName, localName);
}

// What this site's documents tell of package customers whose code it does not hold (package id ->
// a local id): she is a local customer under another code (same), or one 客户清理 removed here, whose
// documents stay on her old id and come back to her when she is added again (returning).
struct Recodes {
  QHash<QString, qint64> same{};
  QHash<QString, qint64> returning{};
  // Package customers whose code this site holds under another name and whose sales here are on that
  // customer: one customer renamed at one site, never two people.
  QSet<QString> renamed{};
};

// A package customer added again here takes back the documents this site holds on her removed id,
// and her 积分, 消费金额 and 购买次数 are counted again from them (her opening values and the posted
// documents held here), as at the site that kept her. True when she came back so.
bool documentsBackTo(db::Connection& c, const Recodes& recodes, const db::Row& r, qint64 id) {
  const auto removed = recodes.returning.constFind(db::valueText(r.value(QStringLiteral("id"))).trimmed());
  if (removed == recodes.returning.constEnd()) return false;
  c.exec(QStringLiteral("UPDATE maincheck SET customerid = ? WHERE customerid = ?"), {id, *removed});
  c.exec(QStringLiteral("UPDATE maincheck SET jsrid = ? WHERE jsrid = ?"), {id, *removed});
  common::RecountCustomerFigures(c, id);
  return true;
}

// Nothing, with the row reported, when the code is held twice on this side or by a customer of
// another name, or when the customer is a local one under another code (never added: her records
// and documents go to that one).
std::optional<PackageCustomer> matchPackageCustomer(LocalCustomers& local, const Source& s, const db::Row& r, Report& report,
                                                    const Recodes& recodes) {
  PackageCustomer p{r.text(QStringLiteral("number")), packageFamily(s, r)};
  const auto recoded = recodes.same.constFind(db::valueText(r.value(QStringLiteral("id"))).trimmed());
  if (recoded != recodes.same.constEnd()) {
    const CustomerCode here = local.codeOfId.value(*recoded);
    report.oneCustomerTwoCodes(p.family.value_or(here.family.value_or(QString())), p.number, r.text(QStringLiteral("name")).trimmed(),
                               here.number, here.name);
    return std::nullopt;
  }
  const LocalCustomers::Match known = local.find(p.family, p.number);
  const QString key = rowKey(s, r);
  // At the head office, a code of another site's numbering that it does not hold (recoded or removed
  // here) is a branch's older copy of a customer it received: never a new one. A key it does not hold
  // is a new customer, whatever her code.
  if (key.isEmpty() && !known.customer && known.doubled.isEmpty() && report.otherSitesCode(p.family.value_or(QString()), p.number))
    return std::nullopt;
  // Two keys under one code are two people: never merged, whatever their names; the branch gives its
  // customer another code.
  if (!key.isEmpty() && known.customer && !known.customer->key.isEmpty() && known.customer->key != key) {
    const QString family = p.family.value_or(QString());
    const QString prefix = digitsPrefix(p.number);
    qint64 largest = local.largestAfter(family, prefix);
    for (const db::Row& other : s.rows)
      if (packageFamily(s, other).value_or(QString()) == family) {
        const QString n = other.text(QStringLiteral("number"));
        if (n.startsWith(prefix) && n.size() > prefix.size() && trailingDigits(n) == n.size() - prefix.size())
          largest = std::max(largest, n.mid(prefix.size()).toLongLong());
      }
    const QString freeCode = prefix + QStringLiteral("%1").arg(largest + 1, 6, 10, QLatin1Char('0'));
    // The branch's customer: the package's at the head office, the local one at a branch.
    if (!report.branchPackage) report.twoPeopleHere << known.customer->id;
    report.twoPeopleOneCode(family, p.number, report.branchPackage ? r.text(QStringLiteral("name")).trimmed() : known.customer->name.trimmed(),
                            report.branchPackage ? known.customer->name.trimmed() : r.text(QStringLiteral("name")).trimmed(), freeCode);
    return std::nullopt;
  }
  if (!known.doubled.isEmpty()) {
    report.customersOfDoubledCodes << shownCode(p.family.value_or(QString()), p.number);
    report.doubled(known.doubled);
    return std::nullopt;
  }
  const std::optional<QString> name = packageName(s, r);
  if (known.customer && otherName(name, *known.customer)) {
    const QString item = otherNameItem(shownCode(p.family.value_or(QString()), p.number), *name, known.customer->name);
    report.customersOfOtherNames << item;
    // One customer: by the numbering (a code only one site gives; at the head office a code of another
    // site's prefix, which the branch had from it), or by her sales held here on that customer.
    const bool ownNumbering = report.oneCustomer(p.family, p.number);
    const bool otherSites = !ownNumbering && report.otherSitesCode(p.family.value_or(QString()), p.number);
    if (ownNumbering || otherSites || recodes.renamed.contains(db::valueText(r.value(QStringLiteral("id"))).trimmed())) {
      (ownNumbering ? report.otherNamesOfOneCustomer : otherSites ? report.renamedOfOtherSites : report.renamedBySales) << item;
      report.oneCustomerTwoNames(p.family.value_or(QString()), p.number, name->trimmed(), known.customer->name.trimmed());
    } else
      report.maybeTwoHere << known.customer->id;
    if (p.family) report.otherNameFamilies.insert(*p.family);
    return std::nullopt;
  }
  p.customer = known.customer;
  return p;
}

// A customer takes a key: the package's when she was found by today's rules, or at the head office one
// of its own for a row from before keys.
void takeKey(db::Connection& c, LocalCustomers& local, LocalCustomer& l, const QString& key, Report& report) {
  c.exec(QStringLiteral("UPDATE customer SET khkey = ? WHERE id = ?"), {key, l.id});
  l.key = key;
  local.idOfRowKey.insert(key, l.id);
  ++report.added;
}

// The package customer whose key this site holds, or whose key a keyless local customer takes now
// (the one her documents here are on): she is that customer whatever her code and name. Her code and
// name are the head office's, unless the code the head office holds is of the branch's prefix: then
// the branch's. Both sites read the head office's code, so they settle alike and never flip; a code
// taken that another customer holds here is two people under one code. Nothing for any other row.
LocalCustomer* keyedCustomer(db::Connection& c, LocalCustomers& local, const Source& s, const db::Row& r, const Recodes& recodes,
                             Report& report) {
  const QString key = rowKey(s, r);
  if (key.isEmpty()) return nullptr;
  LocalCustomer* held = local.ofRowKey(key);
  if (!held) {
    const auto recoded = recodes.same.constFind(packageId(r));
    if (recoded == recodes.same.constEnd()) return nullptr;
    held = local.ofId(*recoded);
    if (!held || !held->key.isEmpty()) return nullptr;
    takeKey(c, local, *held, key, report);
  }
  const qint64 id = held->id;
  const CustomerCode here = local.codeOfId.value(id);
  const QString family = here.family.value_or(QString());
  const QString number = r.text(QStringLiteral("number")).trimmed();
  const QString name = r.text(QStringLiteral("name")).trimmed();
  const QString officeCode = report.branchPackage ? here.number : number;
  const bool branchSets = report.branchCode(family, officeCode);
  if (branchSets != report.branchPackage || number.isEmpty()) return held;
  const bool recode = number != here.number;
  const bool rename = s.has(QStringLiteral("name")) && !name.isEmpty() && name != held->name.trimmed();
  if (!recode && !rename) return held;
  if (recode) {
    const LocalCustomers::Match taken = local.find(here.family, number);
    if (!taken.doubled.isEmpty() || (taken.customer && taken.customer->id != id)) {
      const QString prefix = digitsPrefix(number);
      const QString freeCode = prefix + QStringLiteral("%1").arg(local.largestAfter(family, prefix) + 1, 6, 10, QLatin1Char('0'));
      const QString otherName = taken.customer ? taken.customer->name.trimmed() : QString();
      if (!report.branchPackage && taken.customer) report.twoPeopleHere << taken.customer->id;
      if (report.branchPackage)
        report.twoPeopleOneCode(family, number, name.isEmpty() ? held->name.trimmed() : name, otherName, freeCode);
      else
        report.twoPeopleOneCode(family, number, otherName, name.isEmpty() ? held->name.trimmed() : name, freeCode);
      return held;
    }
  }
  const QString newName = rename ? name : held->name;
  c.exec(QStringLiteral("UPDATE customer SET number = ?, name = ? WHERE id = ?"), {number, newName, id});
  if (rename && s.has(QStringLiteral("spelling")))
    c.exec(QStringLiteral("UPDATE customer SET spelling = ? WHERE id = ?"), {r.value(QStringLiteral("spelling")), id});
  c.exec(QStringLiteral("UPDATE customerbl SET number = ?, name = ? WHERE customerid = ?"), {number, newName, id});
  local.moveTo(id, number, newName);
  ++report.added;
  return local.ofId(id);
}

// The package rows in the order a section takes them: those whose key this site holds first, so that
// a code one of them leaves is free for another.
std::vector<size_t> keyedFirst(LocalCustomers& local, const Source& s) {
  std::vector<size_t> first, rest;
  for (size_t i = 0; i < s.rows.size(); ++i) (local.ofRowKey(rowKey(s, s.rows[i])) ? first : rest).push_back(i);
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// A package customer found by today's rules (code, name, documents): a keyless one here takes the
// package's key; at the head office a keyless pair takes a key of its own, which its next package
// gives the branch.
void keyOfMatched(db::Connection& c, LocalCustomers& local, LocalCustomer& l, const QString& key, Report& report) {
  if (!l.key.isEmpty()) return;
  if (!key.isEmpty())
    takeKey(c, local, l, key, report);
  else if (report.branchPackage)
    takeKey(c, local, l, common::newRowKey(), report);
}

// A package customer by her key first, then by today's rules (taking the key as it goes).
std::optional<PackageCustomer> findPackageCustomer(db::Connection& c, LocalCustomers& local, const Source& s, const db::Row& r,
                                                   const Recodes& recodes, Report& report) {
  if (LocalCustomer* keyed = keyedCustomer(c, local, s, r, recodes, report))
    return PackageCustomer{r.text(QStringLiteral("number")), packageFamily(s, r), keyed, true};
  std::optional<PackageCustomer> known = matchPackageCustomer(local, s, r, report, recodes);
  if (known && known->customer) keyOfMatched(c, local, *known->customer, rowKey(s, r), report);
  return known;
}

bool newer(const QString& package, const QString& local) {
  return !package.trimmed().isEmpty() && !local.trimmed().isEmpty() && package > local;
}

// What an update never takes from a package row: her key (kept or taken apart), and for a customer
// found by her key her code and name, which the rule of keys settles.
QStringList keptApart(bool byKey) {
  QStringList out{QStringLiteral("khkey")};
  if (byKey) out << QStringLiteral("number") << QStringLiteral("name") << QStringLiteral("spelling");
  return out;
}

const QStringList kRunning{QStringLiteral("jf"), QStringLiteral("xfmoney"), QStringLiteral("ysmoney"), QStringLiteral("yfmoney")};
const QStringList kOpening{QStringLiteral("qcjf"), QStringLiteral("qcxfmoney"), QStringLiteral("qcysmoney"), QStringLiteral("qcyfmoney")};

// The head office's customers at a branch: matched by code, opening differences moved into the
// running values and the subjects. One transaction per customer.
void branchCustomers(db::Connection& c, const Source& s, const QSet<QString>& memos, const Recodes& recodes, Report& report) {
  LocalCustomers local = localCustomers(c);
  for (const size_t at : keyedFirst(local, s)) {
    const db::Row& r = s.rows[at];
    db::Transaction t(c);
    const std::optional<PackageCustomer> known = findPackageCustomer(c, local, s, r, recodes, report);
    if (!known) {
      t.commit();
      continue;
    }
    const QString& number = known->number;
    const std::optional<QString>& family = known->family;
    double open[4] = {r.real(kOpening[0]), r.real(kOpening[1]), r.real(kOpening[2]), r.real(kOpening[3])};
    if (known->customer) {
      LocalCustomer& l = *known->customer;
      // An opening value the package lacks is no change to it.
      const double held[4] = {l.qcjf, l.qcxfmoney, l.qcysmoney, l.qcyfmoney};
      for (int i = 0; i < 4; ++i)
        if (!s.has(kOpening[i])) open[i] = held[i];
      const QString pjrq = r.text(QStringLiteral("pjrq"));
      // Her 购买次数 runs here as her running values do: the branch posts every sale of hers it holds.
      if (newer(pjrq, l.pjrq)) {
        package::updateRow(c, QStringLiteral("customer"), l.id,
                           package::PackageRowCopy(r, QStringList{QStringLiteral("id"), QStringLiteral("gmcs")} + kRunning + keptApart(known->byKey), memos));
        l.pjrq = pjrq;
        ++report.added;
      }
      const double before[4] = {l.qcjf, l.qcxfmoney, l.qcysmoney, l.qcyfmoney};
      if (open[0] != before[0] || open[1] != before[1] || open[2] != before[2] || open[3] != before[3]) {
        c.exec(QStringLiteral("UPDATE customer SET qcjf = ?, qcxfmoney = ?, qcysmoney = ?, qcyfmoney = ?, "
                              "jf = COALESCE(jf, 0) + ?, xfmoney = COALESCE(xfmoney, 0) + ?, ysmoney = COALESCE(ysmoney, 0) + ?, "
                              "yfmoney = COALESCE(yfmoney, 0) + ? WHERE id = ?"),
               {open[0], open[1], open[2], open[3], open[0] - before[0], open[1] - before[1], open[2] - before[2],
                open[3] - before[3], l.id});
        moveOpening(c, open[2] - before[2], open[3] - before[3]);
        l.qcjf = open[0];
        l.qcxfmoney = open[1];
        l.qcysmoney = open[2];
        l.qcyfmoney = open[3];
        ++report.added;
      }
    } else {
      RowValues v = package::PackageRowCopy(r, {QStringLiteral("id")}, memos);
      const qint64 id = common::NextId(c, QStringLiteral("customer"));
      package::setValue(v, QStringLiteral("id"), id);
      for (int i = 0; i < 4; ++i) {
        package::setValue(v, kOpening[i], open[i]);
        package::setValue(v, kRunning[i], open[i]);
      }
      package::insertRow(c, QStringLiteral("customer"), v);
      // Her 购买次数 comes with the row and counts the package's sales, which posting here counts
      // again; one counted again from the documents here counts only what is posted.
      if (!documentsBackTo(c, recodes, r, id)) report.addedCustomers.insert(id);
      moveOpening(c, open[2], open[3]);
      local.add(family.value_or(QString()), number,
                {id, r.text(QStringLiteral("name")), r.text(QStringLiteral("pjrq")), open[0], open[1], open[2], open[3], rowKey(s, r)});
      ++report.added;
    }
    t.commit();
    fault("customer");
  }
}

// The other site's customers at the head office: new ones with zero balances and no purchases (posting
// the imported sales counts them here), changed ones without their balances and purchase count. `use`
// of an earlier package goes into yt.
void headOfficeCustomers(db::Connection& c, const Source& s, const QSet<QString>& memos, const Recodes& recodes, Report& report) {
  const std::vector<db::Row> uses = useValues(s);
  LocalCustomers local = localCustomers(c);
  const QStringList counted = kOpening + kRunning + QStringList{QStringLiteral("gmcs")};
  const QStringList leaveOut = QStringList{QStringLiteral("id")} + counted;
  for (const size_t i : keyedFirst(local, s)) {
    const db::Row& r = s.rows[i];
    db::Transaction t(c);
    const std::optional<PackageCustomer> known = findPackageCustomer(c, local, s, r, recodes, report);
    if (!known) {
      t.commit();
      continue;
    }
    const QString& number = known->number;
    const std::optional<QString>& family = known->family;
    RowValues v = package::PackageRowCopy(r, leaveOut + keptApart(known->byKey), memos);
    if (!uses.empty()) package::setValue(v, QStringLiteral("yt"), uses[i].at(0));
    if (!known->customer) {
      const qint64 id = common::NextId(c, QStringLiteral("customer"));
      package::setValue(v, QStringLiteral("id"), id);
      for (const QString& col : counted) package::setValue(v, col, 0);
      // A customer of a package from before keys takes one here, which the branch takes back.
      const QString key = rowKey(s, r).isEmpty() ? common::newRowKey() : rowKey(s, r);
      package::setValue(v, QStringLiteral("khkey"), key);
      package::insertRow(c, QStringLiteral("customer"), v);
      documentsBackTo(c, recodes, r, id);
      local.add(family.value_or(QString()), number, {id, r.text(QStringLiteral("name")), r.text(QStringLiteral("pjrq")), 0, 0, 0, 0, key});
      ++report.added;
    } else if (newer(r.text(QStringLiteral("pjrq")), known->customer->pjrq)) {
      package::updateRow(c, QStringLiteral("customer"), known->customer->id, v);
      known->customer->pjrq = r.text(QStringLiteral("pjrq"));
      ++report.added;
    }
    t.commit();
    fault("customer");
  }
}

// How a record's or a document's customer is found on this side: through the package's customer of
// its id, by that customer's family and code.
struct CustomerMap {
  struct Named {
    std::optional<QString> family{};
    QString number{};
    std::optional<QString> name{};
    QString key{};
  };
  std::optional<Source> package{};  // customer.db, when it could be read
  QHash<QString, Named> ofId{};     // package customer id -> its family, code and name
  LocalCustomers local{};
  Recodes recoded{};                // package customers that are a local one under another code, or back
  // Once the customers section ran, a key not held here is a customer left out. Before (the recode
  // search), a key not held yet goes by today's rules.
  bool keysSettled = false;

  // The local customer of a package customer id; byCode and byName: the code (and the name, when
  // filled) to go by when the package lacks that customer (records carry their customer's code and
  // name, documents do not). A local customer of another name is none.
  LocalCustomers::Match find(const QVariant& packageId, const QString& byCode = {}, const QString& byName = {}) {
    const auto named = ofId.constFind(db::valueText(packageId).trimmed());
    // A package customer with a key is the customer of that key here, or none (held back: never
    // another person of her code).
    if (named != ofId.constEnd() && !named->key.isEmpty()) {
      if (LocalCustomer* l = local.ofRowKey(named->key)) return {l, {}};
      if (keysSettled) return {};
    }
    const auto recode = recoded.same.constFind(db::valueText(packageId).trimmed());
    if (recode != recoded.same.constEnd()) {
      const CustomerCode here = local.codeOfId.value(*recode);
      return local.find(here.family, here.number);
    }
    LocalCustomers::Match m;
    std::optional<QString> name;
    if (named != ofId.constEnd()) {
      m = local.find(named->family, named->number);
      name = named->name;
    } else if (!byCode.isEmpty()) {
      m = local.find(std::nullopt, byCode);
      if (!byName.trimmed().isEmpty()) name = byName;
    }
    if (m.customer && otherName(name, *m.customer)) return {};
    return m;
  }
};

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
    readHeldNumbers();
    if (useColumn) findUseColumn();
  }

  // The customer (0: none) of the document here that an unreversed package head is the same as;
  // nothing when none is: the evidence that a package customer is a local one under another code.
  std::optional<qint64> sameHolderCustomer(qint64 rowid) {
    const std::vector<db::Row> one = heads_.table->rowsAt(heads_.columns, {rowid});
    if (one.empty() || one.front().text(QStringLiteral("ifrollback")) == QLatin1String("true")) return std::nullopt;
    const QString key = keyOf(one.front());
    if (const auto byKey = keys_.constFind(key); !key.isEmpty() && byKey != keys_.constEnd())
      return byKey->reversed ? std::nullopt : std::optional<qint64>(byKey->customer);
    const auto held = numbers_.constFind(slot(one.front().text(QStringLiteral("number")), one.front().text(QStringLiteral("djtype"))));
    if (held == numbers_.constEnd()) return std::nullopt;
    const Holder* same = sameDocument(*held, one.front());
    if (!same || same->reversed) return std::nullopt;
    return same->customer;
  }

  // Heads are read one at a time, in the file's order: a package may hold many. Their numbers and
  // reversal flags, read first, pass over most heads of a package imported before.
  void run() {
    const KeyRows order = heads_.table->keys(QStringLiteral("id"));
    const KeyRows headNumbers = keysOf("number"), reversed = keysOf("ifrollback"), descriptions = keysOf("description");
    const KeyRows headKeys = keyed_ ? keysOf("djkey") : KeyRows{}, types = keysOf("djtype");
    // A sweep record belongs to its reversed document here as its red copy does (common::IsSweepRecord,
    // a reversed head of its number and type in the package), so a clerk's remark of that text stays a document.
    const QSet<QString> reversedHeads = reversedNumbersAndTypes(order, headNumbers, reversed);
    for (size_t i = 0; i < order.size(); ++i) {
      if (i < reversed.size() && reversed[i].first == QLatin1String("true")) continue;
      if (i < descriptions.size() && common::IsSweepRecordDescription(descriptions[i].first) && sweepRecord(order[i].second, reversedHeads))
        continue;
      // A key held here is this document, whatever number either site gives it now.
      if (const QString key = i < headKeys.size() ? headKeys[i].first.trimmed() : QString(); !key.isEmpty() && keys_.contains(key)) continue;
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
    const QString sql = QStringLiteral("SELECT id, number, djtype AS held_type, customerid, ifrollback, rq AS held_date, %1 AS held_key%2 FROM maincheck");
    for (const db::Row& r : c_.query(sql.arg(key, sameColumns))) {
      const QVariant customer = r.value(QStringLiteral("customerid"));
      hold(slot(r.text(QStringLiteral("number")), r.text(QStringLiteral("held_type"))),
           {r.integer(QStringLiteral("id")), fingerprint(r), namesRow(customer) ? customer.toLongLong() : 0,
            r.text(QStringLiteral("ifrollback")) == QLatin1String("true"), r.text(QStringLiteral("held_date")).trimmed(),
            r.text(QStringLiteral("held_key")).trimmed()});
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
    const qint64 id = store(h, rowid, *customerId);
    ++report_.added;
    hold(slot(number, h.text(QStringLiteral("djtype"))), {id, fingerprint(h), *customerId, false, h.text(QStringLiteral("rq")).trimmed(), keyOf(h)});
    fault("maincheck");
  }

  // The head and its lines under new ids, in one transaction; answers the head's id.
  qint64 store(const db::Row& h, qint64 rowid, qint64 customerId) {
    db::Transaction t(c_);
    RowValues v = package::PackageRowCopy(h, {QStringLiteral("id")}, memos_);
    const qint64 id = common::NextId(c_, QStringLiteral("maincheck"));
    package::setValue(v, QStringLiteral("id"), id);
    if (!h.text(QStringLiteral("djtype")).contains(QStringLiteral("订单"))) package::setValue(v, QStringLiteral("ifcheck"), QStringLiteral("false"));
    if (namesRow(h.value(QStringLiteral("customerid")))) package::setValue(v, QStringLiteral("customerid"), customerId);
    if (!use_.isEmpty()) package::setValue(v, QStringLiteral("yt"), heads_.table->rowsAt({use_}, {rowid}).at(0).at(0));
    headInserter_.insert(v);
    // A customer added by this run came with the 购买次数 of the package, which counts this sale; the
    // sale arrives unposted and its posting here counts it again.
    if (!report_.branchPackage && report_.addedCustomers.contains(customerId) && common::CountsPurchases(h.text(QStringLiteral("djtype"))) &&
        common::CountsPurchase(h.real(QStringLiteral("sfmoney")), h.real(QStringLiteral("jfchange")) + h.real(QStringLiteral("jsrjfchange"))))
      c_.exec(QStringLiteral("UPDATE customer SET gmcs = gmcs - 1 WHERE id = ? AND gmcs > 0"), {customerId});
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
  QString use_;  // the package's "use" column, stored as the purpose (yt)
  std::optional<Source> lineSource_;
  QHash<QString, std::vector<qint64>> lineRows_;
  package::Inserter headInserter_, lineInserter_;
};

void documents(db::Connection& c, package::Package& pkg, const Source& heads, CustomerMap& customers,
               const QSet<QString>& memos, const QString& notReadable, bool useColumn, Report& report) {
  DocumentImport(c, pkg, heads, customers, memos, notReadable, useColumn, report).run();
}

CustomerMap customerMap(db::Connection& c, package::Package& pkg) {
  CustomerMap m;
  try {
    m.package = openSource(c, pkg, QStringLiteral("customer"));
  } catch (const std::exception&) {
    m.package.reset();
  }
  if (m.package && !(m.package->has(QStringLiteral("id")) && m.package->has(QStringLiteral("number")))) m.package.reset();
  if (m.package)
    for (const db::Row& r : m.package->rows)
      m.ofId.insert(db::valueText(r.value(QStringLiteral("id"))).trimmed(),
                    {packageFamily(*m.package, r), r.text(QStringLiteral("number")), packageName(*m.package, r), rowKey(*m.package, r)});
  m.local = localCustomers(c);
  return m;
}

// The package customers that are a local customer under another code, recoded (and perhaps renamed)
// at either site: decided from the documents, never the name. A package customer whose code (in
// her family) this site does not hold is the local customer on whom this site holds her documents
// (the same documents by the same-document test), when they are all on one customer and the package
// does not carry that customer's own code. When they are all on one customer 客户清理 removed here,
// she is that one coming back: added as new, she takes those documents back. Reads only; anything the
// package lacks for this finds none.
Recodes findRecodes(db::Connection& c, package::Package& pkg, CustomerMap& customers, const QSet<QString>& memos) {
  if (!customers.package) return {};
  QSet<QString> packageCodes;  // family and code
  for (const db::Row& r : customers.package->rows)
    packageCodes.insert(customerKey(packageFamily(*customers.package, r).value_or(QString()), r.text(QStringLiteral("number"))));
  QHash<QString, std::optional<QString>> unknown;  // package id -> her family: customers whose code this site does not hold
  QHash<QString, qint64> otherNamed;               // package id -> the local customer of her code under another name
  QHash<QString, QString> keyOf;  // package id -> her key, when she has one
  for (const db::Row& r : customers.package->rows) {
    const std::optional<QString> family = packageFamily(*customers.package, r);
    const QString key = rowKey(*customers.package, r);
    if (!key.isEmpty()) keyOf.insert(packageId(r), key);
    if (customers.local.ofRowKey(key)) continue;  // the key says who she is
    const LocalCustomers::Match known = customers.local.find(family, r.text(QStringLiteral("number")));
    if (!known.customer && known.doubled.isEmpty()) unknown.insert(db::valueText(r.value(QStringLiteral("id"))).trimmed(), family);
    if (known.customer && otherName(packageName(*customers.package, r), *known.customer))
      otherNamed.insert(db::valueText(r.value(QStringLiteral("id"))).trimmed(), known.customer->id);
  }
  if (unknown.isEmpty() && otherNamed.isEmpty()) return {};
  Recodes out;
  try {
    std::optional<Source> heads = openSource(c, pkg, QStringLiteral("maincheck"), false);
    if (!heads || !heads->has(QStringLiteral("customerid")) || !heads->has(QStringLiteral("number"))) return {};
    Report unused;
    DocumentImport held(c, pkg, *heads, customers, memos, kImportFailed, false, unused);
    QHash<QString, QSet<qint64>> holders, removed;  // package id -> the local customers her documents here are on
    for (const auto& [customerId, rowid] : heads->table->keys(QStringLiteral("customerid"))) {
      const QString id = customerId.trimmed();
      if (!unknown.contains(id) && !otherNamed.contains(id)) continue;
      // A document here on no customer tells nothing of her.
      const std::optional<qint64> local = held.sameHolderCustomer(rowid);
      if (!local || *local == 0) continue;
      if (otherNamed.contains(id)) {
        if (otherNamed.value(id) == *local) out.renamed.insert(id);
        continue;
      }
      (customers.local.codeOfId.contains(*local) ? holders : removed)[id].insert(*local);
    }
    for (auto it = removed.cbegin(); it != removed.cend(); ++it)
      if (it->size() == 1 && !holders.contains(it.key())) out.returning.insert(it.key(), *it->cbegin());
    for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
      if (it->size() != 1) continue;
      const qint64 local = *it->cbegin();
      const auto code = customers.local.codeOfId.constFind(local);
      const std::optional<QString> family = unknown.value(it.key());
      if (family && code->family && *family != *code->family) continue;
      if (packageCodes.contains(customerKey(code->family.value_or(QString()), code->number))) continue;
      // Two keys are two people, whatever documents they seem to share.
      const LocalCustomer* l = customers.local.ofId(local);
      if (l && !l->key.isEmpty() && keyOf.contains(it.key())) continue;
      out.same.insert(it.key(), local);
    }
  } catch (const std::exception&) {
    return {};  // the documents section says what is wrong with the package
  } catch (const Stop&) {
    return {};
  }
  return out;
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

// The earliest date of this site's unreversed documents on these customers; empty when none (or
// when it cannot be read: the advice then names no date).
QString firstDocumentOn(db::Connection& c, const QList<qint64>& customers) {
  QString first;
  try {
    for (const qint64 id : customers) {
      const QString date = db::valueText(c.scalar(
          QStringLiteral("SELECT min(rq) FROM maincheck WHERE customerid = ? AND coalesce(ifrollback, '') <> 'true'"), {id}));
      if (!date.trimmed().isEmpty() && (first.isEmpty() || date.trimmed() < first)) first = date.trimmed();
    }
  } catch (const std::exception&) {
    return {};
  }
  return first;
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

// The branch's partner prefixes a branch package carries (systemset.db: its 自动编号配置 prefix rows
// alone); none from an older package, whose head-office codes then stand.
QHash<QString, QString> packagePrefixes(db::Connection& c, package::Package& pkg) {
  QHash<QString, QString> out;
  try {
    const std::optional<Source> s = openSource(c, pkg, QStringLiteral("systemset"));
    if (!s || !s->has(QStringLiteral("mkey")) || !s->has(QStringLiteral("name")) || !s->has(QStringLiteral("f_value"))) return {};
    for (const char* kind : {"零售客户", "批发客户", "供货商"}) {
      const QString k = QString::fromUtf8(kind);
      for (const db::Row& r : s->rows)
        if (r.text(QStringLiteral("mkey")) == QString::fromUtf8(common::kAutoNumberGroup) && r.text(QStringLiteral("name")) == k + QStringLiteral("自动编号前缀"))
          out.insert(common::NumberFamilyOfKind(k), r.text(QStringLiteral("f_value")).trimmed());
    }
  } catch (const std::exception&) {
    return {};
  }
  return out;
}

// The reply of a run: a stop's or a failure's, else "true" or the list of what was left out.
Outcome finished(const std::optional<Outcome>& stopped, const Report& report) {
  if (stopped) return *stopped;
  if (report.empty()) return {common::reply::kTrue, QStringLiteral("intemp"), {}, report.added == 0};
  return {report.text(), QStringLiteral("intemp"), report.summary(), false, report.items()};
}

Outcome runHeadOfficeImport(db::Connection& c, package::Package& pkg, const MemoColumns& memos) {
  if (std::optional<Outcome> refused = refusedPackage(pkg, PackageKind::HeadOffice)) return *refused;
  CustomerMap customers = customerMap(c, pkg);
  customers.recoded = findRecodes(c, pkg, customers, memos.maincheck);
  const Recodes& recodes = customers.recoded;
  if (std::optional<Outcome> refused = refusedPrefixes(c, pkg, recodes)) return *refused;
  Report report = startReport(c, false);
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
  return finished(stopped, report);
}

Outcome runBranchImport(db::Connection& c, package::Package& pkg, const MemoColumns& memos) {
  if (std::optional<Outcome> refused = refusedPackage(pkg, PackageKind::Branch)) return *refused;
  Report report = startReport(c, true);
  report.branchPrefixes = packagePrefixes(c, pkg);
  std::optional<Outcome> stopped;
  QString at = fileOf(QStringLiteral("customer"));
  try {
    CustomerMap customers = customerMap(c, pkg);
    customers.recoded = findRecodes(c, pkg, customers, memos.maincheck);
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
  return finished(stopped, report);
}

// The reply, and one line in the log for any reply but "true", and for a "true" that brought nothing:
// the window answers both alike.
QString logged(const QString& method, const Outcome& out) {
  if (out.reply != common::reply::kTrue)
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
  const Outcome out = runHeadOfficeImport(c, pkg, memos);
  return {logged(QStringLiteral("dralldata"), out), out.advice};
}

ImportResult importBranchPackage(db::Connection& c, const QString& folder, const MemoColumns& memos) {
  package::Package pkg(folder, packageTables());
  const Outcome out = runBranchImport(c, pkg, memos);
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
