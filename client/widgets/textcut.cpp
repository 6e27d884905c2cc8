#include "textcut.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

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
QString keepingParts(const QStringList& parts, const QList<int>& keep, bool compact, qsizetype least, const FitsRoom& fits) {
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
  const std::vector<qsizetype> b = characterBoundaries(parts[0]);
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

// The first of the forms that fits and that accept takes, in full before compact; empty when none.
QString firstFitting(const QStringList& parts, const QList<Form>& forms, const FitsRoom& fits,
                     const std::function<bool(const QString&)>& accept = {}) {
  for (const Form& f : forms)
    for (bool compact : {false, true})
      if (QString cut = keepingParts(parts, f.keep, compact, f.least, fits); !cut.isEmpty() && (!accept || accept(cut)))
        return cut;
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

QString cutInMiddle(const QString& text, const FitsRoom& fits) {
  if (fits(text)) return text;
  const QStringList parts = text.split(kPartSeparator);
  if (parts.size() < 2) return bothEnds(text, fits);
  // The middle parts dropped from the right, the index last: while it stays, a character of the
  // series before none; then the powers after a character of the series, then after none.
  QList<Form> forms;
  for (qsizetype least : {1, 0})
    for (int m = int(parts.size()) - 2; m >= 1; --m) {
      Form f{{}, least};
      for (int j = 1; j <= m; ++j) f.keep << j;
      forms << f;
    }
  forms << Form{{}, 1} << Form{{}, 0};
  const QString cut = firstFitting(parts, forms, fits);
  return cut.isEmpty() ? lastPartAlone(text, parts, fits) : cut;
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

int CutApart::alikeCount() const { return int(std::count(alike.begin(), alike.end(), true)); }

CutApart cutApart(const QStringList& texts, const FitsRoom& fits) {
  // The same texts are measured again and again.
  QHash<QString, bool> measured;
  const FitsRoom fitsOnce = [&](const QString& t) {
    auto it = measured.constFind(t);
    if (it == measured.cend()) it = measured.insert(t, fits(t));
    return *it;
  };
  QStringList distinct;
  {
    QSet<QString> seen;
    for (const QString& t : texts)
      if (!seen.contains(t)) {
        seen.insert(t);
        distinct << t;
      }
  }
  auto readsAsAnother = [&](const QString& cut, const QString& own) {
    if (!cut.contains(kCutMark)) {
      const QString tail = kPartSeparator + cut;
      for (const QString& other : std::as_const(distinct))
        if (other != own && other.endsWith(tail)) return true;
      return false;
    }
    const QStringList segments = cut.split(kCutMark);
    for (const QString& other : std::as_const(distinct))
      if (other != own && segmentsIn(segments, other)) return true;
    return false;
  };
  QHash<QString, QString> cutOf;
  for (const QString& t : std::as_const(distinct)) {
    QString cut = cutInMiddle(t, fitsOnce);
    if (cut != t && readsAsAnother(cut, t)) {
      // The first form, most parts kept first, that reads as this text alone.
      const QStringList parts = t.split(kPartSeparator);
      if (parts.size() >= 2) {
        QList<Form> forms;
        for (qsizetype least : {1, 0})
          for (const QList<int>& keep : middleChoices(int(parts.size()))) forms << Form{keep, least};
        const QString apart = firstFitting(parts, forms, fitsOnce, [&](const QString& c) { return !readsAsAnother(c, t); });
        if (!apart.isEmpty()) cut = apart;
      }
    }
    cutOf.insert(t, cut);
  }
  CutApart out;
  out.alike.reserve(size_t(texts.size()));
  QHash<QString, bool> alikeOf;
  for (const QString& t : texts) {
    const QString cut = cutOf.value(t);
    out.cuts << cut;
    auto it = alikeOf.constFind(t);
    if (it == alikeOf.cend()) it = alikeOf.insert(t, readsAsAnother(cut, t));
    out.alike.push_back(*it);
  }
  return out;
}

}  // namespace widgets
