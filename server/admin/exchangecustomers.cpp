#include "exchangecustomers.h"

#include "common/catalogue.h"
#include "common/customerfigures.h"
#include "common/rowkey.h"
#include "common/settings.h"

#include <algorithm>

namespace admin::imports {

namespace {

using package::RowValues;

// The column `use` of a package of an earlier version, whose value goes into yt: one row per package
// row, or none when the package has no such column.
std::vector<db::Row> useValues(const Source& s) {
  for (const db::Column& col : s.table->columns())
    if (col.name.compare(QLatin1String("use"), Qt::CaseInsensitive) == 0) return s.table->rows({col.name});
  return {};
}

// A package customer's code and family and the local customer they name (none when new here).
struct PackageCustomer {
  QString number{};
  std::optional<QString> family{};
  LocalCustomer* customer = nullptr;
  bool byKey = false;  // found by her key: her code and name are settled apart
  bool heldBack = false;  // her change is not taken: its code is another person's here
};

QString otherNameItem(const QString& code, const QString& packageName, const QString& localName) {
  return QStringLiteral("%1（数据包中：%2；本系统中：%3）").arg(code, packageName, localName);
}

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

// The code the branch gives its customer of two people under one code: the next under the branch's
// own prefix for her family, above every code of that prefix this site and the package hold. None
// while the branch has no prefix of its own for the family (at the head office: the package tells
// none, or the head office's own): the reply asks it to choose one first.
QString freeCodeApart(const LocalCustomers& local, const Source& s, const QString& family, const Report& report) {
  const QString prefix = report.branchPrefixes.value(family).trimmed();
  if (prefix.isEmpty() || (report.branchPackage && prefix == report.ownPrefixes.value(family).trimmed())) return {};
  qint64 largest = local.largestAfter(family, prefix);
  for (const db::Row& other : s.rows) {
    const QString n = other.text(QStringLiteral("number"));
    if (packageFamily(s, other).value_or(family) == family && n.startsWith(prefix) && n.size() > prefix.size() &&
        trailingDigits(n) == n.size() - prefix.size())
      largest = std::max(largest, n.mid(prefix.size()).toLongLong());
  }
  return prefix + QStringLiteral("%1").arg(largest + 1, 6, 10, QLatin1Char('0'));
}

// Two people under one code: the package's customer packageName and the local one here. The branch's
// customer (the package's at the head office, the local one at a branch) takes the free code.
void twoPeople(const LocalCustomers& local, const Source& s, Report& report, const QString& family, const QString& code,
               const QString& packageName, const LocalCustomer& here) {
  if (!report.branchPackage && here.id != 0) report.twoPeopleHere << here.id;
  report.twoPeopleOneCode(family, code, report.branchPackage ? packageName : here.name.trimmed(),
                          report.branchPackage ? here.name.trimmed() : packageName, freeCodeApart(local, s, family, report));
}

// A customer added from a package of another year (Report::fromFigures) starts from her figures at
// the package's site as her opening and running values; what the documents held here moved is in
// them already, so her opening values here are the rest. The documents the run brings take theirs
// off as they are stored (DocumentImport::store), and their posting here adds it back.
void startFromPackageFigures(db::Connection& c, qint64 id) {
  const common::Figures held = common::HeldFigures(c, id);
  c.exec(QStringLiteral("UPDATE customer SET qcjf = qcjf - ?, qcxfmoney = qcxfmoney - ?, qcgmcs = qcgmcs - ? WHERE id = ?"),
         {held.jf, held.xfmoney, held.gmcs, id});
  common::RecountCustomerFigures(c, id);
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
  // customer another code. So, at the head office, is a key it does not hold against a keyless
  // customer of her code here on whom none of the package's documents are: she has the key the branch
  // gave her, this one none, and nothing they share says they are one.
  const bool keyAgainstKeyless = report.branchPackage && !key.isEmpty() && known.customer && known.customer->key.isEmpty() &&
                                 !recodes.keylessSharing.contains(packageId(r));
  if ((!key.isEmpty() && known.customer && !known.customer->key.isEmpty() && known.customer->key != key) || keyAgainstKeyless) {
    twoPeople(local, s, report, p.family.value_or(QString()), p.number, r.text(QStringLiteral("name")).trimmed(), *known.customer);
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
// name are the package's when they were set later (setLater); two changes stamped alike go by the
// code and name themselves. Between rows from before stamps they are the head office's, unless the
// code the head office holds is of the branch's prefix: then the branch's. Both sites read the same
// stamps and codes, so they settle alike and never flip; a code taken that another customer holds
// here is two people under one code (heldBack: the package's change is not taken). Nothing for any
// other row.
LocalCustomer* keyedCustomer(db::Connection& c, LocalCustomers& local, const Source& s, const db::Row& r, const Recodes& recodes,
                             Report& report, bool& heldBack) {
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
  const std::optional<bool> later = setLater(rowStamp(s, r), held->stamp);
  const bool stampedAlike = later && !*later && rowStamp(s, r) == held->stamp;
  bool takes = false;
  if (stampedAlike)
    takes = number + QLatin1Char('\n') + name > here.number + QLatin1Char('\n') + held->name.trimmed();
  else if (later)
    takes = *later;
  else
    takes = report.branchCode(family, report.branchPackage ? here.number : number) == report.branchPackage;
  if (!takes || number.isEmpty()) return held;
  const bool recode = number != here.number;
  const bool rename = s.has(QStringLiteral("name")) && !name.isEmpty() && name != held->name.trimmed();
  if (!recode && !rename) return held;
  if (recode) {
    const LocalCustomers::Match taken = local.find(here.family, number);
    if (!taken.doubled.isEmpty() || (taken.customer && taken.customer->id != id)) {
      const LocalCustomer none{};
      twoPeople(local, s, report, family, number, name.isEmpty() ? held->name.trimmed() : name, taken.customer ? *taken.customer : none);
      heldBack = true;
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
  bool heldBack = false;
  if (LocalCustomer* keyed = keyedCustomer(c, local, s, r, recodes, report, heldBack))
    return PackageCustomer{r.text(QStringLiteral("number")), packageFamily(s, r), keyed, true, heldBack};
  std::optional<PackageCustomer> known = matchPackageCustomer(local, s, r, report, recodes);
  if (known && known->customer) keyOfMatched(c, local, *known->customer, rowKey(s, r), report);
  return known;
}

bool newer(const QString& package, const QString& local) {
  return !package.trimmed().isEmpty() && !local.trimmed().isEmpty() && package > local;
}

// Whether an update takes the package row's master values: set later (setLater); between rows from
// before stamps, a later last sale (pjrq) as before. The row's stamp comes with them.
bool takesRow(const Source& s, const db::Row& r, const PackageCustomer& p) {
  if (p.heldBack) return false;
  const std::optional<bool> later = setLater(rowStamp(s, r), p.customer->stamp);
  return later ? *later : newer(r.text(QStringLiteral("pjrq")), p.customer->pjrq);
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
// Her 购买次数 and the part of it 年结存 kept of the closed years: each site counts them of the sales it
// posts, so a changed customer's row never brings them.
const QStringList kPurchases{QStringLiteral("gmcs"), QStringLiteral("qcgmcs")};

// Her member level, where this set has level rows (打折配置, which no package carries): posting here
// sets it from the points it gives her, as it sets her 购买次数, so a changed customer's row never
// brings it. Without level rows she keeps the level the package gives (a branch the head office's).
QStringList levelCountedHere(db::Connection& c) {
  return common::ReadDiscountTiers(c).isEmpty() ? QStringList{} : QStringList{QStringLiteral("hyjb")};
}

}  // namespace

LocalCustomers localCustomers(db::Connection& c) {
  LocalCustomers out;
  for (const db::Row& r :
       c.query(QStringLiteral("SELECT id, number, name, pjrq, class, qcjf, qcxfmoney, qcysmoney, qcyfmoney, khkey, khstamp FROM customer ORDER BY id")))
    out.add(common::CustomerFamily(r.text(QStringLiteral("class"))), r.text(QStringLiteral("number")),
            {r.integer(QStringLiteral("id")), r.text(QStringLiteral("name")), r.text(QStringLiteral("pjrq")), r.real(QStringLiteral("qcjf")),
             r.real(QStringLiteral("qcxfmoney")), r.real(QStringLiteral("qcysmoney")), r.real(QStringLiteral("qcyfmoney")),
             r.text(QStringLiteral("khkey")).trimmed(), r.text(QStringLiteral("khstamp")).trimmed()});
  return out;
}

QString rowKey(const Source& s, const db::Row& r) {
  return s.has(QStringLiteral("khkey")) ? r.text(QStringLiteral("khkey")).trimmed() : QString();
}
QString rowStamp(const Source& s, const db::Row& r) {
  return s.has(QStringLiteral("khstamp")) ? r.text(QStringLiteral("khstamp")).trimmed() : QString();
}
std::optional<bool> setLater(const QString& packageStamp, const QString& localStamp) {
  if (packageStamp.isEmpty() && localStamp.isEmpty()) return std::nullopt;
  return packageStamp > localStamp;
}
QString packageId(const db::Row& r) { return db::valueText(r.value(QStringLiteral("id"))).trimmed(); }

std::optional<QString> packageFamily(const Source& s, const db::Row& r) {
  if (!s.has(QStringLiteral("class"))) return std::nullopt;
  return common::CustomerFamily(r.text(QStringLiteral("class")));
}

std::optional<QString> packageName(const Source& s, const db::Row& r) {
  if (!s.has(QStringLiteral("name"))) return std::nullopt;
  return r.text(QStringLiteral("name"));
}
bool otherName(const std::optional<QString>& packageName, const LocalCustomer& local) {
  return packageName && !packageName->trimmed().isEmpty() && !local.name.trimmed().isEmpty() &&
         packageName->trimmed() != local.name.trimmed();
}

// Each customer of the package, keyed rows first, in a transaction of her own: body(row index, row,
// the customer found) for every row found here or to be added; a row found nowhere was reported.
template <typename Body>
void eachPackageCustomer(db::Connection& c, const Source& s, LocalCustomers& local, const Recodes& recodes, Report& report, Body body) {
  for (const size_t at : keyedFirst(local, s)) {
    const db::Row& r = s.rows[at];
    db::Transaction t(c);
    const std::optional<PackageCustomer> known = findPackageCustomer(c, local, s, r, recodes, report);
    if (!known) {
      t.commit();
      continue;
    }
    body(at, r, *known);
    t.commit();
    fault("customer");
  }
}

void branchCustomers(db::Connection& c, const Source& s, const QSet<QString>& memos, const Recodes& recodes, Report& report) {
  LocalCustomers local = localCustomers(c);
  const QStringList ownLevel = levelCountedHere(c);
  eachPackageCustomer(c, s, local, recodes, report, [&](size_t, const db::Row& r, const PackageCustomer& known) {
    const QString& number = known.number;
    const std::optional<QString>& family = known.family;
    double open[4] = {r.real(kOpening[0]), r.real(kOpening[1]), r.real(kOpening[2]), r.real(kOpening[3])};
    if (known.customer) {
      LocalCustomer& l = *known.customer;
      // An opening value the package lacks is no change to it.
      const double held[4] = {l.qcjf, l.qcxfmoney, l.qcysmoney, l.qcyfmoney};
      for (int i = 0; i < 4; ++i)
        if (!s.has(kOpening[i])) open[i] = held[i];
      const QString pjrq = r.text(QStringLiteral("pjrq"));
      // Her 购买次数 runs here as her running values do: the branch posts every sale of hers it holds.
      if (takesRow(s, r, known)) {
        package::updateRow(c, QStringLiteral("customer"), l.id,
                           package::PackageRowCopy(r, QStringList{QStringLiteral("id")} + kPurchases + kRunning + kOpening + ownLevel + keptApart(known.byKey),
                                                   memos));
        l.pjrq = pjrq;
        l.stamp = rowStamp(s, r);
        ++report.added;
      }
      const double before[4] = {l.qcjf, l.qcxfmoney, l.qcysmoney, l.qcyfmoney};
      // Opening values of another year are no change to this one's: the documents between the two
      // year-ends are posted at both sites, and would count twice.
      if (report.sameYear && (open[0] != before[0] || open[1] != before[1] || open[2] != before[2] || open[3] != before[3])) {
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
      if (!report.sameYear) {
        // Opening values of another year are not this one's: her figures are taken as they stand.
        for (int i = 0; i < 2; ++i) {
          package::setValue(v, kOpening[i], r.real(kRunning[i]));
          package::setValue(v, kRunning[i], r.real(kRunning[i]));
        }
        package::setValue(v, QStringLiteral("qcgmcs"), r.real(QStringLiteral("gmcs")));
        report.fromFigures.insert(id);
      }
      package::insertRow(c, QStringLiteral("customer"), v);
      if (!report.sameYear) {
        documentsBackTo(c, recodes, r, id);
        startFromPackageFigures(c, id);
      } else if (!documentsBackTo(c, recodes, r, id)) {
        // Her 购买次数 comes with the row and counts the package's sales, which posting here counts
        // again; one counted again from the documents here counts only what is posted.
        report.addedCustomers.insert(id);
      }
      moveOpening(c, open[2], open[3]);
      local.add(family.value_or(QString()), number,
                {id, r.text(QStringLiteral("name")), r.text(QStringLiteral("pjrq")), open[0], open[1], open[2], open[3], rowKey(s, r), rowStamp(s, r)});
      ++report.added;
    }
  });
}

// The other site's customers at the head office: new ones with zero balances and no purchases (posting
// the imported sales counts them here), changed ones without their balances and purchase count. `use`
// of an earlier package goes into yt.
void headOfficeCustomers(db::Connection& c, const Source& s, const QSet<QString>& memos, const Recodes& recodes, Report& report) {
  const std::vector<db::Row> uses = useValues(s);
  LocalCustomers local = localCustomers(c);
  const QStringList counted = kOpening + kRunning + kPurchases;
  const QStringList leaveOut = QStringList{QStringLiteral("id")} + counted;
  const QStringList ownLevel = levelCountedHere(c);
  eachPackageCustomer(c, s, local, recodes, report, [&](size_t i, const db::Row& r, const PackageCustomer& known) {
    const QString& number = known.number;
    const std::optional<QString>& family = known.family;
    RowValues v = package::PackageRowCopy(r, leaveOut + keptApart(known.byKey) + (known.customer ? ownLevel : QStringList{}), memos);
    if (!uses.empty()) package::setValue(v, QStringLiteral("yt"), uses[i].at(0));
    if (!known.customer) {
      const qint64 id = common::NextId(c, QStringLiteral("customer"));
      package::setValue(v, QStringLiteral("id"), id);
      for (const QString& col : counted) package::setValue(v, col, 0);
      // A customer of a package from before keys takes one here, which the branch takes back.
      const QString key = rowKey(s, r).isEmpty() ? common::newRowKey() : rowKey(s, r);
      package::setValue(v, QStringLiteral("khkey"), key);
      package::insertRow(c, QStringLiteral("customer"), v);
      documentsBackTo(c, recodes, r, id);
      local.add(family.value_or(QString()), number, {id, r.text(QStringLiteral("name")), r.text(QStringLiteral("pjrq")), 0, 0, 0, 0, key, rowStamp(s, r)});
      ++report.added;
    } else if (takesRow(s, r, known)) {
      package::updateRow(c, QStringLiteral("customer"), known.customer->id, v);
      known.customer->pjrq = r.text(QStringLiteral("pjrq"));
      known.customer->stamp = rowStamp(s, r);
      ++report.added;
    }
  });
}

LocalCustomers::Match CustomerMap::find(const QVariant& packageId, const QString& byCode, const QString& byName) {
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

Recodes findRecodes(db::Connection& c, package::Package& pkg, CustomerMap& customers, const SameHolderCustomer& sameHolderCustomer) {
  if (!customers.package) return {};
  QSet<QString> packageCodes;  // family and code
  for (const db::Row& r : customers.package->rows)
    packageCodes.insert(customerKey(packageFamily(*customers.package, r).value_or(QString()), r.text(QStringLiteral("number"))));
  QHash<QString, std::optional<QString>> unknown;  // package id -> her family: customers whose code this site does not hold
  QHash<QString, qint64> otherNamed;               // package id -> the local customer of her code under another name
  QHash<QString, QString> keyOf;  // package id -> her key, when she has one
  QHash<QString, qint64> keyedOnKeyless;  // package id -> the keyless local customer of her code, her key not held here
  for (const db::Row& r : customers.package->rows) {
    const std::optional<QString> family = packageFamily(*customers.package, r);
    const QString key = rowKey(*customers.package, r);
    if (!key.isEmpty()) keyOf.insert(packageId(r), key);
    if (customers.local.ofRowKey(key)) continue;  // the key says who she is
    const LocalCustomers::Match known = customers.local.find(family, r.text(QStringLiteral("number")));
    if (!key.isEmpty() && known.customer && known.customer->key.isEmpty()) keyedOnKeyless.insert(packageId(r), known.customer->id);
    if (!known.customer && known.doubled.isEmpty()) unknown.insert(db::valueText(r.value(QStringLiteral("id"))).trimmed(), family);
    if (known.customer && otherName(packageName(*customers.package, r), *known.customer))
      otherNamed.insert(db::valueText(r.value(QStringLiteral("id"))).trimmed(), known.customer->id);
  }
  if (unknown.isEmpty() && otherNamed.isEmpty() && keyedOnKeyless.isEmpty()) return {};
  Recodes out;
  try {
    std::optional<Source> heads = openSource(c, pkg, QStringLiteral("maincheck"), false);
    if (!heads || !heads->has(QStringLiteral("customerid")) || !heads->has(QStringLiteral("number"))) return {};
    QHash<QString, QSet<qint64>> holders, removed;  // package id -> the local customers her documents here are on
    for (const auto& [customerId, rowid] : heads->table->keys(QStringLiteral("customerid"))) {
      const QString id = customerId.trimmed();
      if (!unknown.contains(id) && !otherNamed.contains(id) && !keyedOnKeyless.contains(id)) continue;
      // A document here on no customer tells nothing of her.
      const std::optional<qint64> local = sameHolderCustomer(*heads, rowid, false);
      if (!local || *local == 0) continue;
      if (keyedOnKeyless.value(id) == *local) out.keylessSharing.insert(id);
      if (otherNamed.contains(id)) {
        if (otherNamed.value(id) == *local) out.renamed.insert(id);
        continue;
      }
      (customers.local.codeOfId.contains(*local) ? holders : removed)[id].insert(*local);
    }
    // Her documents here as their introducer tell the same of one 客户清理 removed here: an introducer
    // without a purchase of her own comes back by them, her share counted again.
    if (heads->has(QStringLiteral("jsrid")))
      for (const auto& [introducerId, rowid] : heads->table->keys(QStringLiteral("jsrid"))) {
        const QString id = introducerId.trimmed();
        if (!unknown.contains(id)) continue;
        const std::optional<qint64> local = sameHolderCustomer(*heads, rowid, true);
        if (local && *local > 0 && !customers.local.codeOfId.contains(*local)) removed[id].insert(*local);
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

}  // namespace admin::imports
