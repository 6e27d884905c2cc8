// The one cut of a text too wide for its room, shared by labels, prints and grids: it keeps whole
// characters (a pair of surrogates, a letter with its combining marks) and, for a goods name whose
// parts are joined by "：", its last part (a lens's powers) whole, then its later parts (the index)
// whole while the series before them is shortened ("明视…：1.67：加硬加膜：-2.00/-0.50").
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace widgets {

// Whether a text fits the room it is cut for; widths grow with the text.
using FitsRoom = std::function<bool(const QString&)>;

inline const QString kCutMark = QStringLiteral("…");
inline const QString kPartSeparator = QStringLiteral("：");

// The positions at which a text may be cut: 0, the end, and every boundary between two characters
// as a reader sees them (never inside a surrogate pair or before a combining mark).
std::vector<qsizetype> characterBoundaries(const QString& text);

// A one-line text shortened to its room. A goods name keeps its last part whole; its first part is
// shortened first, then the parts before the last are dropped from the right, the index last, then
// the "：" beside a "…"; a lens whose powers alone are too wide shows "…" (no number is ever cut).
// Without a "：" (or when a last part that is no powers is too wide) as much of its end as of its
// start. A text that fits comes back as it is.
QString cutInMiddle(const QString& text, const FitsRoom& fits);

// Whether a cut (with "…" standing for what it leaves out) could be a cut of text: a reader of the cut
// could take it for that text. A cut without "…" reads as the same text, or as a text whose last part
// it is (powers printed alone).
bool readsAs(const QString& cut, const QString& text);

// The texts of one print or column cut so that each reads as no other text of the print where the room
// allows: a text whose plain cut reads as another keeps the parts that tell it apart (a longer start,
// an index, a model or colour), its last part always.
struct CutApart {
  QStringList cuts;          // one per text, in the texts' order
  std::vector<bool> alike;   // per text: its cut reads as another, different text
  int alikeCount() const;
};
CutApart cutApart(const QStringList& texts, const FitsRoom& fits);

}  // namespace widgets
