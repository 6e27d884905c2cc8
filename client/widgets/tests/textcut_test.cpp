// The one cut of labels, prints and grids: whole characters only, a goods name's last part kept,
// and the texts of one print kept apart where the room allows.
#include "client/widgets/textcut.h"
#include "testsupport/qtprint.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <string>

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
  // The text's own characters, in order, around the mark; without one, the text or its last part.
  const qsizetype mark = cut.indexOf(QChar(0x2026));
  return mark < 0 ? cut == text || text.endsWith(QStringLiteral("：") + cut) : text.startsWith(cut.left(mark));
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

TEST(TextCut, AGoodsNameKeepsItsLastPartThenItsIndex) {
  const QString lens = "明视非球面树脂：1.56：加硬加膜：-2.00/-0.50";
  struct Case {
    QString text;
    qsizetype room;
    QString cut;
  } cases[] = {
      {lens, 99, lens},
      // The series is shortened first; the index and the powers stay whole.
      {lens, 25, "明视…：1.56：加硬加膜：-2.00/-0.50"},
      {lens, 24, "明…：1.56：加硬加膜：-2.00/-0.50"},
      {lens, 23, "明…1.56：加硬加膜：-2.00/-0.50"},
      // Then the coating goes, the index last, the "：" beside a "…" before the index.
      {lens, 20, "明…：1.56…：-2.00/-0.50"},
      {lens, 18, "明…1.56…-2.00/-0.50"},
      {lens, 15, "明视…：-2.00/-0.50"},
      {lens, 13, "明…-2.00/-0.50"},
      // Powers are never cut mid-number: alone, or nothing but the mark.
      {lens, 11, "-2.00/-0.50"},
      {lens, 10, "…"},
      {"明月纯钛全框：MY1001：银色", 12, "明…：MY1001：银色"},
      {"明月纯钛全框：超大号镜框型号：银色", 6, "明月…：银色"},
      {"ABCDEFGHIJ", 5, "AB…IJ"},  // no part: as much of its end as of its start
      {"明月纯钛全框：ABCDEFGHIJ", 5, "明月…IJ"},  // a last part that is no powers: both ends
  };
  for (const Case& c : cases) EXPECT_EQ(cutInMiddle(c.text, characters(c.room)), c.cut) << c.room;
}

TEST(TextCut, ACutReadsAsTheTextsItCouldBeCutFrom) {
  struct Case {
    QString cut, text;
    bool reads;
  } cases[] = {
      {"明视非…：-2.00/-0.50", "明视非球面树脂：1.56：加硬加膜：-2.00/-0.50", true},
      {"明视非…：-2.00/-0.50", "明视非球面树脂：1.56：加硬加膜：-12.00/-0.50", false},
      {"明视非…1.56…-2.00/-0.50", "明视非球面树脂：1.56：加硬加膜：-2.00/-0.50", true},
      {"明视非…-2.00/-0.50", "明视非球面树脂：1.56：加硬加膜：-12.00/-0.50", false},
      {"明视非…：1.60…：-2.00/-0.50", "明视非球面防蓝光380：1.60：加硬加膜：-2.00/-0.50", true},
      {"明视非球面树…：1.60…：-2.00/-0.50", "明视非球面防蓝光380：1.60：加硬加膜：-2.00/-0.50", false},
      {"镜布", "镜布", true},
      {"镜布", "镜布袋", false},
      {"…", "镜布", true},
      {"-2.00/-0.50", "明视非球面树脂：1.56：加硬加膜：-2.00/-0.50", true},  // powers alone
      {"-2.00/-0.50", "明视非球面树脂：1.56：加硬加膜：-12.00/-0.50", false},
  };
  for (const Case& c : cases) EXPECT_EQ(widgets::readsAs(c.cut, c.text), c.reads) << c.cut.toStdString();
}

// The texts of one print: each keeps what tells it from the others (a frame's model, a lens's index
// and series) with its powers; texts no room tells apart are counted.
TEST(TextCut, TextsOfOnePrintStayApart) {
  const QStringList frames{"明月纯钛全框：MY1001：银色", "明月纯钛全框：MY1002：银色", "明月纯钛全框：MY1003：银色",
                           "明月纯钛全框：MY1001：金色"};
  auto apart = cutApart(frames, characters(13));
  EXPECT_EQ(apart.alikeCount(), 0);
  EXPECT_EQ(apart.cuts[0], "明月…：MY1001：银色");
  for (const QString& cut : apart.cuts) EXPECT_LE(widgets::characterBoundaries(cut).size() - 1, 13u) << cut.toStdString();

  // Four indices of one series with the powers of a lens of a second series, a second powers of the
  // first, and two goods of one name.
  const QString series = "明视非球面树脂：%1：加硬加膜：%2", other = "明视非球面防蓝光380：%1：加硬加膜：%2";
  const QString a = "-2.00/-0.50", b = "-2.25/-0.50";
  const QStringList lenses{series.arg("1.56", a), series.arg("1.60", a), series.arg("1.67", a), series.arg("1.74", a),
                           other.arg("1.60", a),  series.arg("1.56", b), "镜布", "镜布"};
  struct Case {
    qsizetype room;
    QStringList cuts;  // empty: not looked at
    std::vector<bool> alike;
  } cases[] = {
      {99, {}, {false, false, false, false, false, false, false, false}},
      // Room for the series to say which it is: every lens apart, its powers whole.
      {24,
       {"明…：1.56：加硬加膜：-2.00/-0.50", "明视非球面树脂：1.60…-2.00/-0.50", "明…：1.67：加硬加膜：-2.00/-0.50",
        "明…：1.74：加硬加膜：-2.00/-0.50", "明视非球面防蓝…1.60…-2.00/-0.50", "明…：1.56：加硬加膜：-2.25/-0.50", "镜布", "镜布"},
       {false, false, false, false, false, false, false, false}},
      // Too narrow for the series beside the index: the 1.60 lens of the first series is alike; the
      // second series keeps enough of its name, the others their index or their powers, and none
      // prints what another prints.
      {18, {}, {false, true, false, false, false, false, false, false}},
      // Powers alone, with a mark or without: every lens of the same powers alike.
      {12, {}, {true, true, true, true, true, false, false, false}},
      {11, {}, {true, true, true, true, true, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    apart = cutApart(lenses, characters(c.room));
    if (!c.cuts.isEmpty()) {
      EXPECT_EQ(apart.cuts, c.cuts);
    }
    EXPECT_EQ(apart.alike, c.alike) << apart.cuts.join(" | ").toStdString();
    for (qsizetype i = 0; i < lenses.size(); ++i) {
      const QString& cut = apart.cuts[i];
      EXPECT_LE(widgets::characterBoundaries(cut).size() - 1, size_t(c.room)) << cut.toStdString();
      // Every lens text keeps its powers whole.
      if (lenses[i].contains("/")) {
        EXPECT_TRUE(cut.endsWith(lenses[i].mid(lenses[i].lastIndexOf("：") + 1)) || cut == "…") << cut.toStdString();
      }
      // A lens told apart prints nothing another goods prints, or would print cut alone.
      if (c.alike[size_t(i)]) continue;
      for (qsizetype j = 0; j < lenses.size(); ++j) {
        if (lenses[j] == lenses[i]) continue;
        EXPECT_NE(cut, apart.cuts[j]);
        EXPECT_FALSE(widgets::readsAs(cut, lenses[j])) << cut.toStdString();
        EXPECT_NE(cut, cutInMiddle(lenses[j], characters(c.room))) << cut.toStdString();
      }
    }
  }
}

// The index finds exactly the texts a cut reads as, looking only between a cut's anchors: every cut
// of every text at every room, and cuts made by hand (marks at either end, none, texts that end alike
// unit by unit: "-12.00" and "-2.00", surrogate pairs), against the texts read one by one.
TEST(TextCut, TheIndexFindsTheTextsACutReadsAs) {
  const QString series = "明视非球面树脂：%1：加硬加膜：%2", other = "明视非球面防蓝光380：%1：加硬加膜：%2";
  QStringList texts;
  for (const char* powers : {"-2.00/-0.50", "-12.00/-0.50", "-2.25/-0.50"})
    for (const char* index : {"1.56", "1.60"}) texts << series.arg(index, powers) << other.arg(index, powers);
  texts << "明月纯钛全框：MY1001：银色" << "明月纯钛全框：MY1002：银色" << "镜布" << "大号镜布" << "：镜布" << "" << "-2.00/-0.50"
        << QString::fromUcs4(U"镜布😀𠀋：大号") << QString::fromUcs4(U"镜布😀𠀌：大号");
  std::vector<qsizetype> weights;
  for (qsizetype i = 0; i < texts.size(); ++i) weights.push_back(i % 3 + 1);
  const widgets::TextIndex index(texts, weights);
  QStringList cuts{"…", "镜布", "…镜布", "镜…", "明…-2.00/-0.50", "…：-2.00/-0.50", "明视非…1.60…：-2.00/-0.50", "", "大号",
                   QString::fromUcs4(U"镜布😀…：大号"), "明月…：银色"};
  for (const QString& t : texts)
    for (qsizetype room = 1; room <= t.size(); ++room) cuts << cutInMiddle(t, units(room));
  for (const QString& cut : cuts) {
    QSet<qsizetype> found, expected;
    index.visitTextsReadAs(cut, [&](qsizetype i) {
      EXPECT_FALSE(found.contains(i)) << cut.toStdString();
      found.insert(i);
      return true;
    });
    qsizetype weight = 0;
    for (qsizetype i = 0; i < texts.size(); ++i)
      if (widgets::readsAs(cut, texts[i])) {
        expected.insert(i);
        weight += weights[size_t(i)];
      }
    EXPECT_EQ(found, expected) << cut.toStdString();
    EXPECT_GE(index.lookupWeight(cut), weight) << cut.toStdString();
    // Stopping early, and another text than a cut's own.
    int visits = 0;
    index.visitTextsReadAs(cut, [&](qsizetype) { return ++visits < 1; });
    EXPECT_EQ(visits, expected.isEmpty() ? 0 : 1) << cut.toStdString();
    for (qsizetype own : {qsizetype(-1), qsizetype(0), index.find(cut)}) {
      bool other = false;
      for (qsizetype i : expected) other = other || (i != own && (cut.contains(widgets::kCutMark) || i != index.find(cut)));
      EXPECT_EQ(index.readsAsOther(cut, own), other) << cut.toStdString() << " " << own;
    }
  }
}

}  // namespace

// A print that tries several sizes keeps what it measured of each name: at every room, in any order,
// the cut and its likeness are those of a name cut afresh at that room, whatever was cut before (a
// room just wider or narrower, another name through the same forms).
TEST(TextCut, CutsKeptForOtherRoomsAreThoseOfEachRoom) {
  const QString series = "明视非球面树脂：%1：加硬加膜：%2", other = "明视非球面防蓝光380：%1：加硬加膜：%2",
                third = "明视非球面变色：%1：加硬加膜：%2";
  QStringList texts;
  for (const char* powers : {"-2.00/-0.50", "-12.00/-0.50", "-2.25/-0.50"})
    for (const char* index : {"1.56", "1.60"}) texts << series.arg(index, powers) << other.arg(index, powers) << third.arg(index, powers);
  texts << "明月纯钛全框：MY1001：银色" << "明月纯钛全框：MY1002：银色" << "明月纯钛全框：MY1001：金色" << "镜布" << "大号镜布"
        << "" << QString::fromUcs4(U"镜布😀𠀋：大号") << QString::fromUcs4(U"镜布😀𠀌：大号") << QString::fromUtf8("Cafe\xCC\x81：x：y：-1.00")
        << "甲：乙：丙：丁：戊：己";
  const widgets::TextIndex index(texts);
  // Widths in characters, the room a character and a half wider or not.
  const std::function<double(const QString&)> width = [](const QString& t) {
    return double(widgets::characterBoundaries(t).size() - 1);
  };
  QList<double> rooms;
  for (int room = 30; room >= 0; --room) rooms << room;
  for (int room = 0; room <= 30; room += 3) rooms << room + 0.5 << room;
  std::vector<widgets::TextForms> kept(size_t(texts.size()));
  widgets::TextForms shared;  // one for every name in turn
  for (double room : rooms)
    for (qsizetype i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(texts[i].toStdString() + " " + std::to_string(room));
      const widgets::TextCut fresh = widgets::cutApartFrom(index, i, characters(qsizetype(std::floor(room))));
      for (widgets::TextForms* forms : {&kept[size_t(i)], &shared}) {
        const widgets::TextCut again = widgets::cutApartFrom(index, i, width, room, *forms);
        EXPECT_EQ(again.cut, fresh.cut);
        EXPECT_EQ(again.alike, fresh.alike);
      }
    }
}
