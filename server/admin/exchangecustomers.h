// Customer identity in an exchange import: who a package customer is here (her key, then her family,
// code, name and documents), the recodes and returns the documents tell, and the customers sections of
// both imports. server/admin/README.md describes the rules.
#pragma once

#include "importreport.h"
#include "importsource.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace admin::imports {

using Report = ImportReport;

// Local customers by family (the first level of class) and code: customers of different families
// may share a code, and one family may hold a code twice, which an import reports and never guesses.
struct LocalCustomer {
  qint64 id{};
  QString name{};
  QString pjrq{};
  double qcjf{}, qcxfmoney{}, qcysmoney{}, qcyfmoney{};
  QString key{};  // khkey: her own identity at every site; empty on a row from before it
  QString stamp{};  // khstamp: when her master values were last set; empty on a row from before it
};
inline QString customerKey(const QString& family, const QString& number) { return family + QLatin1Char('\n') + number; }
inline QString shownCode(const QString& family, const QString& number) { return family.isEmpty() ? number : QString(family + QLatin1Char(' ') + number); }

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

LocalCustomers localCustomers(db::Connection& c);

// A package customer's key; empty from a package of an earlier version or for a row from before keys.
QString rowKey(const Source& s, const db::Row& r);
QString packageId(const db::Row& r);
// When a package customer's master values were last set; empty from a package of an earlier version.
QString rowStamp(const Source& s, const db::Row& r);
// Whether a package customer's master values were set after this site's: by the stamps of the change
// when either side has one (a row without one, from an earlier version or changed before stamps, is
// older than any stamped change); nothing when neither has one, and today's rules decide.
std::optional<bool> setLater(const QString& packageStamp, const QString& localStamp);
// The family of a package customer; nothing when the package has no class column.
std::optional<QString> packageFamily(const Source& s, const db::Row& r);
// The 全名 of a package customer; nothing when the package does not tell it.
std::optional<QString> packageName(const Source& s, const db::Row& r);
// A customer of the same family and code under another 全名 is another person, never merged (an
// empty name tells nothing).
bool otherName(const std::optional<QString>& packageName, const LocalCustomer& local);

// What this site's documents tell of package customers whose code it does not hold (package id ->
// a local id): she is a local customer under another code (same), or one 客户清理 removed here, whose
// documents stay on her old id and come back to her when she is added again (returning).
struct Recodes {
  QHash<QString, qint64> same{};
  QHash<QString, qint64> returning{};
  // Package customers whose code this site holds under another name and whose sales here are on that
  // customer: one customer renamed at one site, never two people.
  QSet<QString> renamed{};
  // Package customers with a key this site does not hold, on whose keyless customer of her code here
  // some of the package's documents are: one person, who takes the key.
  QSet<QString> keylessSharing{};
};


// The head office's customers at a branch: matched by code, opening differences moved into the
// running values and the subjects. One transaction per customer.
void branchCustomers(db::Connection& c, const Source& s, const QSet<QString>& memos, const Recodes& recodes, Report& report);
// The other site's customers at the head office: new ones with zero balances and no purchases (posting
// the imported sales counts them here), changed ones without their balances and purchase count. `use`
// of an earlier package goes into yt.
void headOfficeCustomers(db::Connection& c, const Source& s, const QSet<QString>& memos, const Recodes& recodes, Report& report);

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
  LocalCustomers::Match find(const QVariant& packageId, const QString& byCode = {}, const QString& byName = {});
};

CustomerMap customerMap(db::Connection& c, package::Package& pkg);

// The customer (0: none) of the document here that the unreversed package head of that rowid is the
// same as (samedocument.h), or (introducer) its introducer; nothing when none is.
using SameHolderCustomer = std::function<std::optional<qint64>(const Source& heads, qint64 rowid, bool introducer)>;

// The package customers that are a local customer under another code, recoded (and perhaps renamed)
// at either site: decided from the documents, never the name. A package customer whose code (in
// her family) this site does not hold is the local customer on whom this site holds her documents
// (the same documents by the same-document test), when they are all on one customer and the package
// does not carry that customer's own code. When they are all on one customer 客户清理 removed here,
// she is that one coming back: added as new, she takes those documents back. Reads only; anything the
// package lacks for this finds none.
Recodes findRecodes(db::Connection& c, package::Package& pkg, CustomerMap& customers, const SameHolderCustomer& sameHolderCustomer);

// The earliest date of this site's unreversed documents on these customers; empty when none (or
// when it cannot be read: the advice then names no date).
QString firstDocumentOn(db::Connection& c, const QList<qint64>& customers);

}  // namespace admin::imports
