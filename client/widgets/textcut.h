// The one cut of a text too wide for its room, shared by labels, prints and grids: it keeps whole
// characters (a pair of surrogates, a letter with its combining marks) and, for a goods name whose
// parts are joined by "：", its last part (a lens's powers) whole, then its later parts (the index)
// whole while the series before them is shortened ("明视…：1.67：加硬加膜：-2.00/-0.50").
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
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

// Distinct texts found by what a reader of a cut compares: a cut's start must be a text's start and its
// end the text's end (a cut without "…": the text itself, or a text ending with "：" and the cut). Only
// the texts between both anchors are read against, so a print's texts are never compared pair by pair.
class TextIndex {
 public:
  // weights: what each text stands for (goods of that value), for choosing where to look; 1 each when
  // empty.
  explicit TextIndex(QStringList texts, const std::vector<qsizetype>& weights = {});
  const QStringList& texts() const { return texts_; }
  // The position of a text, -1 when it is not indexed.
  qsizetype find(const QString& text) const { return position_.value(text, -1); }
  // Calls visit with the position of every text the cut reads as (readsAs), in no set order, until
  // visit answers false.
  void visitTextsReadAs(const QString& cut, const std::function<bool(qsizetype)>& visit) const;
  // Whether the cut reads as a text other than the one at own (-1: any text); a cut without "…" only
  // as a text whose last part it is.
  bool readsAsOther(const QString& cut, qsizetype own) const;
  // The weight of the texts visitTextsReadAs goes through for the cut: what looking there costs.
  qsizetype lookupWeight(const QString& cut) const;

 private:
  struct Range {
    const std::vector<qsizetype>* order = nullptr;
    size_t from = 0, to = 0;
    qsizetype weight = 0;
  };
  Range starting(const QString& start) const;
  Range ending(const QString& end) const;
  // Where the texts a cut could read as lie: one range, or for a cut without "…" its own text beside it.
  Range lookup(const QString& cut, qsizetype& exact) const;

  // What readsAsOther found for a cut: the first text other than the cut itself, and whether there are more.
  struct Readers {
    qsizetype first = -1;
    bool more = false;
  };
  mutable QHash<QString, Readers> readers_;  // an index serves one thread
  // Where lookup found the texts of a cut: a print looks up the same cuts at every size.
  struct Found {
    Range range;
    qsizetype exact = -1;
    bool fromStart = false;  // range in the order by start, else by end
  };
  mutable QHash<QString, Found> found_;
  QStringList texts_, reversed_;
  QHash<QString, qsizetype> position_;
  std::vector<qsizetype> weights_;
  std::vector<qsizetype> byStart_, byEnd_;             // positions sorted by text, by reversed text
  std::vector<qsizetype> startWeights_, endWeights_;  // running sums of the weights in those orders
};

// The texts of one print or column cut so that each reads as no other text of the print where the room
// allows: a text whose plain cut reads as another keeps the parts that tell it apart (a longer start,
// an index, a model or colour), its last part always.
struct CutApart {
  QStringList cuts;          // one per text, in the texts' order
  std::vector<bool> alike;   // per text: its cut reads as another, different text
  int alikeCount() const;
};
CutApart cutApart(const QStringList& texts, const FitsRoom& fits);
// The cut of one text of an index as cutApart makes it, and whether it still reads as another: a print
// that cuts one set of texts at several rooms indexes them once and cuts only those it needs.
struct TextCut {
  QString cut;
  bool alike = false;
};
TextCut cutApartFrom(const TextIndex& index, qsizetype text, const FitsRoom& fits);
// What cutApartFrom measured of one text's cuts, kept for cutting it again at another room: a print
// that tries several sizes builds and measures each cut of a name once.
class TextForms {
 public:
  TextForms();
  ~TextForms();
  TextForms(TextForms&&) noexcept;
  TextForms& operator=(TextForms&&) noexcept;
  struct Known;
  // What is known of text's cuts; another text starts afresh.
  Known& known(const QString& text);

 private:
  std::unique_ptr<Known> known_;
};
// The same cut as cutApartFrom with fits, for a text fitting when width(text) <= room.
TextCut cutApartFrom(const TextIndex& index, qsizetype text, const std::function<double(const QString&)>& width, double room,
                     TextForms& forms);

}  // namespace widgets
