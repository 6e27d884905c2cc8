// The reply of an exchange import: what was left out, as advice items and as the text the window
// shows, written from those items (server/admin/README.md, "Sections of dralldata").
#pragma once

#include "exchangeimport.h"

#include "common/autonumbers.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace admin {

// How many ASCII digits end a number: an automatic number's counter, after its prefix.
inline qsizetype trailingDigits(const QString& number) {
  qsizetype digits = 0;
  while (digits < number.size() && number.at(number.size() - 1 - digits) >= QLatin1Char('0') &&
         number.at(number.size() - 1 - digits) <= QLatin1Char('9'))
    ++digits;
  return digits;
}

// A document number held here by a different document: the package's document as shown, and the
// date its branch exports from (at the head office the held-back one's, at a branch its own holder's).
struct HeldNumber {
  QString number{};
  QString shown{};
  QString from{};
  bool reversedOnly = false;  // at a branch: held only by its own reversed documents
};

// The digits' prefix of a number: what stands before its last digits.
QString digitsPrefix(const QString& number);

// The introducer of an imported document whose introducer this site does not hold: an id no customer
// takes, so that posting gives her share to no one.
inline constexpr qint64 kIntroducerNotHere = -1;

struct ImportReport {
  std::vector<HeldNumber> held{};  // documents whose number a different local document holds
  QStringList documentsWithoutCustomer{};
  QStringList documentsWithoutIntroducer{};  // imported with no introducer here: her share goes to no one
  QStringList documentsRenumbered{};   // held here under their key and another number
  QString firstWithoutCustomer{};  // the earliest date of those documents
  QStringList recordsWithoutCustomer{};
  QStringList customersOfDoubledCodes{};
  QStringList doubledCodes{};      // "family code" held by two or more local customers
  QStringList customersOfOtherNames{};  // the code with the package's name and the local one
  QStringList otherNamesOfOneCustomer{};  // those of them that can only be one customer renamed
  QStringList renamedOfOtherSites{};      // at the head office, codes of another site's prefix the branch had from it
  QStringList renamedBySales{};           // and those whose sales here are on the customer of that code
  QList<qint64> maybeTwoHere{};     // the local customers of the others, perhaps other people
  QString firstOfMaybeTwo{};        // the earliest date of a document of this site on them
  std::vector<ImportAdvice> recoded{};  // package customers that are a local one under another code
  std::vector<ImportAdvice> renamed{};  // one customer under one code and two names
  std::vector<ImportAdvice> twoPeople{};  // two keys under one code: the branch's customer takes another
  QList<qint64> twoPeopleHere{};          // at a branch: its customers of those codes
  QString firstOfTwoPeople{};             // the earliest date of a document of this site on them
  QSet<QString> otherNameFamilies{};  // the families of the customers of another name
  QHash<QString, QString> ownPrefixes{};  // family -> the importing site's prefix for its kind
  QHash<QString, QString> branchPrefixes{};  // family -> the branch's prefix (at a branch its own)
  QString documentPrefix{};         // the importing site's prefix of document numbers
  qint64 documentCounter = 0;       // and the last number its numbering gave
  bool branchPackage = false;      // the head office's reply names each held-up document and the way
  int added = 0;                   // rows added and customers changed: a run without any brought nothing new
  QSet<qint64> addedCustomers{};   // at a branch: customers this run added, with the package's 购买次数
  // The two sites began their year on one day (or neither has closed one): at a branch the head
  // office's opening values are this year's too, and their differences move. Otherwise each site keeps
  // its own, which its documents continue.
  bool sameYear = true;
  int closedYearDocuments = 0;  // package documents dated before the day this site's year began: passed over
  // At a branch, customers this run added from a package of another year: they start from her figures
  // there, less what the documents held here and brought by this run move (DocumentImport::store).
  QSet<qint64> fromFigures{};

  void doubled(const QString& code) {
    if (!doubledCodes.contains(code)) doubledCodes << code;
  }
  // A code the importing site's numbering gives (its prefix for the family's kind and six digits);
  // without a family, that of any partner kind.
  bool ownCode(const std::optional<QString>& family, const QString& number) const {
    for (auto it = ownPrefixes.cbegin(); it != ownPrefixes.cend(); ++it)
      if ((!family || *family == it.key()) && !it.value().trimmed().isEmpty() && common::AutoNumberCounter(number, it.value())) return true;
    return false;
  }
  // Whether a customer of another name under this code can only be one customer renamed: at the head
  // office a code of its own numbering, at a branch a prefixed code that is not of its own numbering
  // (whose counter may have gone back). Any other code may have been given to two people.
  bool oneCustomer(const std::optional<QString>& family, const QString& number) const {
    if (branchPackage) return ownCode(family, number);
    const qsizetype digits = trailingDigits(number);
    return digits < number.size() && !ownCode(family, number);
  }
  // Whether a code is of the branch's prefix for the family: the prefix and digits after it.
  bool branchCode(const QString& family, const QString& number) const {
    const QString prefix = branchPrefixes.value(family).trimmed();
    return !prefix.isEmpty() && number.startsWith(prefix) && number.size() > prefix.size() &&
           trailingDigits(number) == number.size() - prefix.size();
  }
  // At the head office, from a package that carries the branch's prefixes: a code of a site's
  // numbering (letters and six digits or more) under a prefix that is not the branch's.
  bool otherSitesCode(const QString& family, const QString& number) const {
    const QString own = branchPrefixes.value(family).trimmed();
    if (!branchPackage || own.isEmpty()) return false;
    const qsizetype digits = trailingDigits(number);
    const QString prefix = number.left(number.size() - digits);
    return digits >= 6 && !prefix.isEmpty() && prefix != own;
  }
  // One customer under two codes: the code kept is the branch's when either is of its prefix, else
  // the head office's. Both sites read it alike, so following it once ends it at both. A package
  // without the branch's prefixes (an older one) leaves the head office's code standing.
  void oneCustomerTwoCodes(const QString& family, const QString& packageCode, const QString& packageName, const QString& localCode,
                           const QString& localName) {
    const bool branchKept = branchCode(family, packageCode) || branchCode(family, localCode);
    // Here: the head office when importing a branch package.
    const QString& branchCodeNow = branchPackage ? packageCode : localCode;
    const QString& branchName = branchPackage ? packageName : localName;
    const QString& officeCode = branchPackage ? localCode : packageCode;
    const QString& officeName = branchPackage ? localName : packageName;
    ImportAdvice a{ImportAdvice::Kind::OneCustomerTwoCodes};
    a.family = family;
    a.changeAtHeadOffice = branchKept;
    a.keptCode = branchKept ? branchCodeNow : officeCode;
    a.keptName = branchKept ? branchName : officeName;
    a.changedCode = branchKept ? officeCode : branchCodeNow;
    a.changedName = branchKept ? officeName : branchName;
    recoded.push_back(a);
  }
  // One code named two ways at the two sites, the same customer: the name kept is the branch's when
  // the code is of its prefix, else the head office's, by the same rule as a code.
  void oneCustomerTwoNames(const QString& family, const QString& code, const QString& packageName, const QString& localName) {
    const bool branchKept = branchCode(family, code);
    const QString& branchName = branchPackage ? packageName : localName;
    const QString& officeName = branchPackage ? localName : packageName;
    ImportAdvice a{ImportAdvice::Kind::OneCustomerTwoNames};
    a.family = family;
    a.changeAtHeadOffice = branchKept;
    a.keptCode = a.changedCode = code;
    a.keptName = branchKept ? branchName : officeName;
    a.changedName = branchKept ? officeName : branchName;
    renamed.push_back(a);
  }
  // Two people under one code (each with her own key): the branch gives its customer branchName the
  // code freeCode (above every code of that prefix both sides hold), at the head office from the
  // package, at a branch among its own. Once per code.
  void twoPeopleOneCode(const QString& family, const QString& code, const QString& branchName, const QString& otherName,
                        const QString& freeCode) {
    for (const ImportAdvice& a : twoPeople)
      if (a.family == family && a.changedCode == code) return;
    ImportAdvice a{ImportAdvice::Kind::TwoPeopleOneCode};
    a.family = family;
    a.changedCode = code;
    a.changedName = branchName;
    a.keptName = otherName;
    a.keptCode = freeCode;
    a.importAgain = !branchPackage;
    twoPeople.push_back(a);
  }
  void withoutCustomer(const QString& number, const QString& date) {
    documentsWithoutCustomer << number;
    if (!date.trimmed().isEmpty() && (firstWithoutCustomer.isEmpty() || date.trimmed() < firstWithoutCustomer))
      firstWithoutCustomer = date.trimmed();
  }
  // Names each held number's new one: after the largest of its prefix this site and the package hold
  // (and a branch's counter of its own prefix), one after the other.
  void nameNewNumbers(const QStringList& numbers);
  std::vector<ImportAdvice> advice{};  // the renumberings, named once the run has seen every number

  bool empty() const {
    return held.empty() && documentsWithoutCustomer.isEmpty() && documentsWithoutIntroducer.isEmpty() &&
           documentsRenumbered.isEmpty() && recordsWithoutCustomer.isEmpty() && customersOfDoubledCodes.isEmpty() &&
           doubledCodes.isEmpty() && customersOfOtherNames.isEmpty() && recoded.empty() && twoPeople.empty();
  }
  // Every advice item of the reply.
  std::vector<ImportAdvice> items() const {
    std::vector<ImportAdvice> out = advice;
    out.insert(out.end(), renamed.begin(), renamed.end());
    out.insert(out.end(), recoded.begin(), recoded.end());
    out.insert(out.end(), twoPeople.begin(), twoPeople.end());
    return out;
  }
  // The counts for the server's log: no names.
  QString summary() const {
    const auto reversedOnly = std::count_if(held.begin(), held.end(), [](const HeldNumber& h) { return h.reversedOnly; });
    return QStringLiteral("not everything imported: %1 documents whose number another document holds, %2 documents and %3 "
                          "records without their customer, %4 customers of doubled codes, %5 customers of another name, "
                          "%6 customers recoded, %7 documents whose number this site's own reversed documents hold, "
                          "%8 codes held by two people, %9 documents without their introducer, "
                          "%10 documents held under another number")
        .arg(qsizetype(held.size()) - reversedOnly)
        .arg(documentsWithoutCustomer.size())
        .arg(recordsWithoutCustomer.size())
        .arg(customersOfDoubledCodes.size())
        .arg(customersOfOtherNames.size())
        .arg(qsizetype(recoded.size()))
        .arg(reversedOnly)
        .arg(qsizetype(twoPeople.size()))
        .arg(documentsWithoutIntroducer.size())
        .arg(documentsRenumbered.size());
  }
  QString text() const;

 private:
  // The entry windows in which a customer of each reported family takes another code.
  QString recodeWindows() const {
    QStringList windows;
    for (const char* kind : {"零售客户", "批发客户", "供货商"}) {
      const QString k = QString::fromUtf8(kind);
      if (otherNameFamilies.contains(common::NumberFamilyOfKind(k))) windows << QStringLiteral("“%1信息”→“修改”").arg(k);
    }
    if (windows.isEmpty()) windows << QStringLiteral("“零售客户信息”→“修改”");
    return windows.join(QStringLiteral("、"));
  }
};


}  // namespace admin
