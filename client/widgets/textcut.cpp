#include "textcut.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace widgets {

namespace {

// The largest n in [0, most] for which fits(n) holds, fits being true up to some n and false past it.
qsizetype largestFitting(qsizetype most, const std::function<bool(qsizetype)>& fits) {
  qsizetype lo = 0, hi = most;
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// The text of the parts in keep (ascending, within parts) with as much of the parts before the
// first of them as fits; dropped runs show as "…", and a compact text drops the "：" beside a "…".
// Empty when even none of the lead fits.
QString keepingParts(const QStringList& parts, const QList<int>& keep, bool compact, const FitsRoom& fits) {
  const QString afterMark = compact ? QString() : kPartSeparator;
  const int first = keep.front();
  QString rest;
  int previous = first;
  for (int j : keep) {
    if (j == first) continue;
    rest += (j == previous + 1 ? kPartSeparator : QString(kCutMark + afterMark)) + parts[j];
    previous = j;
  }
  if (previous < parts.size() - 1) rest += kCutMark;
  if (first == 0) {
    const QString all = parts[0] + rest;
    return fits(all) ? all : QString();
  }
  const QString lead = QStringList(parts.mid(0, first)).join(kPartSeparator);
  const std::vector<qsizetype> b = characterBoundaries(lead);
  const qsizetype whole = qsizetype(b.size()) - 1;
  auto render = [&](qsizetype k) -> QString {
    if (k == whole) return lead + kPartSeparator + parts[first] + rest;
    return lead.left(b[size_t(k)]) + kCutMark + afterMark + parts[first] + rest;
  };
  if (!fits(render(0))) return {};
  return render(largestFitting(whole, [&](qsizetype k) { return fits(render(k)); }));
}

// A text cut so that the parts in differing stay: with the last part (a lens's powers) after them
// while the room holds it, in full form before compact; empty when they cannot stay in the room.
QString cutKeeping(const QString& text, const QList<int>& differing, const FitsRoom& fits) {
  const QStringList parts = text.split(kPartSeparator);
  QList<int> keep;
  for (int j : differing)
    if (j < parts.size()) keep << j;
  if (parts.size() < 2 || keep.isEmpty()) return {};
  QList<int> withLast = keep;
  if (!withLast.contains(int(parts.size()) - 1)) withLast << int(parts.size()) - 1;
  for (const QList<int>& kept : {withLast, keep})
    for (bool compact : {false, true}) {
      const QString cut = keepingParts(parts, kept, compact, fits);
      if (!cut.isEmpty()) return cut;
    }
  return {};
}

void markAlike(const QStringList& texts, CutApart& out) {
  QHash<QString, QSet<QString>> originals;
  for (qsizetype i = 0; i < texts.size(); ++i) originals[out.cuts[i]].insert(texts[i]);
  out.alike.assign(size_t(texts.size()), false);
  for (qsizetype i = 0; i < texts.size(); ++i) out.alike[size_t(i)] = originals.value(out.cuts[i]).size() > 1;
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
  const std::vector<qsizetype> b = characterBoundaries(text);
  const qsizetype colon = text.lastIndexOf(kPartSeparator);
  if (colon > 0) {
    const QString tail = text.mid(colon);
    if (fits(kCutMark + tail)) {
      const qsizetype before = qsizetype(std::upper_bound(b.begin(), b.end(), colon) - b.begin()) - 1;
      const qsizetype k = largestFitting(before, [&](qsizetype n) { return fits(text.left(b[size_t(n)]) + kCutMark + tail); });
      return text.left(b[size_t(k)]) + kCutMark + tail;
    }
  }
  // Half of what is kept from the start, half from the end, in whole characters.
  const qsizetype chars = qsizetype(b.size()) - 1;
  auto kept = [&](qsizetype k) -> QString {
    return text.left(b[size_t(k - k / 2)]) + kCutMark + text.mid(b[size_t(chars - k / 2)]);
  };
  return kept(largestFitting(chars - 1, [&](qsizetype k) { return fits(kept(k)); }));
}

int CutApart::alikeCount() const { return int(std::count(alike.begin(), alike.end(), true)); }

CutApart cutApart(const QStringList& texts, const FitsRoom& fits) {
  CutApart out;
  for (const QString& t : texts) out.cuts << cutInMiddle(t, fits);
  QHash<QString, QList<qsizetype>> byCut;
  for (qsizetype i = 0; i < texts.size(); ++i) byCut[out.cuts[i]] << i;
  for (const QList<qsizetype>& group : std::as_const(byCut)) {
    QSet<QString> distinct;
    for (qsizetype i : group) distinct.insert(texts[i]);
    if (distinct.size() < 2) continue;
    // The parts, by place, in which the texts of the group differ.
    QList<QStringList> parts;
    qsizetype most = 0;
    for (qsizetype i : group) {
      parts << texts[i].split(kPartSeparator);
      most = std::max(most, parts.back().size());
    }
    QList<int> differing;
    for (int j = 0; j < most; ++j)
      for (const QStringList& p : std::as_const(parts))
        if (p.value(j) != parts.front().value(j)) {
          differing << j;
          break;
        }
    for (qsizetype i : group) {
      if (out.cuts[i] == texts[i]) continue;  // shown whole
      const QString cut = cutKeeping(texts[i], differing, fits);
      if (!cut.isEmpty()) out.cuts[i] = cut;
    }
  }
  markAlike(texts, out);
  return out;
}

}  // namespace widgets
