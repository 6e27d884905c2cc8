#include "importreport.h"

#include "common/autonumbers.h"

#include <algorithm>

namespace admin {

namespace {

const QString kMakeNamesAgree = QStringLiteral("请把两边的名称改成一致，再导入一次这个数据包；名称一致之前，每次导入都会报告这些客户。");

// How documents the other site held back travel again: its last-id mark is past them, so a 新增
// export never carries them again; a whole or a period export does, and the other site passes over
// what it holds. from: the date of the first of them, when known.
QString exportAgain(const QString& from) {
  const QString period = from.isEmpty() ? QString() : QStringLiteral("，或者选“一段时期内的业务单据”、从 %1 起").arg(from);
  return QStringLiteral("选“全部业务单据”%1（“上次导出数据后新增加的业务单据”不会再带上它们；总部已有的单据导入时会跳过）").arg(period);
}

// The number after the largest of that prefix and digits among numbers, in six digits or more.
QString numberAfter(const QString& prefix, qint64 largest) { return prefix + QStringLiteral("%1").arg(largest + 1, 6, 10, QLatin1Char('0')); }

// The window of a family's kind in which its customers take another code.
QString kindOfFamily(const QString& family) {
  for (const char* kind : {"零售客户", "批发客户", "供货商"}) {
    const QString k = QString::fromUtf8(kind);
    if (common::NumberFamilyOfKind(k) == family) return k;
  }
  return QStringLiteral("零售客户");
}
QString windowOfFamily(const QString& family) { return QStringLiteral("“%1信息”→“修改”").arg(kindOfFamily(family)); }

// The way out of numbers held by different documents, the same at both sites: the branch gives its
// own document a new number, imports the package again where it was held back there, and exports it
// again (a 新增 export never carries it again). The head office never renumbers: every other branch
// holds its copy.
QString renumberText(const std::vector<const ImportAdvice*>& items, bool atHeadOffice) {
  QStringList pairs, prefixes;
  QString from;
  for (const ImportAdvice* a : items) {
    pairs << QStringLiteral("%1 改为 %2").arg(a->number, a->newNumber);
    if (!a->prefix.isEmpty() && !prefixes.contains(a->prefix)) prefixes << a->prefix;
    if (!a->from.isEmpty() && (from.isEmpty() || a->from < from)) from = a->from;
  }
  const QString who = atHeadOffice ? QStringLiteral("分店") : QStringLiteral("本店");
  QString out = QStringLiteral("请%1在“经营历程”中用“修改单据”→“修改本单据的[单据编号/摘要/说明]”给%2这些编号的单据改用新的编号：%3")
                    .arg(atHeadOffice ? QStringLiteral("分店") : QString(), who, pairs.join(QStringLiteral("、")));
  if (!prefixes.isEmpty())
    out += QStringLiteral("（如果另一个店也在用单据编号前缀 %1，请先在“系统配置”→“自动编号配置”中为%2选一个其他店都没有用过的单据编号前缀，"
                          "改用这个前缀的编号）")
               .arg(prefixes.mid(0, 5).join(QStringLiteral("、")), who);
  if (!atHeadOffice) out += QStringLiteral("，再导入一次这个数据包");
  return out + QStringLiteral("，然后导出这些单据：") + exportAgain(from) + QStringLiteral("。总部的单据不改编号：各分店收到的都是总部的这一张。");
}

}  // namespace

QString ImportReport::text() const {
  const auto first = [](const QStringList& items) {
    constexpr int kShown = 5;
    QString out = items.mid(0, kShown).join(QStringLiteral("、"));
    if (items.size() > kShown) out += QStringLiteral(" 等");
    return out;
  };
  // Each one named, one a line; a reply stays readable in a message box up to this many.
  const auto each = [](const QStringList& items) {
    constexpr int kNamed = 100;
    QString out = items.mid(0, kNamed).join(QLatin1Char('\n'));
    if (items.size() > kNamed) out += QStringLiteral("\n……（共 %1 个）").arg(items.size());
    return out;
  };
  QStringList lines{QStringLiteral("数据没有完全导入：")};
  std::vector<const ImportAdvice*> own, reversed;
  QStringList ownShown, reversedShown;
  for (size_t i = 0; i < held.size() && i < advice.size(); ++i) {
    (held[i].reversedOnly ? reversed : own).push_back(&advice[i]);
    (held[i].reversedOnly ? reversedShown : ownShown) << held[i].shown;
  }
  if (!own.empty())
    lines << QStringLiteral("%1 张单据没有导入，本系统已有别的单据使用了它们的单据编号：").arg(qsizetype(own.size())) << each(ownShown)
          << renumberText(own, branchPackage);
  if (!reversed.empty()) {
    QStringList pairs;
    for (const ImportAdvice* a : reversed) pairs << QStringLiteral("%1 改为 %2").arg(a->number, a->newNumber);
    lines << QStringLiteral("%1 张单据没有导入，本店红字反冲过的单据使用了它们的单据编号：").arg(qsizetype(reversed.size())) << each(reversedShown)
          << QStringLiteral("请在“经营历程”中用“修改单据”→“修改本单据的[单据编号/摘要/说明]”给本店红字反冲过的这些原单改用新的编号（它们的红字单据随它们一起改）：%1，"
                            "再导入一次这个数据包。")
                 .arg(pairs.join(QStringLiteral("、")));
  }
  // One customer renamed, or perhaps two people under one code: each told the way that fits.
  QStringList maybeTwo = customersOfOtherNames;
  for (const QString& item : otherNamesOfOneCustomer + renamedOfOtherSites + renamedBySales) maybeTwo.removeOne(item);
  const auto heldUnderOtherNames = [&](const QStringList& items) {
    lines << QStringLiteral("%1 个客户没有导入，本系统中同一类客户的同一编号是另一个名称的客户，他们的病历和单据也没有导入：").arg(items.size())
          << each(items);
  };
  // Which name, and where: the same at both sites, so that following it once ends it.
  const auto nameKept = [&](const QStringList& items) {
    for (const ImportAdvice& a : renamed) {
      if (std::none_of(items.begin(), items.end(), [&](const QString& item) { return item.section(QStringLiteral("（"), 0, 0).endsWith(a.keptCode); }))
        continue;
      const bool changeHere = a.changeAtHeadOffice == branchPackage;
      lines << QStringLiteral("%1 %2：名称以 %3 为准，请%4%5中把 %2 的名称 %6 改为 %3。")
                   .arg(a.family, a.keptCode, a.keptName,
                        changeHere ? QStringLiteral("在本店的") : (a.changeAtHeadOffice ? QStringLiteral("总部在") : QStringLiteral("分店在")),
                        windowOfFamily(a.family), a.changedName)
                   .trimmed();
    }
  };
  if (!otherNamesOfOneCustomer.isEmpty()) {
    heldUnderOtherNames(otherNamesOfOneCustomer);
    lines << (branchPackage ? QStringLiteral("这些编号是本系统（总部）的自动编号，是同一个客户在一方改了名称：")
                            : QStringLiteral("这些编号不是本店自动编号给的，是同一个客户在一方改了名称："))
                 + kMakeNamesAgree;
    nameKept(otherNamesOfOneCustomer);
  }
  if (!renamedOfOtherSites.isEmpty()) {
    heldUnderOtherNames(renamedOfOtherSites);
    lines << QStringLiteral("这些编号是别的店的自动编号，分店的这些客户是从总部得到的，是同一个客户在一方改了名称：") + kMakeNamesAgree;
    nameKept(renamedOfOtherSites);
  }
  if (!renamedBySales.isEmpty()) {
    heldUnderOtherNames(renamedBySales);
    lines << QStringLiteral("两边都有这些客户的同一张单据，是同一个客户在一方改了名称：") + kMakeNamesAgree;
    nameKept(renamedBySales);
  }
  if (!maybeTwo.isEmpty()) {
    heldUnderOtherNames(maybeTwo);
    // A branch's documents on its customer recoded here were held back at the head office: its next
    // export must carry them again.
    const QString thenExport = maybeTwoHere.isEmpty() || firstOfMaybeTwo.isEmpty()
                                   ? QStringLiteral("然后导出。")
                                   : QStringLiteral("然后导出这些客户的单据：") + exportAgain(firstOfMaybeTwo) + QStringLiteral("。");
    lines << QStringLiteral("如果是同一个客户在一方改了名称：") + kMakeNamesAgree
          << (branchPackage
                  ? QStringLiteral("如果是同一编号下的两个不同客户：请分店先在“系统配置”→“自动编号配置”中为客户选一个其他店都没有用过的编号前缀，再在%1中给这些客户改用新的编号，然后导出。")
                        .arg(recodeWindows())
                  : QStringLiteral("如果是同一编号下的两个不同客户（本店的自动编号当前号码退回过，或者设置编号前缀之前各店都从 000001 编号）：请在%1中给本店的这些客户改用自动编号给出的新编号，再导入一次这个数据包，")
                            .arg(recodeWindows()) +
                        thenExport);
  }
  if (!recoded.empty()) {
    lines << QStringLiteral("%1 个客户没有再添加：两边都有这个客户的同一张单据，是同一个客户在一方改了编号或名称，她的病历和单据记在本系统的这个客户上：")
                 .arg(qsizetype(recoded.size()));
    for (const ImportAdvice& a : recoded) {
      // The package's side is the branch's at the head office, the head office's at a branch.
      const bool packageKept = a.changeAtHeadOffice == branchPackage;
      const QString packageCode = packageKept ? a.keptCode : a.changedCode, packageName = packageKept ? a.keptName : a.changedName;
      const QString localCode = packageKept ? a.changedCode : a.keptCode, localName = packageKept ? a.changedName : a.keptName;
      const bool changeHere = a.changeAtHeadOffice == branchPackage;
      QString way = QStringLiteral("以 %1 为准：请%2%3中把 %4 改为 %1")
                        .arg(a.keptCode, changeHere ? QStringLiteral("在本店的") : (a.changeAtHeadOffice ? QStringLiteral("总部在") : QStringLiteral("分店在")),
                             windowOfFamily(a.family), a.changedCode);
      if (a.keptName != a.changedName) way += QStringLiteral("，名称改为 %1").arg(a.keptName);
      lines << QStringLiteral("%1 数据包中：%2 %3；本系统中：%4 %5。%6。").arg(a.family, packageCode, packageName, localCode, localName, way).trimmed();
    }
    lines << QStringLiteral("改好之前，每次导入都会报告这些客户。");
  }
  if (!twoPeople.empty()) {
    lines << QStringLiteral("%1 个客户没有导入：同一编号下是两个不同的客户（各自有自己的客户标识），不是同一个人，不要把他们的名称改成一致：")
                 .arg(qsizetype(twoPeople.size()));
    for (const ImportAdvice& a : twoPeople) {
      // Her new code is under the branch's own prefix: a branch without one chooses it first.
      const QString newCode =
          !a.keptCode.isEmpty() ? a.keptCode
                                : QStringLiteral("%1自动编号前缀下的下一个编号（%2先在“系统配置”→“自动编号配置”中为%1选一个总部和其他分店都没有用过的前缀）")
                                      .arg(kindOfFamily(a.family), branchPackage ? QStringLiteral("分店") : QStringLiteral("本店"));
      lines << (branchPackage ? QStringLiteral("%1 %2（分店：%3；总部：%4）：请分店在%5中把 %3 的编号 %2 改为 %6，然后导出%7")
                              : QStringLiteral("%1 %2（本店：%3；总部：%4）：请在本店的%5中把 %3 的编号 %2 改为 %6，再导入一次这个数据包，然后导出%7"))
                   .arg(a.family, a.changedCode, a.changedName, a.keptName, windowOfFamily(a.family), newCode,
                        // The head office held back her documents: a 新增 export never carries them again.
                        branchPackage || firstOfTwoPeople.isEmpty() ? QString()
                                                                    : QStringLiteral("这些客户的单据：") + exportAgain(firstOfTwoPeople))
                   .trimmed() +
               QStringLiteral("。");
    }
  }
  if (!documentsWithoutCustomer.isEmpty()) {
    lines << QStringLiteral("%1 张单据没有导入，本系统中找不到或不能确定它们的客户（%2）。")
                 .arg(documentsWithoutCustomer.size())
                 .arg(first(documentsWithoutCustomer));
    if (branchPackage)
      lines << QStringLiteral("在总部改好的，再导入一次这个数据包；在分店改好的，请分店再导出这些单据：") + exportAgain(firstWithoutCustomer) +
                   QStringLiteral("。");
  }
  if (!documentsRenumbered.isEmpty())
    lines << QStringLiteral("%1 张单据本系统中已有，但编号不同（在一店用“修改单据编号”改过编号），请在一店把编号改成和另一店一致（%2）。")
                 .arg(documentsRenumbered.size())
                 .arg(first(documentsRenumbered));
  if (!documentsWithoutIntroducer.isEmpty())
    lines << QStringLiteral("%1 张单据已经导入，但本系统中找不到它们的介绍人，审核时介绍人的积分不给任何客户（%2）。")
                 .arg(documentsWithoutIntroducer.size())
                 .arg(first(documentsWithoutIntroducer));
  if (!recordsWithoutCustomer.isEmpty())
    lines << QStringLiteral("%1 份客户病历没有导入，本系统中找不到或不能确定它们的客户（%2）。")
                 .arg(recordsWithoutCustomer.size())
                 .arg(first(recordsWithoutCustomer));
  if (!customersOfDoubledCodes.isEmpty())
    lines << QStringLiteral("%1 个客户没有导入（%2）。").arg(customersOfDoubledCodes.size()).arg(first(customersOfDoubledCodes));
  if (!doubledCodes.isEmpty())
    lines << QStringLiteral("本系统同一类客户中有重复的客户编号，不能确定对应的客户：%1。请修改重复的编号后再导入一次。").arg(first(doubledCodes));
  return lines.join(QLatin1Char('\n'));
}

void ImportReport::nameNewNumbers(const QStringList& numbers) {
  QHash<QString, qint64> largest;
  for (const HeldNumber& h : held) largest.insert(digitsPrefix(h.number), 0);
  const auto see = [&largest](const QString& number, qint64 value) {
    const auto it = largest.find(digitsPrefix(number));
    if (it != largest.end() && value > *it) *it = value;
  };
  for (const QString& number : numbers)
    if (trailingDigits(number) > 0) see(number, number.right(trailingDigits(number)).toLongLong());
  if (!branchPackage && largest.contains(documentPrefix)) see(documentPrefix + QLatin1Char('0'), documentCounter);
  for (const HeldNumber& h : held) {
    const QString prefix = digitsPrefix(h.number);
    qint64& last = largest[prefix];
    ImportAdvice a{h.reversedOnly ? ImportAdvice::Kind::RenumberReversed : ImportAdvice::Kind::RenumberOwnDocument};
    a.number = h.number;
    a.newNumber = numberAfter(prefix, last++);
    a.prefix = prefix;
    a.from = h.from;
    a.importAgain = !branchPackage;
    advice.push_back(a);
  }
}

QString digitsPrefix(const QString& number) { return number.left(number.size() - trailingDigits(number)); }

}  // namespace admin
