#include "textcut.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <map>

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

// A goods name cut to the parts in keep (indices between the first and the last part; the last part is
// always kept) after as much of its first part as fits, at least least characters of it. Dropped runs
// show as "…"; a compact text drops the "：" beside a "…". Empty when even the least does not fit.
QString keepingParts(const QStringList& parts, const std::vector<qsizetype>& b, const QList<int>& keep, bool compact,
                     qsizetype least, const FitsRoom& fits) {
  QString rest;
  bool afterMark = false;  // the text so far ends with "…" when the first part is cut
  const int last = int(parts.size()) - 1;
  for (int j = 1; j <= last; ++j) {
    if (j == last || keep.contains(j)) {
      rest += (afterMark && compact ? QString() : kPartSeparator) + parts[j];
      afterMark = false;
    } else if (!afterMark) {
      rest += kCutMark;
      afterMark = true;
    }
  }
  const qsizetype whole = qsizetype(b.size()) - 1;
  const bool dropsAfterLead = rest.startsWith(kCutMark);
  auto render = [&](qsizetype k) -> QString {
    if (k == whole) return parts[0] + rest;
    // The lead's own "…" stands for the dropped parts after it too.
    const QString tail = dropsAfterLead ? rest.mid(kCutMark.size()) : rest;
    QString after = tail;
    if (compact && after.startsWith(kPartSeparator)) after.remove(0, kPartSeparator.size());
    return parts[0].left(b[size_t(k)]) + kCutMark + after;
  };
  const qsizetype from = std::min(least, whole);
  if (!fits(render(from))) return {};
  return render(largestFitting(from, whole, [&](qsizetype k) { return fits(render(k)); }));
}

// As much of the end as of the start, in whole characters.
QString bothEnds(const QString& text, const FitsRoom& fits) {
  const std::vector<qsizetype> b = characterBoundaries(text);
  const qsizetype chars = qsizetype(b.size()) - 1;
  auto kept = [&](qsizetype k) -> QString {
    return text.left(b[size_t(k - k / 2)]) + kCutMark + text.mid(b[size_t(chars - k / 2)]);
  };
  return kept(largestFitting(0, std::max<qsizetype>(0, chars - 1), [&](qsizetype k) { return fits(kept(k)); }));
}

// A form of a goods name's cut: the middle parts it keeps, and the least of its first part.
struct Form {
  QList<int> keep;
  qsizetype least = 0;
};

// The cuts of one goods name's forms, each made once: the plain cut and the search for a cut that
// reads as the name alone try many of the same forms.
class FormCuts {
 public:
  FormCuts(const QStringList& parts, const FitsRoom& fits) : parts_(parts), lead_(characterBoundaries(parts[0])), fits_(fits) {}
  const QString& cut(const Form& f, bool compact) {
    // The parts kept, the least of the first part and compact, as bits; a name of more parts than the
    // bits hold is cut each time.
    quint64 key = (compact ? 1 : 0) | quint64(f.least & 0x7f) << 1;
    bool keyed = f.least >= 0 && f.least < 0x80;
    for (int j : f.keep) {
      keyed = keyed && j >= 0 && j < 56;
      if (keyed) key |= quint64(1) << (j + 8);
    }
    if (!keyed) return scratch_ = keepingParts(parts_, lead_, f.keep, compact, f.least, fits_);
    auto it = made_.find(key);
    if (it == made_.end()) it = made_.emplace(key, keepingParts(parts_, lead_, f.keep, compact, f.least, fits_)).first;
    return it->second;
  }

 private:
  const QStringList& parts_;
  const std::vector<qsizetype> lead_;  // where the first part may be cut
  const FitsRoom& fits_;
  std::map<quint64, QString> made_;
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
QString lastPartAlone(const QString& text, const QStringList& parts, const FitsRoom& fits) {
  const QString& last = parts.back();
  if (fits(last)) return last;
  if (!isPowers(last)) return bothEnds(text, fits);
  return fits(kCutMark) ? kCutMark : QString();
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
QString plainCut(const QString& text, const QStringList& parts, FormCuts& cuts, const FitsRoom& fits) {
  const QString cut = firstFitting(cuts, formsOf(int(parts.size()), false));
  return cut.isEmpty() ? lastPartAlone(text, parts, fits) : cut;
}

}  // namespace

QString cutInMiddle(const QString& text, const FitsRoom& fits) {
  if (fits(text)) return text;
  const QStringList parts = text.split(kPartSeparator);
  if (parts.size() < 2) return bothEnds(text, fits);
  FormCuts cuts(parts, fits);
  return plainCut(text, parts, cuts, fits);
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
  exact = -1;
  if (!cut.contains(kCutMark)) {
    // The text itself, or a text whose last part it is.
    exact = find(cut);
    return ending(kPartSeparator + cut);
  }
  // The end (a lens's powers, a frame's model) mostly narrows the texts to a few.
  const Range byEnd = ending(cut.mid(cut.lastIndexOf(kCutMark) + kCutMark.size()));
  if (byEnd.weight <= kFewTexts) return byEnd;
  const Range byStart = starting(cut.left(cut.indexOf(kCutMark)));
  return byStart.weight < byEnd.weight ? byStart : byEnd;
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
  const QString& t = index.texts()[own];
  const QStringList parts = fits(t) ? QStringList() : t.split(kPartSeparator);
  if (parts.size() < 2) {
    const QString cut = parts.isEmpty() ? t : bothEnds(t, fits);
    return {cut, index.readsAsOther(cut, own)};
  }
  FormCuts cuts(parts, fits);
  TextCut out{plainCut(t, parts, cuts, fits), false};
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
