/*
 * Fills a new account set with invented data for an optical shop. A Generator runs its phases in a
 * fixed order; most records go through the session's own methods as the entry windows send them,
 * while shop settings and member levels are written straight to the database. Early phases collect
 * ids, names and stock plans that later ones use, and random values come from one seeded Dice. A
 * refused record throws Error and ends the run. DemoServer supplies the started host and the bound
 * session that generate() needs.
 */
#include "demodata.h"

#include "names.h"

#include "common/catalogue.h"
#include "common/settings.h"
#include "common/strings.h"
#include "common/textformats.h"
#include "data/rootgen.h"
#include "platform/db/numbers.h"
#include "platform/transport/errors.h"
#include "server/posting/points.h"
#include "server/records/wire/methods.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <cmath>
#include <tuple>

namespace demo {

// The small set is whatever defaults the members of Sizes carry.
Sizes smallSizes() { return Sizes{}; }

// The counts add up to round totals: 100 + 900 + 49,000 = 50,000 partners, and 9,000 + 500 +
// 10,000 + 480 + 20 = 20,000 goods and services.
Sizes largeSizes() {
  Sizes s;
  s.stores = 10;
  s.staff = 40;
  s.suppliers = 100;
  s.wholesaleCustomers = 900;
  s.retailCustomers = 49000;
  s.lensLines = 40;  // 40 × 25 × 9 = 9,000
  s.lensSpheres = 25;
  s.lensCylinders = 9;
  s.contactLines = 20;  // 500
  s.contactSpheres = 25;
  s.frameLines = 100;  // 100 × 20 × 5 = 10,000
  s.frameModels = 20;
  s.frameColours = 5;
  s.sundries = 480;
  s.services = 20;
  // The chance that a goods item gets opening stock in a store other than the first; the first
  // store stocks every planned item.
  s.stockSharePercent = 30;
  s.memberPercent = 40;
  return s;
}

// The match is exact and case-sensitive; another name gives nullopt, which the caller must handle.
std::optional<Sizes> sizesNamed(const QString& name) {
  if (name == QLatin1String("small")) return smallSizes();
  if (name == QLatin1String("large")) return largeSizes();
  return std::nullopt;
}

namespace {

const QString kSuperUser = QStringLiteral("超级用户");
const QString kNameColon = QStringLiteral("：");
// The goods' points rate (jfl): a sale's line earns its amount × rate / 100 points, one per ten yuan.
const QString kPointRate = QStringLiteral("10");

using Items = common::TextItems;

// Two decimals, as the batch entry completes a power or a price typed as a number.
QString twoDecimals(double v) { return QString::number(v, 'f', 2); }
// Rounds to whole cents before formatting, so no smaller fraction reaches a price or balance
// field.
QString money(double v) { return db::formatNumber(std::round(v * 100) / 100); }

// The power of a quarter-step count, unsigned: 9 -> "2.25".
QString power(int quarters) { return twoDecimals(quarters * 0.25); }
// A prescription power, signed as the power list shows it: 0 -> "-0.00", -9 -> "-2.25", 6 -> "+1.50".
QString signedPower(int quarters) { return (quarters > 0 ? QStringLiteral("+") : QStringLiteral("-")) + power(std::abs(quarters)); }

// The full name of a lens: the parts that are not empty joined by "：", then the sphere with the first
// sign of jplx and the cylinder with "/" and the second sign appended.
QString lensName(const QStringList& parts, const QString& jplx, const QString& qgd, const QString& sgd) {
  // With parts P, 1.56 and an empty coating, jplx "-/-", qgd "2.25" and sgd "0.50" the result is
  // "P：1.56：-2.25/-0.50".
  QStringList used;
  for (const QString& p : parts)
    if (!p.isEmpty()) used << p;
  used << jplx.left(1) + qgd;
  // jplx holds sign, slash, sign, so position 2 is the cylinder's sign.
  return used.join(kNameColon) + QLatin1Char('/') + jplx.mid(2, 1) + sgd;
}

// Empty parts are dropped, so the name has no doubled or trailing colon.
QString joinedName(const QStringList& parts) {
  QStringList used;
  for (const QString& p : parts)
    if (!p.isEmpty()) used << p;
  return used.join(kNameColon);
}

// What the opening stock of a goods item looks like: a quantity range and the unit cost.
struct StockPlan {
  int minQty;
  int maxQty;
  double unitCost;
};

// One instance serves one run: its lists and phases_ start empty and only grow. It keeps a
// reference to the session, which must outlive it.
class Generator {
 public:
  Generator(host::Tglasses& session, const Sizes& sizes, quint32 seed, const Progress& progress)
      : s_(session), sizes_(sizes), dice_(seed), progress_(progress) {}

  // The order matters. Prefixes come before the first automatically numbered record, suppliers
  // before the goods that name them, colours and models before frames, the bank account before its
  // opening cash, stores and goods before stock, and opening consumption before the member levels
  // reckoned from it.
  std::vector<Phase> run() {
    refuseFilledSet();
    phase(QStringLiteral("本单位信息"), [&] { shopInfo(); });
    phase(QStringLiteral("自动编号配置"), [&] { numberPrefixes(); });
    phase(QStringLiteral("分店仓库录入"), [&] { stores(); });
    phase(QStringLiteral("员工录入"), [&] { staff(); });
    phase(QStringLiteral("供货商录入"), [&] { suppliers(); });
    phase(QStringLiteral("批发客户录入"), [&] { wholesaleCustomers(); });
    phase(QStringLiteral("颜色录入"), [&] { colours(); });
    phase(QStringLiteral("型号录入"), [&] { models(); });
    phase(QStringLiteral("镜片录入"), [&] { lenses(); });
    phase(QStringLiteral("隐形眼镜录入"), [&] { contactLenses(); });
    phase(QStringLiteral("镜架录入"), [&] { frames(); });
    phase(QStringLiteral("其它商品录入"), [&] { sundries(); });
    phase(QStringLiteral("服务项目录入"), [&] { services(); });
    phase(QStringLiteral("零售客户录入"), [&] { retailCustomers(); });
    phase(QStringLiteral("银行帐户录入"), [&] { bankAccount(); });
    phase(QStringLiteral("现金银行期初录入"), [&] { openingCash(); });
    phase(QStringLiteral("期初应收应付款录入"), [&] { openingBalances(); });
    phase(QStringLiteral("期初客户消费金额录入"), [&] { openingConsumption(); });
    phase(QStringLiteral("打折配置"), [&] { memberLevels(); });
    phase(QStringLiteral("期初库存商品录入"), [&] { openingStock(); });
    return phases_;
  }

 private:
  // Runs one step and records its name, record count and seconds. If body throws, the step is
  // neither recorded nor reported; an empty progress callback is skipped.
  template <typename F>
  void phase(const QString& name, F&& body) {
    QElapsedTimer timer;
    timer.start();
    // add(), opening() and the phases that write settings raise this counter, so it has to restart
    // here.
    count_ = 0;
    body();
    phases_.push_back(Phase{name, count_, timer.nsecsElapsed() / 1e9});
    if (progress_) progress_(phases_.back());
  }

  db::Connection& db() { return s_.requireDatabase(); }

  // One row in any of the three tables is enough to refuse. This runs before the first phase, so a
  // set in use is left unchanged.
  void refuseFilledSet() {
    for (const char* table : {"store", "goods", "customer"})
      if (db().scalar(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)).toLongLong() > 0)
        throw Error(QStringLiteral("帐套“%1”中已有资料，演示数据只写入新的帐套。").arg(s_.AccountSetName));
  }

  // The shop's own name, address and telephone, which every printed document carries at its foot.
  void shopInfo() {
    // The three settings are committed together, and count_ is raised only after the commit.
    db::Transaction t(db());
    common::WriteSetting(db(), QStringLiteral("本单位信息"), QStringLiteral("单位全名"), QStringLiteral("明亮眼镜有限公司"));
    common::WriteSetting(db(), QStringLiteral("本单位信息"), QStringLiteral("单位地址"), QStringLiteral("和平路18号"));
    common::WriteSetting(db(), QStringLiteral("本单位信息"), QStringLiteral("单位电话"), QStringLiteral("0571-88886666"));
    t.commit();
    count_ += 3;
  }

  // Each partner family numbers from 1 under a prefix of its own, so that a supplier, a wholesale
  // customer and a retail customer never share a code; the documents too, so that the numbers of the
  // head office (which the demo shop is) never meet a branch's.
  void numberPrefixes() {
    db::Transaction t(db());
    for (const auto& [kind, prefix] :
         {std::pair{"供货商", "GYS"}, std::pair{"批发客户", "PF"}, std::pair{"零售客户", "LS"}, std::pair{"单据", "ZB"}}) {
      // The key is the kind followed by 自动编号前缀: 供货商自动编号前缀 gets "GYS".
      common::WriteSetting(db(), QStringLiteral("自动编号配置"), QString::fromUtf8(kind) + QStringLiteral("自动编号前缀"), QString::fromLatin1(prefix));
      ++count_;
    }
    t.commit();
  }

  // A method without an answer gives an empty text. A RequestError is rethrown as Error with the
  // method's name in front, so the message tells which call failed; other exceptions pass through.
  QString call(const QString& method, const QStringList& args) {
    try {
      return s_.call(method, args).value_or(QString());
    } catch (const transport::RequestError& e) {
      throw Error(method + QStringLiteral("：") + e.message());
    }
  }

  // Adds a record as its entry window sends it; answers the new id.
  qint64 add(const QString& kind, const Items& items, bool autoNumber = false) {
    const QString reply = call(QStringLiteral("writeBaseinfo"),
                               {kind, QStringLiteral("添加"), QStringLiteral("0"), common::BuildRecordText(items),
                                autoNumber ? QStringLiteral("true") : QStringLiteral("false")});
    // A reply that reads as a number is the new id; anything else is taken as a refusal and quoted
    // in the error.
    const std::optional<qint64> id = db::parseInteger(reply);
    // The three texts are filled in by a single arg() call, so percent signs inside the record
    // text, such as a water content of "38%", are not taken for placeholders.
    if (!id) throw Error(QStringLiteral("%1 没有存入“%2”：%3").arg(kind, common::BuildRecordText(items), reply));
    ++count_;
    return *id;
  }

  // Changes one opening value as the opening-balance window does.
  void opening(const QString& kind, qint64 key, const QStringList& positions) {
    // key is the id of the record the value belongs to: a subject, a partner or a storegoods row.
    // The number and order of positions depend on kind: one for cash, two for balances and
    // consumption, three for stock.
    const QString reply = call(QStringLiteral("writebegininfo"), {kind, QStringLiteral("修改"), QString::number(key),
                                                                  QString(), common::BuildPipeText(positions)});
    if (reply != QLatin1String("true"))
      throw Error(QStringLiteral("%1 没有改变记录 %2 的期初：%3").arg(kind).arg(key).arg(reply));
    ++count_;
  }

  // A name not given before in this set of names: drawn again on a repeat, numbered after many.
  QString unique(QSet<QString>& used, const std::function<QString()>& draw) {
    QString name;
    for (int attempt = 0; attempt < 50; ++attempt) {
      name = draw();
      if (!used.contains(name)) break;
    }
    // After 50 repeats a number is appended to a fresh draw, starting at 2 and rising until the
    // result is unused, so the loop ends even when the word lists are exhausted.
    for (int n = 2; used.contains(name); ++n) name = draw() + QString::number(n);
    used.insert(name);
    return name;
  }

  // Codes are padded to two digits, "01", "02". The first store entered is the one openingStock()
  // treats as the head store. i counts from 0, so a store past the end of the name list at i = 12
  // becomes 第12分店.
  void stores() {
    const QStringList& names = words::storeNames();
    for (int i = 0; i < sizes_.stores; ++i) {
      const QString name = i < names.size() ? names.at(i) : QStringLiteral("第%1分店").arg(i);
      // The entry window always sends class "1" for a store.
      storeIds_ << add(QStringLiteral("分店仓库录入"), {{"number", QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                                                        {"name", name},
                                                        {"class", "1"}});
    }
  }

  // Codes run Y001, Y002 and sign-in cards 10001, 10002. The new ids are not kept, as no later
  // phase refers to staff.
  void staff() {
    for (int i = 0; i < sizes_.staff; ++i)
      add(QStringLiteral("员工录入"), {{"number", QStringLiteral("Y%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                                       {"name", personName(dice_)},
                                       {"class", "/其它"},
                                       {"bp", mobileNumber(dice_)},
                                       {"qdkh", QString::number(10001 + i)}});  // sign-in card
  }

  void suppliers() {
    static const QStringList kinds = {"光学有限公司", "眼镜厂", "眼镜批发部", "视光器材公司", "隐形眼镜有限公司"};
    QSet<QString> used;
    for (int i = 0; i < sizes_.suppliers; ++i) {
      const QString name = unique(used, [&]() -> QString {
        return dice_.pick(words::places()) + dice_.pick(words::shopWords()) + dice_.pick(kinds);
      });
      // No number is sent; the final true asks for an automatic one under the prefix
      // numberPrefixes() stored.
      const qint64 id = add(QStringLiteral("供货商录入"),
                            withPostcode({{"name", name}, {"class", "/供货商"}, {"lxphone", mobileNumber(dice_)},
                                          {"txaddress", address(dice_)}}),
                            true);
      // Both are kept because goods refer to their supplier by name, while the opening balances
      // need the id.
      supplierNames_ << name;
      supplierIds_ << id;
    }
  }

  void wholesaleCustomers() {
    static const QStringList kinds = {"眼镜店", "眼镜行", "视光中心", "眼镜公司"};
    QSet<QString> used;
    // Only the ids are kept, for openingBalances().
    for (int i = 0; i < sizes_.wholesaleCustomers; ++i) {
      const QString name = unique(used, [&]() -> QString {
        return dice_.pick(words::places()) + dice_.pick(words::shopWords()) + dice_.pick(kinds);
      });
      wholesaleIds_ << add(QStringLiteral("批发客户录入"),
                           withPostcode({{"name", name}, {"class", "/批发客户"}, {"lxphone", mobileNumber(dice_)},
                                         {"txaddress", address(dice_)}}),
                           true);
    }
  }

  // The data dictionary as the shop keeps it: the window sends mkey 数据字典 and the list's name.
  qint64 dictionaryEntry(const QString& list, const QString& value) {
    // The kind is built from the list's name: 颜色 is sent as 颜色录入 with pname 颜色.
    return add(list + QStringLiteral("录入"), {{"mkey", "数据字典"}, {"pname", list}, {"pvalue", value}});
  }

  void colours() {
    // Entered in the order of words::colours(), so a position in colourIds_ is also the position
    // of its name there; frames() relies on this.
    for (const QString& c : words::colours()) colourIds_ << dictionaryEntry(QStringLiteral("颜色"), c);
  }

  // Each frame line has its own run of models, entered one after another so that their ids form the
  // range the batch entry takes.
  void models() {
    for (int line = 0; line < sizes_.frameLines; ++line) {
      const QString letters = QString(QChar(u'A' + line / 26 % 26)) + QChar(u'A' + line % 26);
      QList<std::pair<qint64, QString>> run;
      for (int m = 0; m < sizes_.frameModels; ++m) {
        // Model numbers rise in steps of three: AA1001, AA1004, AA1007.
        const QString model = letters + QString::number(1001 + m * 3);
        run.append({dictionaryEntry(QStringLiteral("型号"), model), model});
      }
      // Appended even when the run is empty, so the index in modelRuns_ stays the frame line's
      // number.
      modelRuns_.append(run);
    }
  }

  // Deals the suppliers out in turn. The empty case is handled first because the remainder by a
  // size of 0 is undefined.
  QString supplierFor(int line) {
    return supplierNames_.isEmpty() ? QString() : supplierNames_.at(line % supplierNames_.size());
  }

  // The fields every goods record of a kind carries; the batch entry copies them to each record.
  Items goodsItems(const QString& cls, const QString& pm, const QString& supplier, const QString& unit, double cost,
                   double retail) {
    // A cost of 40 gives 40 for jhprice and dbprice and 60 for price2; the retail price comes from
    // the caller, which applies its own margin.
    return {{"class", cls},
            {"pm", pm},
            {"ghs", supplier},
            {"unit", unit},
            {"jhprice", money(cost)},
            {"lsprice", money(retail)},
            {"price2", money(cost * 1.5)},
            {"dbprice", money(cost)}};
  }

  // items is taken by value, so the fields added here do not leak into the caller's shared set for
  // the next record.
  qint64 addGoods(const QString& kind, Items items, const QString& name, StockPlan plan) {
    items.append(common::TextItem{"jfl", kPointRate});
    items.append(common::TextItem{"name", name});
    items.append(common::TextItem{"spelling", common::GetPinyinInitials(name)});
    const qint64 id = add(kind, items, true);
    // Kept under the new goods id, by which openingStock() finds the plan for a stock row.
    // Services go through add() instead and so have no plan.
    stockPlans_.insert(id, plan);
    return id;
  }

  void lenses() {
    const QStringList& brands = words::lensBrands();
    const QStringList& indexes = words::refractiveIndexes();
    // Read with the same index as the refractive indexes, so it needs an entry for each of them: a
    // fifth index would read past the end.
    static const double baseCost[] = {25, 55, 110, 210};
    for (int line = 0; line < sizes_.lensLines; ++line) {
      // Brand, index and coating turn like the digits of a counter: the brand changes with each
      // line, the index after a full round of brands, the coating after a full round of both.
      const int index = line / brands.size() % indexes.size();
      // The design shifts by one extra step per round of brands, so a brand does not simply repeat
      // its design when the number of designs divides the number of brands.
      const QString pm = brands.at(line % brands.size()) +
                         words::lensDesigns().at((line + line / brands.size()) % words::lensDesigns().size());
      const QString zsl = indexes.at(index);
      const QString mcqk = words::coatings().at(line / (brands.size() * indexes.size()) % words::coatings().size());
      // Every third line, 2, 5, 8 and so on, is a plus lens; the others are minus.
      const QString jplx = line % 3 == 2 ? QStringLiteral("+/+") : QStringLiteral("-/-");
      // A draw of 3 on the base 25 gives a cost of 40, and the retail price, four times that, is
      // 160.
      const double cost = baseCost[index] + dice_.between(0, 8) * 5;
      const double retail = std::round(cost * 4 / 10) * 10;
      Items shared = goodsItems(QStringLiteral("/镜片"), pm, supplierFor(line), QStringLiteral("片"), cost, retail);
      shared.append(Items{{"jplx", jplx}, {"mcqk", mcqk}, {"zsl", zsl}, {"ifdz", "是"}});
      // One record per sphere and cylinder in quarter steps from 0.00. The large set's 25 × 9 grid
      // reaches 6.00 and 2.00; the powers are unsigned here, as jplx carries the signs.
      for (int i = 0; i < sizes_.lensSpheres; ++i)
        for (int j = 0; j < sizes_.lensCylinders; ++j) {
          const QString qgd = power(i), sgd = power(j);
          Items items = shared;
          items.append(Items{{"qgd", qgd}, {"sgd", sgd}});
          addGoods(QStringLiteral("镜片录入"), items, lensName({pm, zsl, mcqk}, jplx, qgd, sgd), {1, 6, cost});
        }
    }
  }

  void contactLenses() {
    static const QStringList periods = {"月抛", "日抛", "季抛", "半年抛"};
    static const QStringList water = {"38%", "42%", "55%"};
    static const QStringList curves = {"8.6", "8.7", "8.4", "8.8"};
    const QStringList& brands = words::contactBrands();
    for (int line = 0; line < sizes_.contactLines; ++line) {
      const QString pm = brands.at(line % brands.size()) + periods.at(line / brands.size() % periods.size());
      const QString hsl = water.at(line % water.size()), hd = curves.at(line % curves.size());
      // A draw of 2 gives a cost of 28 and a retail price of 70, two and a half times the cost to
      // the nearest five.
      const double cost = 20 + dice_.between(0, 10) * 4;
      Items shared = goodsItems(QStringLiteral("/隐形眼镜"), pm, supplierFor(line + 1), QStringLiteral("盒"), cost,
                                std::round(cost * 2.5 / 5) * 5);
      shared.append(Items{{"jplx", "-/-"}, {"hsl", hsl}, {"hd", hd}, {"ifdz", "是"}});
      for (int i = 0; i < sizes_.contactSpheres; ++i) {
        // Spheres start at 0.50, two quarter steps, and 25 of them reach 6.50. The cylinder stays
        // 0.00, so a name ends like "-0.50/-0.00".
        const QString qgd = power(2 + i), sgd = power(0);
        Items items = shared;
        items.append(Items{{"qgd", qgd}, {"sgd", sgd}});
        addGoods(QStringLiteral("隐形眼镜录入"), items, lensName({pm, hsl, hd}, QStringLiteral("-/-"), qgd, sgd),
                 {1, 10, cost});
      }
    }
  }

  // The batch entry of frames: every model of the line's run in every colour of a run of colours.
  void frames() {
    const QStringList& brands = words::frameBrands();
    const QStringList& styles = words::frameStyles();
    // Capped at the colours entered, so that the run of colours below cannot be longer than the
    // list.
    const int colourCount = std::min<int>(sizes_.frameColours, colourIds_.size());
    for (int line = 0; line < sizes_.frameLines; ++line) {
      const QString pm = brands.at(line % brands.size()) + styles.at(line / brands.size() % styles.size());
      const double cost = 40 + dice_.between(0, 30) * 10;
      Items shared = goodsItems(QStringLiteral("/镜架"), pm, supplierFor(line + 2), QStringLiteral("副"), cost,
                                std::round(cost * 3 / 10) * 10);
      shared.append(common::TextItem{"ifdz", "是"});  // members get their discount on frames and lenses
      // The + 1 lets the run end on the last colour: with 12 colours and runs of 5 the bound is 8,
      // and a start at 7 covers positions 7 to 11.
      const int firstColour = dice_.below(static_cast<int>(colourIds_.size()) - colourCount + 1);
      // value() gives an empty run for a line without models, which then adds no frames.
      for (const auto& model : modelRuns_.value(line))
        for (int c = firstColour; c < firstColour + colourCount; ++c) {
          const QString colour = words::colours().at(c);
          Items items = shared;
          items.append(Items{{"xh", model.second}, {"color", colour}});
          addGoods(QStringLiteral("镜架录入"), items, joinedName({pm, model.second, colour}), {1, 3, cost});
        }
    }
  }

  void sundries() {
    const QStringList& kinds = words::sundries();
    const QStringList& makers = words::lensBrands();
    static const QStringList sizes = {"大号", "中号", "小号", "便携装"};
    for (int k = 0; k < sizes_.sundries; ++k) {
      // Kind, maker and size turn at different speeds: the maker changes after a full round of
      // kinds, the size after a full round of kinds and makers, so combinations repeat as late as
      // possible.
      const QString pm = kinds.at(k % kinds.size());
      const QString xh = makers.at(k / kinds.size() % makers.size());
      // Liquids and agents, told by 液 or 剂 in the name, get a volume; other goods get a size word.
      // The unit below follows from this: a text ending in "ml" is sold as 瓶, the rest as 个.
      const QString gg = pm.contains(QStringLiteral("液")) || pm.contains(QStringLiteral("剂"))
                             ? QStringList{"360ml", "120ml", "60ml", "500ml"}.at(k / (kinds.size() * makers.size()) % 4)
                             : sizes.at(k / (kinds.size() * makers.size()) % sizes.size());
      const double cost = 2 + dice_.between(0, 30);
      Items items = goodsItems(QStringLiteral("/其它"), pm, supplierFor(k), gg.endsWith(QLatin1String("ml")) ? "瓶" : "个",
                               cost, std::round(cost * 2));
      items.append(Items{{"xh", xh}, {"gg", gg}});
      addGoods(QStringLiteral("其它商品录入"), items, joinedName({pm, xh, gg}), {5, 40, cost});
    }
  }

  void services() {
    static const QStringList variants = {"", "（加急）", "（会员）", "（上门）"};
    const QStringList& names = words::services();
    for (int k = 0; k < sizes_.services; ++k) {
      // The first variant is empty, so the first round gives the plain names; later rounds add a
      // suffix to tell them apart.
      const QString name = names.at(k % names.size()) + variants.at(k / names.size() % variants.size());
      add(QStringLiteral("服务项目录入"),
          {{"name", name}, {"spelling", common::GetPinyinInitials(name)}, {"class", "/服务项目"}, {"pm", name},
           {"unit", "次"}, {"lsprice", money(10 + dice_.between(0, 18) * 5)}},
          true);
    }
  }

  // One eye of a prescription: sphere, and for most eyes a cylinder with its axis.
  struct Eye {
    QString sphere, cylinder, axis;
  };
  // Takes the sphere in signed quarter steps. Slightly over half the eyes get a cylinder, written
  // as minus, and an axis in steps of 5: draws of 6 and 18 give "-1.50" and "90". The rest leave
  // both fields empty.
  Eye eye(int sphereQuarters) {
    Eye e{signedPower(sphereQuarters), {}, {}};
    if (dice_.percent(55)) {
      e.cylinder = signedPower(-dice_.between(1, 8));
      e.axis = QString::number(dice_.between(1, 36) * 5);
    }
    return e;
  }

  // The partner's postcode (邮编) beside its address, for the envelopes.
  static Items withPostcode(Items items) {
    // The postcode is worked out from the address already in the items, since drawing the address
    // again would give a different one. Without an address no yb field is added.
    QString where;
    for (const common::TextItem& i : items)
      if (i.name == QLatin1String("txaddress")) where = i.value;
    if (!where.isEmpty()) items.append(common::TextItem{QStringLiteral("yb"), postcode(where)});
    return items;
  }

  void retailCustomers() {
    for (int i = 0; i < sizes_.retailCustomers; ++i) {
      const bool female = dice_.percent(55);
      const int year = dice_.between(1950, 2016);
      // Myopes mostly; a few long-sighted eyes, the two eyes of a person close to each other.
      const int right = dice_.percent(85) ? -dice_.between(0, 32) : dice_.between(1, 16);
      // The left eye lies within two quarter steps of the right: from -9, or -2.25, it ranges from
      // -2.75 to -1.75.
      const int left = right + dice_.between(-2, 2);
      const Eye r = eye(right), l = eye(left);
      // The ABC fields go in left and right pairs: sphere in 74 and 75, cylinder in 76 and 77,
      // axis in 78 and 79. Days are drawn up to 28, so the birthday exists in every month.
      Items items{{"name", personName(dice_)},
                  {"class", "/零售客户"},
                  {"sex", female ? "女" : "男"},
                  {"Birthday", QStringLiteral("%1-%2-%3")
                                   .arg(year)
                                   .arg(dice_.between(1, 12), 2, 10, QLatin1Char('0'))
                                   .arg(dice_.between(1, 28), 2, 10, QLatin1Char('0'))},
                  {"bp", mobileNumber(dice_)},
                  {"txaddress", address(dice_)},
                  {"ABC74", l.sphere},
                  {"ABC75", r.sphere},
                  {"ABC76", l.cylinder},
                  {"ABC77", r.cylinder},
                  {"ABC78", l.axis},
                  {"ABC79", r.axis}};
      const bool member = dice_.percent(sizes_.memberPercent);
      // The card number follows the customer's position, so it is unique but leaves gaps where a
      // customer is no member: position 0 has HY100001.
      if (member) items.append(common::TextItem{"hykh", QStringLiteral("HY%1").arg(100001 + i)});
      const qint64 id = add(QStringLiteral("零售客户录入"), withPostcode(items), true);
      if (member) memberIds_ << id;
    }
  }

  void bankAccount() {
    // The id is kept for openingCash(), which gives this account its balance.
    bankId_ = add(QStringLiteral("银行帐户录入"), {{"name", "工商银行基本户"}, {"class", "/资产类/银行存款合计"}});
  }

  // For subjects that no phase here enters, such as 现金, whose id is therefore not at hand.
  qint64 subjectId(const QString& name) {
    return db().scalar(QStringLiteral("SELECT id FROM subject WHERE name = ?"), {name}).toLongLong();
  }

  void openingCash() {
    // Cash is a multiple of 100 and the bank balance a multiple of 1,000.
    opening(QStringLiteral("现金银行期初录入"), subjectId(QStringLiteral("现金")), {money(dice_.between(20, 100) * 100)});
    opening(QStringLiteral("现金银行期初录入"), bankId_, {money(dice_.between(100, 800) * 1000)});
  }

  // Suppliers the shop owes, wholesale customers who owe the shop: receivable and payable positions.
  void openingBalances() {
    const QString kind = QStringLiteral("期初应收应付款录入");
    // Positions are receivable, then payable: a supplier gets "0" and an amount, a wholesale
    // customer below an amount and "0". Partners that miss the percentage keep their opening
    // values untouched.
    for (qint64 id : supplierIds_)
      if (dice_.percent(80)) opening(kind, id, {"0", money(dice_.between(10, 500) * 100)});
    for (qint64 id : wholesaleIds_)
      if (dice_.percent(60)) opening(kind, id, {money(dice_.between(5, 200) * 100), "0"});
  }

  void openingConsumption() {
    for (qint64 id : memberIds_) {
      // Amounts are multiples of 50, so the division by 10 leaves no remainder: a draw of 24 gives
      // 1,200 yuan and 120 points, the same one point per ten yuan as kPointRate.
      const int spent = dice_.between(2, 120) * 50;
      opening(QStringLiteral("期初客户消费金额录入"), id, {money(spent), QString::number(spent / 10)});
    }
  }

  // Members by level: the points thresholds of the seven levels with their discounts, and each
  // member's level from the points his opening consumption gave him, as posting a sale reckons it;
  // the goods' points then raise the levels with every sale. Whether the discount applies, and by
  // level or by points, stays the shop's choice in 系统配置 (自动打折 is off).
  void memberLevels() {
    static const std::pair<const char*, const char*> tiers[] = {{"100", "0.98"},  {"300", "0.95"},  {"600", "0.92"}, {"1000", "0.9"},
                                                                {"2000", "0.88"}, {"4000", "0.85"}, {"8000", "0.8"}};
    db::Transaction t(db());
    const QString group = QString::fromUtf8(common::kDiscountGroup);
    // The threshold is the setting's key and the discount its value, as "100" with "0.98". The
    // levels are written before the members are recounted, in the same transaction.
    for (const auto& [threshold, rate] : tiers) {
      common::WriteSetting(db(), group, QString::fromLatin1(threshold), QString::fromLatin1(rate));
      ++count_;
    }
    // Members recounted are not added to count_, so this phase reports the seven levels only.
    for (qint64 id : memberIds_) posting::RecountMemberLevel(db(), id);
    t.commit();
  }

  // Quantity and unit cost per stock row, as the opening-balance window's lens grid sends them.
  void openingStock() {
    // Without a store there is no head store for first() to return, and nothing to stock.
    if (storeIds_.isEmpty()) return;
    const qint64 head = storeIds_.first();
    // The rows are copied out first, so the loop that changes the opening values does not depend
    // on an open query. This phase changes existing storegoods rows and inserts none itself.
    std::vector<std::tuple<qint64, qint64, qint64>> rows;
    for (const db::Row& r : db().query(QStringLiteral("SELECT id, storeid, goodsid FROM storegoods ORDER BY id")))
      rows.emplace_back(r.integer("id"), r.integer("storeid"), r.integer("goodsid"));
    for (const auto& [id, store, goods] : rows) {
      const auto plan = stockPlans_.constFind(goods);
      // Goods this run did not plan are left alone.
      if (plan == stockPlans_.constEnd()) continue;
      // The head store is tested first, so no random draw is spent on its rows.
      if (store != head && !dice_.percent(sizes_.stockSharePercent)) continue;
      const int qty = dice_.between(plan->minQty, plan->maxQty);
      opening(QStringLiteral("期初库存商品录入"), id, {QString::number(qty), money(plan->unitCost), "false"});
    }
  }

  host::Tglasses& s_;
  Sizes sizes_;
  // The single source of random values. Adding or dropping a draw in one phase shifts the values
  // of those after it.
  Dice dice_;
  Progress progress_;
  std::vector<Phase> phases_;
  qint64 count_ = 0;

  QList<qint64> storeIds_, supplierIds_, wholesaleIds_, memberIds_, colourIds_;
  QStringList supplierNames_;
  // The outer index is the frame line; a pair holds the dictionary id and the model's text.
  QList<QList<std::pair<qint64, QString>>> modelRuns_;
  QHash<qint64, StockPlan> stockPlans_;
  qint64 bankId_ = 0;
};

}  // namespace

// Demands a logged-in session before anything is written. No transaction spans the run: settings
// committed by the first phases stay when a later one throws.
std::vector<Phase> generate(host::Tglasses& session, const Sizes& sizes, quint32 seed, const Progress& progress) {
  if (!session.loggedIn()) throw Error(QStringLiteral("演示数据需要一个已登录的连接。"));
  return Generator(session, sizes, seed, progress).run();
}

// Builds up in the order the parts need: root folder, host, methods, session, user. A failure to
// prepare the root is rethrown as this module's Error, with the same text.
DemoServer::DemoServer(const QString& root) {
  try {
    rootgen::ensureRoot(root);
  } catch (const std::exception& e) {
    throw Error(QString::fromUtf8(e.what()));
  }
  started_ = host::startServer(root, state_, {QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"), QString()});
  // The server program stays up after a database failure so that its settings can be corrected;
  // here any outcome but Ready is an error.
  if (started_.outcome != host::StartupResult::Outcome::Ready) throw Error(started_.message);
  // add() and opening() reach the server by method name, so the methods are registered before the
  // session is used.
  records::registerMethods();
  // The session is built on state_ and the local tables held by started_, so both have to live as
  // long as it does.
  session_ = std::make_unique<host::Tglasses>(state_, *started_.localTables, transport::SessionInfo{1, "127.0.0.1", 0});
  // Binds the user directly, with no login request; generate() refuses a session that is not
  // logged in.
  session_->bindUser(kSuperUser);
}

// Defined here, where the session's type is complete, as destroying it through its unique_ptr
// requires.
DemoServer::~DemoServer() = default;

}  // namespace demo
