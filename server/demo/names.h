// The words the demo shop's records are made of: people, places, shops, brands, colours and the
// products a Chinese optical shop stocks. Every pick goes through the caller's generator, so one seed
// gives the same shop on every machine.
#pragma once

#include <QString>
#include <QStringList>

#include <random>

namespace demo {

// mt19937 is fixed bit for bit by the standard; the distributions of the library are not, so picks
// are made with plain remainders.
class Dice {
 public:
  explicit Dice(quint32 seed) : engine_(seed) {}
  // 0 .. n-1 (n > 0).
  int below(int n) { return static_cast<int>(engine_() % static_cast<quint32>(n)); }
  // lo .. hi inclusive.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool percent(int p) { return below(100) < p; }
  const QString& pick(const QStringList& list) { return list.at(below(static_cast<int>(list.size()))); }

 private:
  std::mt19937 engine_;
};

namespace words {

const QStringList& surnames();
const QStringList& givenNameCharacters();
const QStringList& places();          // towns and districts
const QStringList& roads();
const QStringList& shopWords();       // trade names of shops and firms
const QStringList& storeNames();      // the shop's own stores, head store first
const QStringList& lensBrands();
const QStringList& lensDesigns();
const QStringList& refractiveIndexes();
const QStringList& coatings();
const QStringList& contactBrands();
const QStringList& frameBrands();
const QStringList& frameStyles();
const QStringList& colours();
const QStringList& sundries();        // care products and accessories
const QStringList& sundrySizes();
const QStringList& services();

}  // namespace words

// A person's name: a surname and one or two characters.
QString personName(Dice& dice);
// A mobile number of 11 digits.
QString mobileNumber(Dice& dice);
// A street address in one of the towns.
QString address(Dice& dice);
// The six-digit postcode (邮编) of an address; drawn from the address itself, so that giving
// partners a postcode leaves every other figure of a seeded shop as it was.
QString postcode(const QString& address);

}  // namespace demo
