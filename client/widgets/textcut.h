// The one cut of a text too wide for its room, shared by labels, prints and grids: it keeps whole
// characters (a pair of surrogates, a letter with its combining marks) and, for a goods name whose
// parts are joined by "：", its start and its last part ("明视非球面…：-2.00/-0.50").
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

// A one-line text shortened by cutting out its middle: its start, "…", and its part from the last
// "：" on; without a "：" (or when that part alone is too wide) as much of its end as of its start.
// A text that fits comes back as it is.
QString cutInMiddle(const QString& text, const FitsRoom& fits);

// The texts of one print or column cut so that different texts stay different where the room
// allows: texts whose plain cuts coincide keep the parts in which they differ (by "：" parts)
// before the parts they share, and their last part after those when it still fits.
struct CutApart {
  QStringList cuts;          // one per text, in the texts' order
  std::vector<bool> alike;   // per text: its cut is that of another, different text
  int alikeCount() const;
};
CutApart cutApart(const QStringList& texts, const FitsRoom& fits);

}  // namespace widgets
