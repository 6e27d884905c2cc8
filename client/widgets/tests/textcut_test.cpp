// The one cut of labels, prints and grids: whole characters only, a goods name's last part kept,
// and the texts of one print kept apart where the room allows.
#include "client/widgets/textcut.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using widgets::cutApart;
using widgets::cutInMiddle;

// A room of n UTF-16 units: the tightest test of where a cut falls.
widgets::FitsRoom units(qsizetype n) {
  return [n](const QString& t) { return t.size() <= n; };
}
// A room of n characters as a reader counts them (each a cell of the same width).
widgets::FitsRoom characters(qsizetype n) {
  return [n](const QString& t) { return qsizetype(widgets::characterBoundaries(t).size()) - 1 <= n; };
}

// No half of a surrogate pair, and no combining mark torn from its letter.
bool whole(const QString& cut, const QString& text) {
  for (qsizetype i = 0; i < cut.size(); ++i) {
    if (cut[i].isHighSurrogate() && (i + 1 == cut.size() || !cut[i + 1].isLowSurrogate())) return false;
    if (cut[i].isLowSurrogate() && (i == 0 || !cut[i - 1].isHighSurrogate())) return false;
    // A mark right after the cut mark was torn from its letter.
    if (i > 0 && cut[i - 1] == QChar(0x2026) && cut[i].category() == QChar::Mark_NonSpacing) return false;
  }
  // The text's own characters, in order, around the mark.
  const qsizetype mark = cut.indexOf(QChar(0x2026));
  return mark < 0 ? cut == text : text.startsWith(cut.left(mark));
}

TEST(TextCut, EveryWidthKeepsCharactersWhole) {
  const QString wide = QString::fromUcs4(U"镜片𠀋𠀌𠀍：𝟏.𝟓𝟔：防蓝光𠀎：-2.00/-0.50");
  const QString marks = QStringLiteral("Cafe\u0301 Ame\u0301lie\u0301 Zoe\u0308：-1.25");
  for (const QString& text : {wide, marks}) {
    for (qsizetype n = 1; n <= text.size(); ++n) {
      const QString cut = cutInMiddle(text, units(n));
      EXPECT_TRUE(whole(cut, text)) << n << " " << cut.toStdString();
      if (n >= text.size()) EXPECT_EQ(cut, text);
      else EXPECT_LE(cut.size(), std::max<qsizetype>(n, 1)) << n << " " << cut.toStdString();
    }
  }
}

TEST(TextCut, AGoodsNameKeepsItsLastPart) {
  struct Case {
    QString text;
    qsizetype room;
    QString cut;
  } cases[] = {
      {"明视非球面树脂：1.56：加硬加膜：-2.00/-0.50", 20, "明视非球面树脂…：-2.00/-0.50"},
      {"明视非球面树脂：1.56：加硬加膜：-2.00/-0.50", 14, "明…：-2.00/-0.50"},
      {"明视非球面树脂：1.56：加硬加膜：-2.00/-0.50", 99, "明视非球面树脂：1.56：加硬加膜：-2.00/-0.50"},
      {"ABCDEFGHIJ", 5, "AB…IJ"},  // no part: as much of its end as of its start
  };
  for (const Case& c : cases) EXPECT_EQ(cutInMiddle(c.text, characters(c.room)), c.cut) << c.room;
}

// Two goods of one print whose plain cuts coincide keep the parts in which they differ: a frame's
// model, a lens's index with its powers after it; identical names stay alike and are counted.
TEST(TextCut, TextsOfOnePrintStayApart) {
  const QStringList frames{"明月纯钛全框：MY1001：银色", "明月纯钛全框：MY1002：银色", "明月纯钛全框：MY1003：银色",
                           "明月纯钛全框：MY1001：金色"};
  auto apart = cutApart(frames, characters(13));
  EXPECT_EQ(apart.alikeCount(), 0);
  EXPECT_EQ(QSet<QString>(apart.cuts.begin(), apart.cuts.end()).size(), frames.size());
  EXPECT_EQ(apart.cuts[0], "明月…：MY1001：银色");
  for (const QString& cut : apart.cuts) EXPECT_LE(widgets::characterBoundaries(cut).size() - 1, 13u) << cut.toStdString();

  const QStringList lenses{"明视非球面树脂：1.56：加硬加膜：-2.00/-0.50", "明视非球面树脂：1.60：加硬加膜：-2.00/-0.50",
                           "明视非球面树脂：1.56：加硬加膜：-2.25/-0.50"};
  apart = cutApart(lenses, characters(22));
  EXPECT_EQ(apart.alikeCount(), 0);
  EXPECT_EQ(apart.cuts[0], "明视非…：1.56…：-2.00/-0.50");
  EXPECT_EQ(apart.cuts[1], "明视非…：1.60…：-2.00/-0.50");
  EXPECT_EQ(apart.cuts[2], "明视非球面树脂：1…：-2.25/-0.50");  // apart by its powers alone
  // Narrower: the "：" beside a "…" goes before the powers do.
  apart = cutApart(lenses, characters(18));
  EXPECT_EQ(apart.alikeCount(), 0);
  EXPECT_EQ(apart.cuts[1], "明…1.60…-2.00/-0.50");

  // Too narrow for even the differing part: alike, and counted; one text twice is not two texts.
  apart = cutApart(QStringList{"明视非球面树脂：1.56：-2.00", "明视非球面树脂：1.60：-2.00", "同名商品", "同名商品"}, characters(5));
  EXPECT_EQ(apart.alike, std::vector<bool>({true, true, false, false}));
}

}  // namespace
