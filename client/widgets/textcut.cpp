#include "textcut.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace widgets {

namespace {

// The largest n in [least, most] for which fits(n) holds, fits being true up to some n and false past
// it; fits(least) holds.
qsizetype largestFitting(qsizetype least, qsizetype most, const std::function<bool(qsizetype)>& fits) {
  qsizetype lo = least, hi = most;
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// A lens's powers: a sphere, and a cylinder after "/" (a note may follow: "-12.25/-2.50（定制）").
bool isPowers(const QString& part) {
  static const QRegularExpression powers(QStringLiteral(R"(^[+-]?\d+(\.\d+)?(/[+-]?\d+(\.\d+)?|$))"));
  return powers.match(part).hasMatch();
}

// What a cut is held against: a text fits when its width is at most the room. A print's own test
// (FitsRoom) is a width of 0 for a text that fits and 1 for one that does not, against a room of 1/2.
struct Room {
  const std::function<double(const QString&)>& width;
  double room;
  bool fits(const QString& text) const { return width(text) <= room; }
};

// A goods name cut to the parts in keep (indices between the first and the last part; the last part is
// always kept): the text after the first part, and what stands between the two.
struct KeptParts {
  QString rest;
  bool dropsAfterLead = false;  // the lead's own "…" stands for the dropped parts after it too
};

KeptParts keptParts(const QStringList& parts, const QList<int>& keep, bool compact) {
  KeptParts out;
  bool afterMark = false;  // the text so far ends with "…" when the first part is cut
  const int last = int(parts.size()) - 1;
  for (int j = 1; j <= last; ++j) {
    if (j == last || keep.contains(j)) {
      out.rest += (afterMark && compact ? QString() : kPartSeparator) + parts[j];
      afterMark = false;
    } else if (!afterMark) {
      out.rest += kCutMark;
      afterMark = true;
    }
  }
  out.dropsAfterLead = out.rest.startsWith(kCutMark);
  return out;
}

// The cut with k characters of the first part (all of them: the parts kept as they are).
QString rendered(const QStringList& parts, const std::vector<qsizetype>& b, const KeptParts& kept, bool compact, qsizetype k) {
  const qsizetype whole = qsizetype(b.size()) - 1;
  if (k == whole) return parts[0] + kept.rest;
  const QString tail = kept.dropsAfterLead ? kept.rest.mid(kCutMark.size()) : kept.rest;
  QString after = tail;
  if (compact && after.startsWith(kPartSeparator)) after.remove(0, kPartSeparator.size());
  return parts[0].left(b[size_t(k)]) + kCutMark + after;
}

// The number of characters of the first part kept: the most that fit, at least least of them; -1 when
// even the least does not fit. widthAt(k): the width of the cut keeping k.
qsizetype leadKept(qsizetype whole, qsizetype least, double room, const std::function<double(qsizetype)>& widthAt) {
  const qsizetype from = std::min(least, whole);
  if (!(widthAt(from) <= room)) return -1;
  return largestFitting(from, whole, [&](qsizetype k) { return widthAt(k) <= room; });
}

// As much of the end as of the start, in whole characters.
QString bothEnds(const QString& text, const Room& room) {
  const std::vector<qsizetype> b = characterBoundaries(text);
  const qsizetype chars = qsizetype(b.size()) - 1;
  auto kept = [&](qsizetype k) -> QString {
    return text.left(b[size_t(k - k / 2)]) + kCutMark + text.mid(b[size_t(chars - k / 2)]);
  };
  return kept(largestFitting(0, std::max<qsizetype>(0, chars - 1), [&](qsizetype k) { return room.fits(kept(k)); }));
}

// A form of a goods name's cut: the middle parts it keeps, and the least of its first part.
struct Form {
  QList<int> keep;
  qsizetype least = 0;
};

}  // namespace

// What is known of one goods name's forms at any room: each form's kept parts and the width of each of
// its cuts tried, so that a name cut at several rooms builds and measures each cut once.
struct TextForms::Known {
  // The cuts of the parts kept (in full or compact), whatever the least of the first part.
  struct Measured {
    KeptParts kept;
    // Per characters of the first part kept: the cut and its width (NaN: not made yet).
    std::vector<QString> texts;
    std::vector<double> widths;
  };
  struct Cut {
    double room = std::numeric_limits<double>::quiet_NaN();  // the room the cut was made for
    QString text;
  };
  QString text;
  QStringList parts;
  std::vector<qsizetype> lead;  // where the first part may be cut
  std::map<quint64, Measured> measured;
  std::map<quint64, Cut> cuts;
};

TextForms::TextForms() = default;
TextForms::~TextForms() = default;
TextForms::TextForms(TextForms&&) noexcept = default;
TextForms& TextForms::operator=(TextForms&&) noexcept = default;

namespace {

// The cuts of one goods name's forms at one room, each made once: the plain cut and the search for a
// cut that reads as the name alone try many of the same forms.
class FormCuts {
 public:
  FormCuts(TextForms::Known& known, const Room& room) : known_(known), room_(room) {}
  const QString& cut(const Form& f, bool compact) {
    // The parts kept, the least of the first part and compact, as bits; a name of more parts than the
    // bits hold is cut each time.
    quint64 key = (compact ? 1 : 0) | quint64(f.least & 0x7f) << 1;
    bool keyed = f.least >= 0 && f.least < 0x80;
    for (int j : f.keep) {
      keyed = keyed && j >= 0 && j < 56;
      if (keyed) key |= quint64(1) << (j + 8);
    }
    if (!keyed) {
      TextForms::Known::Measured once{keptParts(known_.parts, f.keep, compact), {}, {}};
      return scratch_ = cutOf(once, f.least, compact);
    }
    TextForms::Known::Cut& c = known_.cuts[key];
    if (!(c.room == room_.room)) {
      const quint64 parts = key & ~(quint64(0x7f) << 1);
      auto it = known_.measured.find(parts);
      if (it == known_.measured.end())
        it = known_.measured.emplace(parts, TextForms::Known::Measured{keptParts(known_.parts, f.keep, compact), {}, {}}).first;
      c.text = cutOf(it->second, f.least, compact);
      c.room = room_.room;
    }
    return c.text;
  }

 private:
  QString cutOf(TextForms::Known::Measured& m, qsizetype least, bool compact) {
    const std::vector<qsizetype>& b = known_.lead;
    const qsizetype whole = qsizetype(b.size()) - 1;
    if (m.widths.empty()) {
      m.widths.assign(b.size(), std::numeric_limits<double>::quiet_NaN());
      m.texts.resize(b.size());
    }
    const qsizetype k = leadKept(whole, least, room_.room, [&](qsizetype at) {
      double& w = m.widths[size_t(at)];
      if (std::isnan(w)) w = room_.width(m.texts[size_t(at)] = rendered(known_.parts, b, m.kept, compact, at));
      return w;
    });
    return k < 0 ? QString() : m.texts[size_t(k)];
  }

  TextForms::Known& known_;
  const Room& room_;
  QString scratch_;
};

// The first of the forms that fits and that accept takes, in full before compact; empty when none.
QString firstFitting(FormCuts& cuts, const QList<Form>& forms, const std::function<bool(const QString&)>& accept = {}) {
  for (const Form& f : forms)
    for (bool compact : {false, true})
      if (const QString& cut = cuts.cut(f, compact); !cut.isEmpty() && (!accept || accept(cut))) return cut;
  return {};
}

// The last part alone, when no form with a mark fits: the powers whole or nothing of them.
QString lastPartAlone(const QString& text, const QStringList& parts, const Room& room) {
  const QString& last = parts.back();
  if (room.fits(last)) return last;
  if (!isPowers(last)) return bothEnds(text, room);
  return room.fits(kCutMark) ? kCutMark : QString();
}

// Every choice of the middle parts (between the first and the last), most parts first.
QList<QList<int>> middleChoices(int parts) {
  const int middle = std::max(0, parts - 2);
  QList<QList<int>> out;
  for (unsigned mask = 0; mask < (1u << middle); ++mask) {
    QList<int> keep;
    for (int j = 0; j < middle; ++j)
      if (mask & (1u << j)) keep << j + 1;
    out << keep;
  }
  std::stable_sort(out.begin(), out.end(), [](const QList<int>& a, const QList<int>& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
  });
  return out;
}

}  // namespace

std::vector<qsizetype> characterBoundaries(const QString& text) {
  std::vector<qsizetype> out{0};
  if (text.isEmpty()) return out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary()) out.push_back(p);
  if (out.back() != text.size()) out.push_back(text.size());
  return out;
}

namespace {

// The forms of a name of so many parts, made once: every cut of a print tries them.
const QList<Form>& formsOf(int parts, bool apart) {
  thread_local std::map<std::pair<int, bool>, QList<Form>> made;
  auto it = made.find({parts, apart});
  if (it != made.end()) return it->second;
  QList<Form> forms;
  if (apart) {
    // Every choice of the middle parts, most parts first; a character of the series before none.
    for (qsizetype least : {1, 0})
      for (const QList<int>& keep : middleChoices(parts)) forms << Form{keep, least};
  } else {
    // The middle parts dropped from the right, the index last: while it stays, a character of the
    // series before none; then the powers after a character of the series, then after none.
    for (qsizetype least : {1, 0})
      for (int m = parts - 2; m >= 1; --m) {
        Form f{{}, least};
        for (int j = 1; j <= m; ++j) f.keep << j;
        forms << f;
      }
    forms << Form{{}, 1} << Form{{}, 0};
  }
  return made.emplace(std::pair{parts, apart}, forms).first->second;
}

// The cut of a goods name too wide for its room (two parts at least).
QString plainCut(const QString& text, const QStringList& parts, FormCuts& cuts, const Room& room) {
  const QString cut = firstFitting(cuts, formsOf(int(parts.size()), false));
  return cut.isEmpty() ? lastPartAlone(text, parts, room) : cut;
}

// A FitsRoom as widths against a room.
double widthOfFit(const FitsRoom& fits, const QString& text) { return fits(text) ? 0 : 1; }
constexpr double kFitRoom = 0.5;

}  // namespace

TextForms::Known& TextForms::known(const QString& text) {
  // Another text forgets what was known of the first.
  if (!known_ || known_->text != text) {
    known_ = std::make_unique<Known>();
    known_->text = text;
    known_->parts = text.split(kPartSeparator);
    known_->lead = characterBoundaries(known_->parts[0]);
  }
  return *known_;
}

QString cutInMiddle(const QString& text, const FitsRoom& fits) {
  if (fits(text)) return text;
  const std::function<double(const QString&)> width = [&](const QString& t) { return widthOfFit(fits, t); };
  const Room room{width, kFitRoom};
  if (!text.contains(kPartSeparator)) return bothEnds(text, room);
  TextForms forms;
  TextForms::Known& known = forms.known(text);
  FormCuts cuts(known, room);
  return plainCut(text, known.parts, cuts, room);
}

namespace {

// readsAs for a cut split at its marks (at least two segments), checked against many texts.
bool segmentsIn(const QStringList& segments, const QString& text) {
  if (!text.startsWith(segments.front())) return false;
  const QString& end = segments.back();
  if (!text.endsWith(end)) return false;
  qsizetype at = segments.front().size();
  for (qsizetype i = 1; i + 1 < segments.size(); ++i) {
    const qsizetype found = text.indexOf(segments[i], at);
    if (found < 0) return false;
    at = found + segments[i].size();
  }
  return text.size() - end.size() >= at;
}

}  // namespace

bool readsAs(const QString& cut, const QString& text) {
  if (cut == text) return true;
  // Without a mark: the text, or a last part printed alone.
  if (!cut.contains(kCutMark)) return text.endsWith(kPartSeparator + cut);
  return segmentsIn(cut.split(kCutMark), text);
}

namespace {

// Texts in the order of their UTF-16 units, so that the texts starting with a text (unit by unit, as
// startsWith compares) lie together.
bool unitsBefore(const QString& a, const QString& b) {
  return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                      [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
}

QString reversedUnits(const QString& text) {
  QString out = text;
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

// Texts few enough to read one by one rather than look further.
constexpr qsizetype kFewTexts = 8;

TextIndex::TextIndex(QStringList texts, const std::vector<qsizetype>& weights) : texts_(std::move(texts)) {
  const size_t n = size_t(texts_.size());
  weights_ = weights.size() == n ? weights : std::vector<qsizetype>(n, 1);
  position_.reserve(texts_.size());
  reversed_.reserve(texts_.size());
  for (qsizetype i = 0; i < texts_.size(); ++i) {
    position_.insert(texts_[i], i);
    reversed_ << reversedUnits(texts_[i]);
  }
  auto sorted = [&](const QStringList& keys, std::vector<qsizetype>& order, std::vector<qsizetype>& sums) {
    order.resize(n);
    for (size_t i = 0; i < n; ++i) order[i] = qsizetype(i);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return unitsBefore(keys[a], keys[b]); });
    sums.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + weights_[size_t(order[i])];
  };
  sorted(texts_, byStart_, startWeights_);
  sorted(reversed_, byEnd_, endWeights_);
}

namespace {

// The block of keys (in sorted order) that start with a text.
std::pair<size_t, size_t> startingBlock(const QStringList& keys, const std::vector<qsizetype>& order, const QString& start) {
  const auto from = std::lower_bound(order.begin(), order.end(), start, [&](qsizetype i, const QString& v) { return unitsBefore(keys[i], v); });
  const auto to = std::partition_point(from, order.end(), [&](qsizetype i) { return keys[i].startsWith(start); });
  return {size_t(from - order.begin()), size_t(to - order.begin())};
}

}  // namespace

TextIndex::Range TextIndex::starting(const QString& start) const {
  const auto [from, to] = startingBlock(texts_, byStart_, start);
  return {&byStart_, from, to, startWeights_[to] - startWeights_[from]};
}

TextIndex::Range TextIndex::ending(const QString& end) const {
  const auto [from, to] = startingBlock(reversed_, byEnd_, reversedUnits(end));
  return {&byEnd_, from, to, endWeights_[to] - endWeights_[from]};
}

TextIndex::Range TextIndex::lookup(const QString& cut, qsizetype& exact) const {
  auto known = found_.constFind(cut);
  if (known == found_.cend()) {
    Found f;
    if (!cut.contains(kCutMark)) {
      // The text itself, or a text whose last part it is.
      f.exact = find(cut);
      f.range = ending(kPartSeparator + cut);
    } else {
      // The end (a lens's powers, a frame's model) mostly narrows the texts to a few.
      const Range byEnd = ending(cut.mid(cut.lastIndexOf(kCutMark) + kCutMark.size()));
      const Range byStart = byEnd.weight <= kFewTexts ? byEnd : starting(cut.left(cut.indexOf(kCutMark)));
      f.range = byStart.weight < byEnd.weight ? byStart : byEnd;
    }
    f.fromStart = f.range.order == &byStart_;
    known = found_.insert(cut, f);
  }
  exact = known->exact;
  // The range's order is this index's own, also in a copy of the index.
  Range r = known->range;
  r.order = known->fromStart ? &byStart_ : &byEnd_;
  return r;
}

qsizetype TextIndex::lookupWeight(const QString& cut) const {
  qsizetype exact = -1;
  const Range r = lookup(cut, exact);
  return r.weight + (exact >= 0 ? weights_[size_t(exact)] : 0);
}

void TextIndex::visitTextsReadAs(const QString& cut, const std::function<bool(qsizetype)>& visit) const {
  qsizetype exact = -1;
  const Range r = lookup(cut, exact);
  if (exact >= 0 && !visit(exact)) return;
  const bool marked = cut.contains(kCutMark);
  const QStringList segments = marked ? cut.split(kCutMark) : QStringList();
  for (size_t k = r.from; k < r.to; ++k) {
    const qsizetype i = (*r.order)[k];
    // Unmarked, every text of the range ends with "：" and the cut.
    if ((!marked || segmentsIn(segments, texts_[i])) && !visit(i)) return;
  }
}

bool TextIndex::readsAsOther(const QString& cut, qsizetype own) const {
  // The first two texts a cut reads as answer for any own text; a print asks of the same cuts again.
  auto known = readers_.constFind(cut);
  if (known == readers_.cend()) {
    const qsizetype same = cut.contains(kCutMark) ? -1 : find(cut);
    Readers found;
    visitTextsReadAs(cut, [&](qsizetype i) {
      if (i == same) return true;
      if (found.first >= 0) found.more = true;
      else found.first = i;
      return !found.more;
    });
    known = readers_.insert(cut, found);
  }
  return known->more || (known->first >= 0 && known->first != own);
}

int CutApart::alikeCount() const { return int(std::count(alike.begin(), alike.end(), true)); }

TextCut cutApartFrom(const TextIndex& index, qsizetype own, const FitsRoom& fits) {
  TextForms forms;
  const std::function<double(const QString&)> width = [&](const QString& t) { return widthOfFit(fits, t); };
  return cutApartFrom(index, own, width, kFitRoom, forms);
}

TextCut cutApartFrom(const TextIndex& index, qsizetype own, const std::function<double(const QString&)>& width, double roomWidth,
                     TextForms& forms) {
  const Room room{width, roomWidth};
  const QString& t = index.texts()[own];
  const bool whole = room.fits(t);
  if (whole || !t.contains(kPartSeparator)) {
    const QString cut = whole ? t : bothEnds(t, room);
    return {cut, index.readsAsOther(cut, own)};
  }
  TextForms::Known& known = forms.known(t);
  const QStringList& parts = known.parts;
  FormCuts cuts(known, room);
  TextCut out{plainCut(t, parts, cuts, room), false};
  out.alike = index.readsAsOther(out.cut, own);
  if (!out.alike) return out;
  // The first form, most parts kept first, that reads as this text alone.
  const QString apart =
      firstFitting(cuts, formsOf(int(parts.size()), true), [&](const QString& c) { return !index.readsAsOther(c, own); });
  if (!apart.isEmpty()) out = {apart, false};
  return out;
}

CutApart cutApart(const QStringList& texts, const FitsRoom& fits) {
  // The same texts are measured again and again.
  QHash<QString, bool> measured;
  const FitsRoom fitsOnce = [&](const QString& t) {
    auto it = measured.constFind(t);
    if (it == measured.cend()) it = measured.insert(t, fits(t));
    return *it;
  };
  QStringList distinct;
  QHash<QString, qsizetype> place;
  for (const QString& t : texts)
    if (!place.contains(t)) {
      place.insert(t, distinct.size());
      distinct << t;
    }
  const TextIndex index(distinct);
  std::vector<TextCut> once;
  for (qsizetype i = 0; i < distinct.size(); ++i) once.push_back(cutApartFrom(index, i, fitsOnce));
  CutApart out;
  out.alike.reserve(size_t(texts.size()));
  for (const QString& t : texts) {
    const TextCut& c = once[size_t(place.value(t))];
    out.cuts << c.cut;
    out.alike.push_back(c.alike);
  }
  return out;
}

}  // namespace widgets
