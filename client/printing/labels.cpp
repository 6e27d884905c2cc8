#include "labels.h"

#include "barcode.h"
#include "client/widgets/textcut.h"
#include "printtables.h"

#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace printing {

namespace {

const QString kTitle = QStringLiteral("大标题");
const QString kSubtitle = QStringLiteral("小标题");
const QString kPaper = QStringLiteral("打印纸");
const QString kMargins = QStringLiteral("页边距");
const QString kNoItemNames = QStringLiteral("不打印项目名称");
const QString kLabelFont = QStringLiteral("标签字体");
const QString kLabelBox = QStringLiteral("标签位置大小");
const QString kGaps = QStringLiteral("标签间隔");
const QString kSheetKind = QStringLiteral("标签打印方式");
const QString kUnderline = QStringLiteral("标签内容是否打印下划线");
const QString kFrames = QStringLiteral("标签是否打印边框");
const QString kSong = QStringLiteral("宋体");
const QString kColon = QStringLiteral("：");

constexpr double kItemHeight = 3.4;  // the step of the item flow
constexpr double kDefaultWidth = 37, kDefaultHeight = 27;
// The smallest size a value is drawn at to show whole: below it the value is cut at the label's edge.
constexpr double kFitFloor = 6;
// What a widened Code 39 keeps off the label's edges (the items' and the barcode's default inset).
constexpr double kLabelInset = 2;
// The narrowest bar a label printer draws evenly (0.25 mm: 2 dots at 203 dpi).
constexpr double kNarrowestBar = 0.25;

int whole(double v) { return int(std::lround(v)); }

double barcodeWidth(int type) {
  switch (type) {
    case 1: return 23;
    case 2: return 33;
    default: return 45;
  }
}

Symbology symbologyOf(int type) {
  return type == 1 ? Symbology::Ean8 : type == 2 ? Symbology::Ean13 : Symbology::Code39;
}

}  // namespace

LabelSettings LabelSettings::fromLayout(const std::vector<LayoutRow>& rows) {
  LabelSettings s;
  for (const LayoutRow& r : rows) {
    const QString& set = r.setname;
    if (set == kTitle || set == kSubtitle) {
      (set == kTitle ? s.title : s.subtitle) = r.cfname;
      (set == kTitle ? s.titleFont : s.subtitleFont) = storedFont(r, set == kTitle ? 20 : 16);
    } else if (set == kLabelFont) {
      s.labelFont = storedFont(r, 9);
    } else if (set == kPaper) {
      s.paperName.clear();
      for (const QString& name : kPaperNames)
        if (name.compare(r.pagesize, Qt::CaseInsensitive) == 0) s.paperName = name;
      if (r.pagesize != kCustomPaper && r.pagesize != kPrinterPaper) {
        if (const auto size = standardPaper(s.paperName)) {
          s.paperLength = whole(size->first);
          s.paperWidth = whole(size->second);
        }
      } else {
        s.paperLength = whole(r.height);
        s.paperWidth = whole(r.width);
      }
      if (r.way == kPortrait || r.way == kLandscape) s.way = r.way;
    } else if (set == kMargins) {
      s.marginTop = whole(r.tp);
      s.marginBottom = whole(r.height);
      s.marginLeft = whole(r.lft);
      s.marginRight = whole(r.width);
    } else if (set == kLabelBox) {
      s.labelLeft = whole(r.lft);
      s.labelTop = whole(r.tp);
      s.labelWidth = whole(r.width);
      s.labelHeight = whole(r.height);
    } else if (set == kBarcodeBox) {
      s.barcodeLeft = whole(r.lft);
      s.barcodeTop = whole(r.tp);
      s.barcodeHeight = whole(r.height);
      s.barcodeType = r.ord >= 0 && r.ord < kSymbologyNames.size() ? int(r.ord) : -1;
      s.printBarcode = r.ifp == kTrue;
    } else if (set == kGaps) {
      s.gapAcross = db::formatNumber(r.lft);
      s.gapDown = db::formatNumber(r.tp);
    } else if (set == kSheetKind) {
      s.kind = r.ord != 0 ? LabelSheetKind::ManyGoods : LabelSheetKind::OneGoods;
    } else if (set == kUnderline) {
      s.underline = r.ord == 0;
    } else if (set == kFrames) {
      s.frames = r.ord == 0;
    } else if (set == kNoItemNames) {
      s.noItemNames = r.optionOn();
    }
  }
  return s;
}

std::vector<ChosenItem> chosenLabelItems(const std::vector<LayoutRow>& rows) {
  std::vector<ChosenItem> out;
  for (const LayoutRow& r : rows)
    if (r.setname == kLabelItems && r.chosen())
      out.push_back({qint64(out.size() + 1), r.lft, r.tp, r.width, r.height, r.cfname, r.idstring});
  return out;
}

bool saveLabelSettings(db::Connection& printset, const QString& layoutName, LabelSettings& s,
                       const std::vector<ChosenItem>& chosen, double gapAcross, double gapDown) {
  try {
    db::Transaction t(printset);
    LayoutWriter w(printset, layoutName);
    storeTitle(w, kTitle, s.title, s.titleFont, 46);
    storeTitle(w, kSubtitle, s.subtitle, s.subtitleFont, 42);
    storePaperAndMargins(w, s);

    if (s.noItemNames) w.set(w.upsert(kNoItemNames), "efname", kTrue);
    else w.remove(kNoItemNames);

    if (s.labelFont.name == kSong && whole(s.labelFont.size) == 9) {
      w.remove(kLabelFont);
    } else {
      const qint64 row = w.upsert(kLabelFont);
      w.set(row, "fontname", s.labelFont.name);
      w.set(row, "fontsize", whole(s.labelFont.size));
    }

    for (const db::Row& r : printset.query("SELECT rowid AS rid, idstring FROM printset WHERE pname = ? COLLATE NOCASE "
                                           "AND setname = ? COLLATE NOCASE AND idstring <> ''",
                                           {layoutName, kLabelItems})) {
      const qint64 rid = r.integer("rid");
      const ChosenItem* found = nullptr;
      for (const ChosenItem& c : chosen)
        if (c.idstring.compare(r.text("idstring"), Qt::CaseInsensitive) == 0) {
          found = &c;
          break;
        }
      if (!found) {
        w.set(rid, "ifp", kFalse);
        continue;
      }
      w.set(rid, "ifp", kTrue);
      w.set(rid, "cfname", found->cfname);
      w.set(rid, "ord", found->ord);
      w.set(rid, "width", found->width);
      w.set(rid, "lft", found->lft);
      w.set(rid, "tp", found->tp);
      w.set(rid, "height", found->height);
    }

    const QString barcodeOn = s.printBarcode ? kTrue : kFalse;
    if (auto row = w.find(kBarcodeBox)) {
      w.set(*row, "ord", s.barcodeType);
      w.set(*row, "lft", s.barcodeLeft);
      w.set(*row, "tp", s.barcodeTop);
      w.set(*row, "height", s.barcodeHeight);
      w.set(*row, "ifp", barcodeOn);
    } else {
      const qint64 added = w.append(kBarcodeBox);
      w.set(added, "ord", s.barcodeType);
      w.set(added, "lft", 2);
      w.set(added, "tp", 2);
      w.set(added, "height", 11);
      w.set(added, "ifp", barcodeOn);
    }

    const auto box = w.find(kLabelBox);
    const qint64 boxRow = box ? *box : w.append(kLabelBox);
    w.set(boxRow, "lft", box ? s.labelLeft : 5);
    w.set(boxRow, "tp", box ? s.labelTop : 5);
    w.set(boxRow, "width", box ? s.labelWidth : int(kDefaultWidth));
    w.set(boxRow, "height", box ? s.labelHeight : int(kDefaultHeight));

    const auto gaps = w.find(kGaps);
    const qint64 gapRow = gaps ? *gaps : w.append(kGaps);
    w.set(gapRow, "lft", gaps ? gapAcross : 10.0);
    w.set(gapRow, "tp", gaps ? gapDown : 10.0);

    w.set(w.upsert(kSheetKind), "ord", int(s.kind));
    w.set(w.upsert(kUnderline), "ord", s.underline ? 0 : 1);
    w.set(w.upsert(kFrames), "ord", s.frames ? 0 : 1);
    t.commit();
    return true;
  } catch (const db::Error&) {
    return false;  // the transaction rolled back
  }
}

int labelsAcross(double bandWidth, double x0, double width, double gap) {
  int n = 0;
  for (double x = x0; x + width <= bandWidth; x += width + gap) {
    ++n;
    if (width + gap <= 0) break;  // a step that does not move on would place labels without end
  }
  return n;
}

int purchaseCopies(const QString& quantity, int labelsPerRow) {
  const auto q = db::parseNumber(quantity);
  if (!q) throw std::runtime_error(QStringLiteral("'%1' is not a valid floating point value").arg(quantity).toStdString());
  const double rows = *q / std::max(1, labelsPerRow);
  if (rows <= 0) return 0;
  const double whole = std::trunc(rows);
  return int(whole) + (rows - whole > 0 ? 1 : 0);
}

namespace {

// The barcode of a sheet as it is drawn on each label.
struct BarcodePlan {
  bool on = false;
  int type = -1;  // the type the labels use, after the EAN switch
  double lft = 2, tp = 2, height = 11;
  double width = 45;  // F, or Code 39 widened
};

// Lays out the labels of one sheet into its bands.
class LabelLayout {
 public:
  LabelLayout(const std::vector<LayoutRow>& rows, const LabelSettings& s, bool oneGoods, const BarcodePlan& barcode)
      : oneGoods_(oneGoods), namesOff_(s.noItemNames), plan_(barcode) {
    items_ = chosenItems(rows, kLabelItems);
    const LayoutRow* frames = findSetting(rows, kFrames);
    frames_ = frames && frames->ord == 0;
    const LayoutRow* underline = findSetting(rows, kUnderline);
    underline_ = underline && underline->ord == 0;
    const LayoutRow* row = findSetting(rows, kBarcodeBox);
    if (plan_.on && row && row->ifp == kTrue) barcode_ = *row;
  }

  double W = kDefaultWidth, H = kDefaultHeight;
  QStringList unfitted;  // items whose line would leave the label, in print order
  std::vector<LabelValue> values;  // the first label's values
  double reach = 0;                // how far down the first label's lines and barcode go
  bool placeable = true;           // no line lies beside the label, whatever its height
  int labels = 0;

  void label(Band& band, double x, double ly) {
    const bool first = labels++ == 0;
    auto record = [&](const QString& item, const Element& e) {
      if (first) values.push_back({item, e});
    };
    if (frames_) band.add({ElementKind::Rect, x, ly, W, H, {}, {}, band.font});
    const double right = x + W, bottom = ly + H;
    double py = ly + 2;
    if (barcode_) {
      Element e;
      e.kind = ElementKind::Barcode;
      e.symbology = symbologyOf(plan_.type);
      e.w = plan_.width;
      e.h = barcode_->height;
      e.y = ly + barcode_->tp;
      e.x = barcode_->lft != 0 ? x + barcode_->lft : x + (W - e.w) / 2;
      if (oneGoods_) e.text = barcode_->content;
      else e.column = QStringLiteral("number");
      e.font = band.font;
      band.add(e);
      py = e.y + e.h + 4;
      if (first) reach = std::max(reach, e.y + e.h - ly);
    }
    // The boxes are as tall as the font's line, so no glyph is cut; the lines keep the flow's steps.
    const double lineHeight = std::max(kItemHeight, textHeight(band.font));
    for (const LayoutRow& item : items_) {
      double ix = item.lft != 0 ? x + item.lft : x + 2;
      if (item.tp != 0) py = ly + item.tp;
      // The line, and the underline below a value, end inside the label.
      const double needed = item.ptype == kind::NameValue && underline_ ? std::max(lineHeight, kItemHeight + 1) : lineHeight;
      const bool beside = py < ly || ix < x || ix >= right;
      const bool fits = !beside && py + needed <= bottom + 1e-9;
      if (first && (item.ptype == kind::NameValue || item.ptype == kind::Name)) {
        if (beside) placeable = false;
        else reach = std::max(reach, py + needed - ly);
      }
      if (item.ptype == kind::NameValue) {
        if (fits) {
          if (!namesOff_) ix += text(band, item.cfname + kColon, ix, py, right, lineHeight).w;
          record(item.cfname, drawValue(band, item, ix, py, right, lineHeight));
          if (underline_) {
            const double length = item.width != 0 ? std::min(item.width, right - ix) : right - ix - 3;
            if (length > 0) band.add({ElementKind::HLine, ix, py + kItemHeight, length, 1, {}, {}, band.font});
          }
        } else {
          note(item.cfname);
        }
        py += kItemHeight + 3;
      } else if (item.ptype == kind::Name) {
        if (fits) {
          Element& e = text(band, item.cfname, ix, py, right, lineHeight);
          e.fitFloor = kFitFloor;
          e.cutMiddle = true;
          record(item.cfname, e);
        } else {
          note(item.cfname);
        }
        py += 3;
      }
    }
  }

 private:
  void note(const QString& name) {
    if (!unfitted.contains(name)) unfitted << name;
  }

  // A value: drawn smaller down to the floor when it is wider than the room left, cut in its middle
  // only past it.
  const Element& drawValue(Band& band, const LayoutRow& item, double ix, double py, double right, double lineHeight) {
    const double room = std::max(0.0, right - ix - 1);
    if (oneGoods_) {
      Element& e = text(band, item.content, ix, py, right - 1, lineHeight);
      e.w = room;
      e.fitFloor = kFitFloor;
      e.cutMiddle = true;
      return e;
    }
    Element f;
    f.kind = ElementKind::DataField;
    f.column = item.efname;
    f.x = ix;
    f.y = py;
    f.w = room;
    f.h = lineHeight;
    f.font = band.font;
    f.clip = true;
    f.fitFloor = kFitFloor;
    f.cutMiddle = true;
    return band.add(f);
  }

  // A line of text at its own width, never past the label's right edge.
  Element& text(Band& band, const QString& t, double x, double y, double right, double lineHeight) {
    Element e;
    e.text = t;
    e.font = band.font;
    e.x = x;
    e.y = y;
    e.w = std::min(textWidth(e.font, t), std::max(0.0, right - x));
    e.h = lineHeight;
    e.clip = true;
    return band.add(e);
  }

  bool oneGoods_, namesOff_;
  BarcodePlan plan_;
  std::vector<LayoutRow> items_;
  bool frames_ = false, underline_ = false;
  std::optional<LayoutRow> barcode_;
};

PageSetup labelPage(const std::vector<LayoutRow>& rows, const std::pair<double, double>& printerPaper) {
  PageSetup page;
  // Without a paper the sheet keeps the label report's own design: Letter.
  page.paperName = QStringLiteral("Letter");
  double length = 279.4, width = 215.9;
  if (const LayoutRow* paper = findSetting(rows, kPaper)) {
    if (const auto size = standardPaper(paper->pagesize)) {
      page.paperName = paper->pagesize;
      std::tie(length, width) = *size;
    } else if (paper->pagesize == kCustomPaper) {
      page.paperName = paper->pagesize;
      length = paper->height;
      width = paper->width;
    } else if (paper->pagesize == kPrinterPaper) {
      page.paperName = paper->pagesize;
      page.printerPaper = true;
      std::tie(length, width) = printerPaper;
    }
    page.landscape = paper->way == kLandscape;
  }
  page.width = page.landscape ? length : width;
  page.length = page.landscape ? width : length;
  if (const LayoutRow* m = findSetting(rows, kMargins)) {
    page.left = m->lft;
    page.right = m->width;
    page.top = m->tp;
    page.bottom = m->height;
  }
  return page;
}

}  // namespace

namespace {

// The goods numbers the sheet's bars carry: the current goods' on a one-goods sheet, the rows' on
// a many-goods or purchase sheet; each once, in sheet order.
QStringList sheetNumbers(bool oneGoods, const LayoutRow* barcodeRow, const LabelInput& in) {
  QStringList out;
  if (oneGoods) {
    if (barcodeRow && !barcodeRow->content.isEmpty()) out << barcodeRow->content;
    return out;
  }
  if (!in.goods) return out;
  QSet<QString> seen;
  for (const QStringList& row : in.goods->rows) {
    const QString n = in.goods->cell(row, QStringLiteral("number"));
    if (n.isEmpty() || seen.contains(n)) continue;  // a goods without a number has nothing to carry
    seen.insert(n);
    out << n;
  }
  return out;
}

// The barcode's box with its left margin, as the label draws it.
double barcodeBoxWidth(const BarcodePlan& p) { return (p.lft != 0 ? p.lft : 0) + barcodeWidth(p.type); }

// The label width a barcode of the plan needs: its box, and beside it on each side what keeps the
// quiet zone between the label's edge and the first ink; EAN prints its first digit inside the
// quiet zone before the bars, so a label as wide as the box would put that digit at its edge.
double barcodeLabelWidth(const BarcodePlan& p) {
  const double width = barcodeWidth(p.type);
  const Symbology symbology = symbologyOf(p.type);
  const QString sample = symbology == Symbology::Ean13  ? QStringLiteral("6901234567892")
                         : symbology == Symbology::Ean8 ? QStringLiteral("96385074")
                                                        : QStringLiteral("A");
  const BarcodeShape shape = barcodeShape(symbology, sample, QRectF(0, 0, width, std::max(1.0, p.height)));
  double quiet = 0;
  if (!shape.empty()) {
    double bars = width, ink = width;
    for (const QRectF& bar : shape.bars) bars = std::min(bars, bar.left());
    ink = bars;
    for (const BarcodeShape::Text& t : shape.texts) {
      const double left = t.align & Qt::AlignHCenter ? t.baseline.x() - t.width / 2
                          : t.align & Qt::AlignRight ? t.baseline.x() - t.width
                                                     : t.baseline.x();
      ink = std::min(ink, std::max(0.0, left));
    }
    quiet = std::max(0.0, bars - ink);
  }
  return p.lft != 0 ? p.lft + width + quiet : width + 2 * quiet;
}

// The barcode the build will draw, from the window's values and the rows a save leaves (a missing
// barcode row is appended at 2, 2, 11).
BarcodePlan planBarcode(const LabelSettings& s, const LayoutRow* row, const LabelInput& in, double labelWidth,
                        const QStringList& numbers) {
  BarcodePlan p;
  p.on = s.printBarcode;
  p.type = s.barcodeType;
  if (p.on && s.barcodeType != 0) {
    if (in.codeLength == 8) p.type = 1;
    else if (in.codeLength == 13) p.type = 2;
  }
  if (row) {
    p.lft = s.barcodeLeft;
    p.tp = s.barcodeTop;
    p.height = s.barcodeHeight;
  }
  p.width = barcodeWidth(p.type);
  if (!p.on || symbologyOf(p.type) != Symbology::Code39) return p;
  // A long Code 39 in its fixed box gets bars thinner than a label printer draws evenly: it takes
  // what the label has room for, so that it still scans.
  QString longest;
  for (const QString& n : numbers)
    if (encodable(Symbology::Code39, n) && n.size() > longest.size()) longest = n;
  if (longest.isEmpty()) return p;
  const BarcodeShape shape = barcodeShape(Symbology::Code39, longest, QRectF(0, 0, p.width, std::max(1.0, p.height)));
  double narrowest = 0;
  for (const QRectF& bar : shape.bars)
    if (narrowest == 0 || bar.width() < narrowest) narrowest = bar.width();
  if (narrowest <= 0 || narrowest >= kNarrowestBar) return p;
  const double room = p.lft != 0 ? labelWidth - p.lft - kLabelInset : labelWidth - 2 * kLabelInset;
  p.width = std::max(p.width, std::min(room, p.width * kNarrowestBar / narrowest));
  return p;
}

// Asks before a sheet on which some goods print without bars; true to go on.
bool acceptUnbarred(const BarcodePlan& plan, const QStringList& numbers) {
  if (!plan.on) return true;
  const Symbology chosen = symbologyOf(plan.type);
  QStringList unbarred;
  for (const QString& n : numbers)
    if (!encodable(chosen, n)) unbarred << n;
  if (unbarred.isEmpty()) return true;
  const int shown = 10;
  QString list = QStringList(unbarred.mid(0, shown)).join(QStringLiteral("、"));
  if (unbarred.size() > shown) list += QStringLiteral(" 等");
  QString text = QStringLiteral("%1 个商品的编号不能打印为%2条码（%3），这些标签将不打印条码。")
                     .arg(unbarred.size())
                     .arg(kSymbologyNames.value(int(chosen)), list);
  // Which type would carry them.
  QStringList carriers;
  for (int t = 0; t < kSymbologyNames.size(); ++t) {
    if (symbologyOf(t) == chosen) continue;
    int carried = 0;
    for (const QString& n : unbarred) carried += encodable(symbologyOf(t), n);
    if (carried == unbarred.size()) carriers << QStringLiteral("%1条码").arg(kSymbologyNames[t]);
    else if (carried > 0) carriers << QStringLiteral("%1条码（其中 %2 个）").arg(kSymbologyNames[t]).arg(carried);
  }
  text += carriers.isEmpty() ? QStringLiteral("\n这些编号不能打印为任何一种条码，请先转换商品编号。")
                             : QStringLiteral("\n这些编号可以打印为") + carriers.join(QStringLiteral("或")) + QStringLiteral("。");
  text += QStringLiteral("\n是否继续打印？");
  return ui::confirm(text);
}

}  // namespace

namespace {

// The barcode has to fit its label and the goods to fit the symbology, before anything is stored:
// the label box and barcode rows as the save will leave them. False after telling the user.
bool barcodeFitsLabel(db::Connection& printset, const LabelSettings& s, const LabelInput& in) {
  const std::vector<LayoutRow> before = readLayout(printset, in.layoutName);
  const LayoutRow* box = findSetting(before, kLabelBox);
  const double W = box ? (s.labelWidth > 0 ? s.labelWidth : kDefaultWidth) : kDefaultWidth;
  const double H = box ? (s.labelHeight > 0 ? s.labelHeight : kDefaultHeight) : kDefaultHeight;
  const LayoutRow* code = findSetting(before, kBarcodeBox);
  const QStringList numbers = sheetNumbers(s.kind == LabelSheetKind::OneGoods, code, in);
  const BarcodePlan plan = planBarcode(s, code, in, W, numbers);
  if (plan.on) {
    const double boxWidth = barcodeBoxWidth(plan);
    const double needWidth = barcodeLabelWidth(plan);
    const double needHeight = plan.tp + plan.height;
    if (boxWidth > W + 1e-9 || needHeight > H + 1e-9) {
      ui::information(QStringLiteral("标签放不下%1条码：标签宽度至少需要%2毫米，高度至少需要%3毫米，请重新设置。")
                          .arg(kSymbologyNames.value(int(symbologyOf(plan.type))), db::formatNumber(std::ceil(needWidth)),
                               db::formatNumber(std::ceil(needHeight))));
      return false;
    }
  }
  return acceptUnbarred(plan, numbers);
}

// The title and subtitle, centred, from y down; y ends below them.
void addLabelTitle(Report& report, const LabelSettings& s, double bandWidth, double& y) {
  auto titleLine = [&](const QString& text, const FontSpec& font) {
    Element e;
    e.text = text;
    e.font = font;
    e.w = textWidth(font, text);
    e.h = textHeight(font);
    e.x = (bandWidth - e.w) / 2;
    e.y = y;
    report.title.add(e);
    y = e.y + e.h;
  };
  if (!s.title.isEmpty()) titleLine(s.title, s.titleFont);
  if (!s.subtitle.isEmpty()) titleLine(s.subtitle, s.subtitleFont);
  y += 3;
}

}  // namespace

namespace {

// What a many-goods sheet prints from, whatever the label's size: the goods (each number once, by its
// first row), per column the values indexed by what a reader compares with the goods of each, and the
// widths measured. The sizes one question lays out share it, so each value is indexed and each text
// measured once.
class SheetTexts {
 public:
  struct Column {
    std::unique_ptr<widgets::TextIndex> index;  // the column's distinct values, in order of first row
    std::vector<std::vector<size_t>> goodsOf;   // per value: the goods whose value it is
    std::vector<qsizetype> valueOf;             // per goods: its value
  };

  const std::vector<QString>& numbers(const DataSet& data) {
    take(data);
    return numbers_;
  }

  const Column& column(const DataSet& data, const QString& name) {
    take(data);
    auto found = columns_.find(name);
    if (found != columns_.end()) return found->second;
    QStringList values;
    QHash<QString, qsizetype> place;
    std::vector<std::vector<size_t>> goodsOf;
    auto placeOf = [&](const QString& v) {
      auto it = place.constFind(v);
      if (it == place.cend()) {
        it = place.insert(v, values.size());
        values << v;
        goodsOf.emplace_back();
      }
      return size_t(*it);
    };
    for (const QStringList& row : data_.rows) placeOf(data_.cell(row, name));
    std::vector<qsizetype> valueOf;
    for (size_t g = 0; g < firstRows_.size(); ++g) {
      valueOf.push_back(qsizetype(placeOf(cell(g, name))));
      goodsOf[size_t(valueOf.back())].push_back(g);
    }
    std::vector<qsizetype> weights;
    for (const auto& list : goodsOf) weights.push_back(qsizetype(list.size()));
    Column c{std::make_unique<widgets::TextIndex>(values, weights), std::move(goodsOf), std::move(valueOf)};
    return columns_.emplace(name, std::move(c)).first->second;
  }

  double width(const FontSpec& font, const QString& text) { return widthsOf(font).width(text); }

  // The numbers the sheet's bars carry (sheetNumbers): the same at every size.
  const QStringList& barNumbers(bool oneGoods, const LayoutRow* barcodeRow, const LabelInput& in) {
    const QString content = barcodeRow ? barcodeRow->content : QString();
    auto found = std::find_if(barNumbers_.begin(), barNumbers_.end(),
                              [&](const auto& b) { return std::get<0>(b) == oneGoods && std::get<1>(b) == content; });
    if (found == barNumbers_.end())
      found = barNumbers_.insert(barNumbers_.end(), {oneGoods, content, sheetNumbers(oneGoods, barcodeRow, in)});
    return std::get<2>(*found);
  }

  // A column's value cut apart from the column's other values in a room of the font (as
  // widgets::cutApartFrom cuts it), what was measured of its cuts kept for the other sizes a question
  // tries: each cut of a name is built and measured once, whatever the sizes.
  QString cutOf(const DataSet& data, const QString& name, const FontSpec& font, double room, qsizetype value) {
    const Column& c = column(data, name);
    auto found = std::find_if(forms_.begin(), forms_.end(), [&](const FormsOf& f) { return f.column == name && f.font == font; });
    if (found == forms_.end()) found = forms_.insert(forms_.end(), {name, font, std::vector<widgets::TextForms>(size_t(c.index->texts().size()))});
    TextWidths& widths = widthsOf(font);
    const std::function<double(const QString&)> measure = [&](const QString& t) { return widths.width(t); };
    return widgets::cutApartFrom(*c.index, value, measure, room, found->values[size_t(value)]).cut;
  }

 private:
  TextWidths& widthsOf(const FontSpec& font) {
    auto found = std::find_if(widths_.begin(), widths_.end(), [&](const auto& w) { return w.first == font; });
    if (found == widths_.end()) found = widths_.insert(widths_.end(), {font, std::make_unique<TextWidths>(font)});
    return *found->second;
  }

  QString cell(size_t goods, const QString& column) const { return data_.cell(data_.rows[firstRows_[goods]], column); }

  // The first sheet's rows stand for every size: a size changes how many copies of a purchase line
  // a sheet holds, never which lines.
  void take(const DataSet& data) {
    if (taken_) return;
    taken_ = true;
    data_ = data;
    QSet<QString> seen;
    for (size_t r = 0; r < data_.rows.size(); ++r) {
      const QStringList& row = data_.rows[r];
      QString number = data_.cell(row, QStringLiteral("number"));
      if (number.isEmpty()) number = row.join(QLatin1Char('\t'));
      if (seen.contains(number)) continue;
      seen.insert(number);
      numbers_.push_back(number);
      firstRows_.push_back(r);
    }
  }

  struct FormsOf {
    QString column;
    FontSpec font;
    std::vector<widgets::TextForms> values;  // per value of the column
  };

  bool taken_ = false;
  DataSet data_;
  std::vector<QString> numbers_;
  std::vector<size_t> firstRows_;
  std::map<QString, Column> columns_;
  std::vector<std::pair<FontSpec, std::unique_ptr<TextWidths>>> widths_;
  std::vector<FormsOf> forms_;
  std::vector<std::tuple<bool, QString, QStringList>> barNumbers_;
};

// Cuts every value a many-goods sheet prints at once, so that goods whose plain cuts would coincide
// keep the parts of their names that tell them apart; notes the goods whose labels still read alike.
void keepGoodsApart(LabelSheet& sheet, SheetTexts& texts) {
  Report& report = sheet.report;
  if (sheet.oneGoods || !report.hasData) return;
  const DataSet& data = report.data;
  struct Printed {
    QString column;
    double w = 0;
    FontSpec floor;
    std::shared_ptr<QHash<QString, QString>> cuts;
  };
  std::vector<Printed> printed;
  auto cutsOf = [&](Element& e) {
    if (e.kind != ElementKind::DataField || e.fitFloor <= 0) return;
    FontSpec floor = e.font;
    floor.size = std::min(e.font.size > 0 ? e.font.size : 9, e.fitFloor);
    auto found = std::find_if(printed.begin(), printed.end(), [&](const Printed& p) {
      return p.column == e.column && std::abs(p.w - e.w) < 1e-9 && p.floor == floor;
    });
    if (found == printed.end()) {
      Printed p{e.column, e.w, floor, std::make_shared<QHash<QString, QString>>()};
      const SheetTexts::Column& column = texts.column(data, e.column);
      const QStringList& values = column.index->texts();
      for (qsizetype i = 0; i < values.size(); ++i)
        if (QString cut = texts.cutOf(data, e.column, p.floor, p.w, i); cut != values[i]) p.cuts->insert(values[i], cut);
      printed.push_back(p);
      found = printed.end() - 1;
    }
    e.cuts = found->cuts;
  };
  for (Element& e : report.detail.items) cutsOf(e);
  for (LabelValue& v : sheet.values) cutsOf(v.element);  // what the question counts
  // Goods look alike when what one's label prints could be cut from the other's values, item by
  // item; alike goods are grouped with every goods they read as.
  if (printed.empty()) return;
  const std::vector<QString>& numbers = texts.numbers(data);
  const size_t items = printed.size();
  std::vector<const SheetTexts::Column*> columns;
  for (const Printed& p : printed) columns.push_back(&texts.column(data, p.column));
  auto valueOf = [&](size_t c, size_t g) -> const QString& { return columns[c]->index->texts()[columns[c]->valueOf[g]]; };
  // Goods of the same values print the same: they are read once.
  QHash<QList<qsizetype>, std::vector<size_t>> byValues;
  for (size_t g = 0; g < numbers.size(); ++g) {
    QList<qsizetype> key;
    key.reserve(qsizetype(items));
    for (size_t c = 0; c < items; ++c) key << columns[c]->valueOf[g];
    byValues[key].push_back(g);
  }
  std::vector<size_t> group(numbers.size());
  for (size_t i = 0; i < group.size(); ++i) group[i] = i;
  auto root = [&](size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  std::vector<bool> alike(numbers.size(), false);
  QStringList shown;
  for (auto it = byValues.cbegin(); it != byValues.cend(); ++it) {
    const std::vector<size_t>& same = it.value();
    shown.clear();
    for (size_t c = 0; c < items; ++c) {
      const QString& value = valueOf(c, same[0]);
      shown << printed[c].cuts->value(value, value);
    }
    // The goods these labels read as: found through the item whose printed value narrows them most,
    // each then read item by item.
    size_t narrowest = 0;
    qsizetype least = -1;
    for (size_t c = 0; c < items; ++c)
      if (const qsizetype w = columns[c]->index->lookupWeight(shown[qsizetype(c)]); least < 0 || w < least) {
        least = w;
        narrowest = c;
      }
    std::vector<size_t> readAs;
    columns[narrowest]->index->visitTextsReadAs(shown[qsizetype(narrowest)], [&](qsizetype value) {
      for (size_t b : columns[narrowest]->goodsOf[size_t(value)]) {
        bool all = true;
        for (size_t c = 0; c < items && all; ++c)
          all = c == narrowest || widgets::readsAs(shown[qsizetype(c)], valueOf(c, b));
        if (all) readAs.push_back(b);
      }
      return true;
    });
    // Each of these goods reads as each goods found but itself: all of them are alike and one group,
    // unless the one goods found is the only goods that prints so.
    if (readAs.empty() || (readAs.size() == 1 && same.size() == 1 && same[0] == readAs[0])) continue;
    const size_t first = root(readAs[0]);
    for (const std::vector<size_t>* list : std::initializer_list<const std::vector<size_t>*>{&same, &readAs})
      for (size_t i : *list) {
        alike[i] = true;
        group[root(i)] = first;
      }
  }
  QHash<size_t, size_t> placeOfRoot;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (!alike[i]) continue;
    sheet.alike << numbers[i];
    const size_t r = root(i);
    if (!placeOfRoot.contains(r)) {
      placeOfRoot.insert(r, sheet.alikeGroups.size());
      sheet.alikeGroups.push_back({});
    }
    sheet.alikeGroups[placeOfRoot.value(r)].goods << numbers[i];
  }
}

// The sheet laid out from the layout's rows as a save leaves them; nothing when the margins do not
// fit the paper. Purchase labels get their copies in memory.
std::optional<LabelSheet> layoutSheet(const std::vector<LayoutRow>& rows, const LabelSettings& s, const LabelInput& in,
                                      SheetTexts& texts) {
  LabelSheet sheet;
  Report& report = sheet.report;
  report.page = labelPage(rows, in.printerPaper);
  const PageSetup& page = report.page;
  if (!page.marginsFit()) return std::nullopt;
  const LayoutRow* box = findSetting(rows, kLabelBox);
  const LayoutRow* gaps = findSetting(rows, kGaps);
  const double X0 = box ? box->lft : 5;
  const double W = box && box->width > 0 ? box->width : kDefaultWidth;
  const double H = box && box->height > 0 ? box->height : kDefaultHeight;
  const double HG = gaps ? gaps->lft : 10, VG = gaps ? gaps->tp : 10;
  double y = (box ? box->tp : 5) - 3;
  FontSpec labelFont;
  if (const LayoutRow* f = findSetting(rows, kLabelFont)) labelFont = storedFont(*f, 9);
  report.title.font = report.detail.font = labelFont;
  const double bandWidth = page.printableWidth();

  addLabelTitle(report, s, bandWidth, y);

  // The barcode type: an EAN goods number switches any type but Code39 to its EAN; the width
  // follows the type the labels use.
  const LayoutRow* sheetKind = findSetting(rows, kSheetKind);
  const bool oneGoods = sheetKind && sheetKind->ord == 0;
  const LayoutRow* barcode = findSetting(rows, kBarcodeBox);
  const BarcodePlan plan = planBarcode(s, barcode, in, W, s.printBarcode ? texts.barNumbers(oneGoods, barcode, in) : QStringList());
  sheet.barcodeType = plan.on ? plan.type : s.barcodeType;
  if (plan.on) {
    sheet.barcodeWidth = int(std::ceil(barcodeLabelWidth(plan) - 1e-9));
    sheet.barcodeBoxWidth = int(std::ceil(barcodeBoxWidth(plan) - 1e-9));
    sheet.barcodeHeight = int(std::ceil(plan.tp + plan.height - 1e-9));
    sheet.barcodeName = kSymbologyNames.value(int(symbologyOf(plan.type)));
  }

  LabelLayout labels(rows, s, oneGoods, plan);
  labels.W = W;
  labels.H = H;
  sheet.labelsPerRow = labelsAcross(bandWidth, X0, W, HG);

  if (oneGoods) {
    // The page filled with labels of the current goods, down to the paper's length.
    report.title.height = page.length - page.top - page.bottom;
    report.detail.height = 0;
    double x = X0;
    while (page.top + y + H <= page.length) {
      if (x + W > bandWidth) {
        if (H + VG <= 0) break;  // rows that do not move down would repeat without end
        x = X0;
        y += H + VG;
        if (page.top + y + H > page.length) break;
      }
      labels.label(report.title, x, y);
      x = W + HG > 0 ? x + W + HG : bandWidth + 1;  // a step that does not move on ends the row
    }
  } else {
    // One row of labels per goods row.
    report.title.height = y;
    report.detail.height = H + VG;
    double x = X0;
    for (int n = 0; n < sheet.labelsPerRow; ++n, x += W + HG) labels.label(report.detail, x, 0);
  }
  sheet.unfitted = labels.unfitted;
  sheet.oneGoods = oneGoods;
  sheet.width = W;
  sheet.height = H;
  sheet.labelsOnSheet = labels.labels;
  sheet.values = labels.values;
  sheet.neededHeight = labels.placeable ? std::ceil(labels.reach - 1e-9) : 0;

  if (in.purchase && in.goods) {
    // Each line in whole rows of the labels a row prints, as many as its quantity asks.
    const int perRow = std::max(1, sheet.labelsPerRow);
    report.data.columns = in.goods->columns;
    for (const QStringList& row : in.goods->rows) {
      const int copies = purchaseCopies(in.goods->cell(row, QStringLiteral("sl")), perRow);
      for (int i = 0; i < copies; ++i) report.data.rows.push_back(row);
    }
    report.hasData = true;
  } else if (in.goods) {
    report.data = *in.goods;
    report.hasData = true;
  }
  keepGoodsApart(sheet, texts);
  return sheet;
}

// A layout's rows with the label box of another size.
std::vector<LayoutRow> withLabelSize(std::vector<LayoutRow> rows, int width, int height) {
  for (LayoutRow& r : rows)
    if (r.setname == kLabelBox) {
      r.width = width;
      r.height = height;
    }
  return rows;
}

// The unchosen (or left-out) items whose values differ between the goods of a group; rowsOf: the goods
// rows by number.
QStringList itemsTellingApart(const std::vector<LayoutRow>& rows, const LabelSheet& sheet, const LabelInput& in,
                              const QHash<QString, std::vector<const QStringList*>>& rowsOf, const QStringList& group) {
  QStringList out;
  if (sheet.oneGoods || !in.goods) return out;
  for (const LayoutRow& item : rows) {
    if (item.setname != kLabelItems || item.ptype != kind::NameValue || item.efname.isEmpty()) continue;
    if (item.chosen() && !sheet.unfitted.contains(item.cfname)) continue;
    QSet<QString> values;
    for (const QString& number : group)
      for (const QStringList* row : rowsOf.value(number)) values.insert(in.goods->cell(*row, item.efname));
    if (values.size() > 1 && !out.contains(item.cfname)) out << item.cfname;
  }
  return out;
}

// What a larger label or an unticked item would change: per set of alike goods the smallest label (the
// barcode's too) found that prints that set apart without making other goods alike, or the items that
// would; and the items empty on every label whose unticking lets left-out items fit. A group of
// look-alikes is judged by its parts: the goods still alike on the largest label tried are the sets no
// size helps (as they group there), the rest of the group gets its own label.
void adviseSheet(const std::vector<LayoutRow>& rows, const LabelSettings& s, const LabelInput& in, SheetTexts& texts,
                 LabelSheet& sheet) {
  if (!sheet.alikeGroups.empty() && findSetting(rows, kLabelBox)) {
    const int W = int(sheet.width), H = int(sheet.height);
    const LayoutRow* box = findSetting(rows, kLabelBox);
    const int widest = int(std::floor(sheet.report.page.printableWidth() - box->lft + 1e-9));
    // The whole run laid out at a size: the goods alike there with their group, and whether every one
    // of them is alike on this label too. A goods alike here may, cut for a wider label, read as a
    // goods that reads apart here, so a size is judged by all the goods it prints.
    const QSet<QString> alikeHere(sheet.alike.begin(), sheet.alike.end());
    struct Laid {
      std::optional<QHash<QString, size_t>> groupOf;  // nothing when no such label fits
      bool noNewAlike = false;
    };
    std::map<std::pair<int, int>, Laid> laid;
    auto alikeAt = [&](int w, int h) -> const Laid& {
      auto it = laid.find({w, h});
      if (it != laid.end()) return it->second;
      Laid out;
      const auto other = layoutSheet(withLabelSize(rows, w, h), s, in, texts);
      if (other && other->labelsPerRow > 0) {
        out.groupOf.emplace();
        for (size_t i = 0; i < other->alikeGroups.size(); ++i)
          for (const QString& g : other->alikeGroups[i].goods) out.groupOf->insert(g, i);
        out.noNewAlike = std::all_of(other->alike.begin(), other->alike.end(), [&](const QString& g) { return alikeHere.contains(g); });
      }
      return laid.emplace(std::pair{w, h}, std::move(out)).first->second;
    };
    if (sheet.width == W && sheet.height == H) {
      // This label itself is laid out already.
      Laid here{QHash<QString, size_t>(), true};
      for (size_t i = 0; i < sheet.alikeGroups.size(); ++i)
        for (const QString& g : sheet.alikeGroups[i].goods) here.groupOf->insert(g, i);
      laid.emplace(std::pair{W, H}, std::move(here));
    }
    // A size helps a set when it prints the set apart and no goods alike that this label prints apart.
    auto helps = [](const Laid& at, const QStringList& goods) {
      if (!at.groupOf || !at.noNewAlike) return false;
      for (const QString& g : goods)
        if (at.groupOf->contains(g)) return false;
      return true;
    };
    const int narrowest = std::max(W, sheet.barcodeWidth);
    const int low = std::max(H, sheet.barcodeHeight);
    QList<int> heights{low};
    if (sheet.neededHeight > low) heights << sheet.neededHeight;
    auto widestAt = [&](int h) -> const Laid& {
      static const Laid none;
      return narrowest <= widest ? alikeAt(widest, h) : none;
    };
    QHash<QString, std::vector<const QStringList*>> rowsOf;
    if (in.goods)
      for (const QStringList& row : in.goods->rows) rowsOf[in.goods->cell(row, QStringLiteral("number"))].push_back(&row);
    std::vector<AlikeGoods> judged;
    std::vector<size_t> unsized;  // the parts a larger label may print apart
    for (const AlikeGoods& group : sheet.alikeGroups) {
      // The goods alike on the widest label at every height tried, in the groups of the tallest.
      QSet<QString> stuck(group.goods.begin(), group.goods.end());
      for (int h : heights) {
        const Laid& at = widestAt(h);
        if (!at.groupOf) continue;
        for (auto it = stuck.begin(); it != stuck.end();)
          it = at.groupOf->contains(*it) ? std::next(it) : stuck.erase(it);
        if (stuck.isEmpty()) break;
      }
      const Laid* tallest = stuck.isEmpty() ? nullptr : &widestAt(heights.back());
      QHash<size_t, size_t> partOf;  // group on the tallest label -> its part here
      std::optional<size_t> helped;  // the part of the goods a larger label helps
      for (const QString& g : group.goods) {
        if (!stuck.contains(g)) {
          if (!helped) {
            helped = judged.size();
            unsized.push_back(*helped);
            judged.emplace_back();
          }
          judged[*helped].goods << g;
          continue;
        }
        const size_t there = tallest && tallest->groupOf ? tallest->groupOf->value(g) : 0;
        if (!partOf.contains(there)) {
          partOf.insert(there, judged.size());
          judged.emplace_back();
        }
        judged[partOf.value(there)].goods << g;
      }
    }
    // The smallest label found that helps each part: sizes near the current one first, in growing steps
    // (look-alikes mostly part within a few millimetres), then halving the last step; each size laid out
    // once for every part that tries it. The size named is always one tried and found to help.
    struct Search {
      size_t part;
      int lo, hi, step = 1;
      bool halving = false;
    };
    for (int h : heights) {
      if (unsized.empty() || narrowest > widest) break;
      std::vector<Search> searches;
      std::vector<size_t> still;
      for (size_t p : unsized) {
        if (helps(widestAt(h), judged[p].goods)) searches.push_back({p, narrowest, widest});
        else still.push_back(p);
      }
      while (!searches.empty()) {
        std::map<int, std::vector<Search*>> byProbe;
        for (Search& x : searches) byProbe[x.halving ? (x.lo + x.hi) / 2 : std::min(x.hi, x.lo + x.step - 1)].push_back(&x);
        for (const auto& [w, probing] : byProbe) {
          const Laid& at = alikeAt(w, h);
          for (Search* x : probing) {
            const bool apart = helps(at, judged[x->part].goods);
            if (apart) x->hi = w;
            else x->lo = w + 1;
            if (apart) x->halving = true;
            else if (!x->halving) x->step *= 2;
          }
        }
        for (auto x = searches.begin(); x != searches.end();) {
          if (x->lo < x->hi) {
            ++x;
            continue;
          }
          judged[x->part].apartWidth = x->hi;
          judged[x->part].apartHeight = h;
          x = searches.erase(x);
        }
      }
      unsized = still;
    }
    for (AlikeGoods& part : judged)
      if (part.apartWidth == 0) part.tellingItems = itemsTellingApart(rows, sheet, in, rowsOf, part.goods);
    sheet.alikeGroups = std::move(judged);
  }
  if (sheet.unfitted.isEmpty()) return;
  for (const LayoutRow& item : rows) {
    if (item.setname != kLabelItems || !item.chosen() || item.ptype != kind::NameValue || sheet.unfitted.contains(item.cfname))
      continue;
    bool empty = true;
    if (sheet.oneGoods) empty = item.content.trimmed().isEmpty();
    else if (in.goods)
      for (const QStringList& row : in.goods->rows) empty = empty && in.goods->cell(row, item.efname).trimmed().isEmpty();
    if (!empty) continue;
    std::vector<LayoutRow> without = rows;
    for (LayoutRow& r : without)
      if (r.setname == kLabelItems && r.idstring.compare(item.idstring, Qt::CaseInsensitive) == 0) r.ifp = kFalse;
    const auto other = layoutSheet(without, s, in, texts);
    if (!other) continue;
    QStringList fitting;
    for (const QString& left : sheet.unfitted)
      if (!other->unfitted.contains(left)) fitting << left;
    if (!fitting.isEmpty()) sheet.emptyItems.push_back({item.cfname, fitting});
  }
}

// Purchase labels print from kPurchaseLabelTable of the scratch database.
void writePurchaseTable(db::Connection& scratch, LabelSheet& sheet) {
  dropTable(scratch, kPurchaseLabelTable);
  QStringList columns;
  for (const QString& c : sheet.report.data.columns) columns << QLatin1Char('"') + QString(c).replace('"', "\"\"") + "\" TEXT";
  scratch.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(kPurchaseLabelTable, columns.join(QStringLiteral(", "))));
  for (const QStringList& row : sheet.report.data.rows) appendDataRow(scratch, kPurchaseLabelTable, row);
  sheet.report.data = readTable(scratch, kPurchaseLabelTable);
}

}  // namespace

std::optional<LabelSheet> buildLabels(db::Connection& printset, db::Connection& scratch, LabelSettings& s,
                                      const LabelInput& in) {
  const auto gapAcross = db::parseNumber(s.gapAcross);
  const auto gapDown = db::parseNumber(s.gapDown);
  if (!gapAcross || !gapDown) {
    ui::information(QStringLiteral("标签间隔设置不正确，请重新设置。"));
    return std::nullopt;
  }
  // A purchase line whose quantity is no number ends the build before anything is stored.
  if (in.purchase && in.goods)
    for (const QStringList& row : in.goods->rows) purchaseCopies(in.goods->cell(row, QStringLiteral("sl")), 1);
  if (!barcodeFitsLabel(printset, s, in)) return std::nullopt;
  if (!saveLabelSettings(printset, in.layoutName, s, in.chosen, *gapAcross, *gapDown)) return std::nullopt;

  const std::vector<LayoutRow> rows = readLayout(printset, in.layoutName);
  SheetTexts texts;
  auto sheet = layoutSheet(rows, s, in, texts);
  if (!sheet) {
    ui::information(QStringLiteral("页边距设置不正确，请重新设置。"));
    return std::nullopt;
  }
  adviseSheet(rows, s, in, texts, *sheet);
  if (in.purchase && in.goods) writePurchaseTable(scratch, *sheet);
  return sheet;
}

std::optional<LabelSheet> plannedSheet(db::Connection& printset, const LabelSettings& settings, const LabelInput& in) {
  try {
    // The layout's rows copied aside and saved there, so that the store keeps its rows.
    db::Connection aside(QStringLiteral(":memory:"), db::OpenMode::Create);
    aside.exec(printset.scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'printset'").toString());
    for (const db::Row& r : printset.query("SELECT * FROM printset WHERE pname = ? COLLATE NOCASE ORDER BY rowid", {in.layoutName})) {
      QStringList marks;
      for (int i = 0; i < r.size(); ++i) marks << QStringLiteral("?");
      aside.exec(QStringLiteral("INSERT INTO printset VALUES (%1)").arg(marks.join(QLatin1Char(','))), r.values());
    }
    LabelSettings s = settings;
    if (!saveLabelSettings(aside, in.layoutName, s, in.chosen, db::parseNumber(s.gapAcross).value_or(0),
                           db::parseNumber(s.gapDown).value_or(0)))
      return std::nullopt;
    const std::vector<LayoutRow> rows = readLayout(aside, in.layoutName);
    SheetTexts texts;
    auto sheet = layoutSheet(rows, s, in, texts);
    if (sheet) adviseSheet(rows, s, in, texts, *sheet);
    return sheet;
  } catch (const std::exception&) {
    return std::nullopt;  // a quantity that is no number: the build says so
  }
}

LabelShortfall shortfallOf(const LabelSheet& sheet) {
  LabelShortfall out;
  out.width = sheet.width;
  out.height = sheet.height;
  out.leftOut = sheet.unfitted;
  out.neededHeight = sheet.unfitted.isEmpty() ? 0 : sheet.neededHeight;
  out.barcodeWidth = sheet.barcodeWidth;
  out.barcodeHeight = sheet.barcodeHeight;
  out.barcodeBoxWidth = sheet.barcodeBoxWidth;
  out.barcodeName = sheet.barcodeName;
  out.alike = sheet.alikeGroups;
  out.emptyItems = sheet.emptyItems;
  const DataSet& data = sheet.report.data;
  for (const LabelValue& v : sheet.values) {
    int labels = 0;
    if (sheet.oneGoods || v.element.column.isEmpty()) {
      if (cutAtFloor(v.element, v.element.text)) labels = sheet.oneGoods ? sheet.labelsOnSheet : sheet.labelsPerRow * int(data.rows.size());
    } else {
      QHash<QString, int> rowsOf;
      for (const QStringList& row : data.rows) ++rowsOf[data.cell(row, v.element.column)];
      const Element& e = v.element;
      for (auto it = rowsOf.cbegin(); it != rowsOf.cend(); ++it) {
        // The values of a many-goods sheet were cut at once: each value too wide at the floor has its cut.
        const bool cut = e.cuts && e.w > 0 && !it.key().isEmpty() ? e.cuts->contains(it.key()) : cutAtFloor(e, it.key());
        if (cut) labels += sheet.labelsPerRow * it.value();
      }
    }
    if (labels > 0) out.cut.push_back({v.item, labels});
  }
  return out;
}

QString LabelShortfall::sentence() const {
  // A label narrower than the barcode's box cannot hold it; the size named leaves room beside it.
  const int box = barcodeBoxWidth > 0 ? barcodeBoxWidth : barcodeWidth;
  const bool barcodeOut = box > width + 1e-9 || barcodeHeight > height + 1e-9;
  if (leftOut.isEmpty() && cut.empty() && alike.empty() && !barcodeOut) return {};
  const QString size = QStringLiteral("标签 %1×%2 毫米").arg(db::formatNumber(width), db::formatNumber(height));
  QStringList clauses;
  if (barcodeOut) clauses << size + QStringLiteral("放不下%1条码").arg(barcodeName);
  if (!leftOut.isEmpty())
    clauses << (barcodeOut ? QStringLiteral("放不下：") : size + QStringLiteral("放不下：")) + leftOut.join(QStringLiteral("、")) +
                   QStringLiteral("（所有标签）");
  if (!cut.empty()) {
    QStringList parts;
    for (const auto& [item, labels] : cut) parts << QStringLiteral("%1（%2 个标签）").arg(item).arg(labels);
    const QString cutText = cut.size() == 1 ? QStringLiteral("%1将被截短（%2 个标签）").arg(cut[0].first).arg(cut[0].second)
                                            : QString(parts.join(QStringLiteral("、")) + QStringLiteral("将被截短"));
    clauses << (clauses.isEmpty() ? QString(size + QStringLiteral("上") + cutText) : cutText);
  }
  QString text = clauses.isEmpty() ? QString() : clauses.join(QStringLiteral("；")) + QStringLiteral("。");
  // The smallest label that holds every item and the barcode.
  const double needWidth = std::max<double>(width, barcodeWidth);
  const double needHeight = std::max<double>({height, double(neededHeight), double(barcodeHeight)});
  if ((neededHeight > 0 || barcodeOut) && (needWidth > width + 1e-9 || needHeight > height + 1e-9))
    text += QStringLiteral("标签至少需要 %1×%2 毫米。").arg(db::formatNumber(needWidth), db::formatNumber(needHeight));
  // The groups of alike goods, those one size prints apart together, smaller sizes first; the groups
  // no size prints apart last, with what would.
  std::vector<const AlikeGoods*> groups;
  for (const AlikeGoods& g : alike) groups.push_back(&g);
  std::stable_sort(groups.begin(), groups.end(), [](const AlikeGoods* a, const AlikeGoods* b) {
    auto order = [](const AlikeGoods* g) { return std::tuple(g->apartWidth == 0, g->apartWidth, g->apartHeight); };
    return order(a) < order(b);
  });
  for (size_t i = 0; i < groups.size();) {
    const AlikeGoods& first = *groups[i];
    QStringList goods;
    size_t j = i;
    for (; j < groups.size() && groups[j]->apartWidth == first.apartWidth && groups[j]->apartHeight == first.apartHeight &&
           groups[j]->tellingItems == first.tellingItems;
         ++j)
      goods << groups[j]->goods;
    i = j;
    const int shown = 8;
    QString list = QStringList(goods.mid(0, shown)).join(QStringLiteral("、"));
    if (goods.size() > shown) list += QStringLiteral(" 等");
    text += QStringLiteral("%1 个商品的标签文字相同（%2），").arg(goods.size()).arg(list);
    if (first.apartWidth > 0) text += QStringLiteral("标签 %1×%2 毫米可以区分它们。").arg(first.apartWidth).arg(first.apartHeight);
    else if (first.tellingItems.isEmpty()) text += QStringLiteral("加大标签也不能区分它们，请选择编号等项目。");
    else text += QStringLiteral("加大标签也不能区分它们，请选择%1。").arg(first.tellingItems.join(QStringLiteral("、")));
  }
  for (const auto& [item, fitting] : emptyItems)
    text += QStringLiteral("%1在所有标签上都是空的，不选%1可以放下%2。").arg(item, fitting.join(QStringLiteral("、")));
  return text;
}

}  // namespace printing
