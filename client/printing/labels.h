// Barcode label sheets: the label window's values, their save into the label layout, and the sheet
// built as a band report (a title band and a detail band of labels, in millimetres).
#pragma once

#include "builder.h"
#include "layout.h"
#include "report.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace db {
class Connection;
}

namespace printing {

inline const QString kLabelItems = QStringLiteral("标签内容设置");
inline const QString kBarcodeBox = QStringLiteral("条码位置大小");
inline const QString kPurchaseLabels = QStringLiteral("进货标签打印");
// The purchase labels' rows, one row of labels each, in the print store's scratch database. The
// name is also that of the print window's fixed-rows page table; the label window makes this one
// for a build and drops it after the preview or print, so the two never meet.
inline const QString kPurchaseLabelTable = QStringLiteral("printtemp1");
// The label window's chosen-item list.
inline const QString kLabelChosenTable = QStringLiteral("uptemp");
inline const QString kLabelReportTitle = QStringLiteral("Lumora标签打印");
// The barcode types in the order of the window's list (the stored index).
inline const QStringList kSymbologyNames{QStringLiteral("Code39"), QStringLiteral("EAN8"), QStringLiteral("EAN13")};

enum class LabelSheetKind { OneGoods = 0, ManyGoods = 1 };

// What the label window's controls hold; a layout without a row leaves the value given here.
struct LabelSettings {
  QString title, subtitle;
  FontSpec titleFont{QStringLiteral("MS Sans Serif"), 8};
  FontSpec subtitleFont{QStringLiteral("MS Sans Serif"), 8};
  FontSpec labelFont;  // 宋体 9
  QString paperName;   // empty: no entry chosen
  int paperLength = 0, paperWidth = 0;
  QString way = kPortrait;
  int marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;
  int labelLeft = 1, labelTop = 1, labelWidth = 1, labelHeight = 1;
  QString gapAcross = QStringLiteral("1"), gapDown = QStringLiteral("1");  // typed text
  bool noItemNames = false;
  int barcodeType = -1;  // index in kSymbologyNames; -1: none chosen
  int barcodeLeft = 1, barcodeTop = 1, barcodeHeight = 1;
  bool printBarcode = false;
  bool frames = true, underline = true;
  LabelSheetKind kind = LabelSheetKind::ManyGoods;

  // The window's show step: the controls as the layout's rows give them.
  static LabelSettings fromLayout(const std::vector<LayoutRow>& rows);
};

// The label items of a layout in stored order, the chosen ones (ifp "true") numbered 1, 2, ... as
// the window's chosen-item list starts.
std::vector<ChosenItem> chosenLabelItems(const std::vector<LayoutRow>& rows);

// Saves the window's values and the chosen items into the layout in one transaction: existing rows
// updated, missing rows appended with their defaults (the title, paper and margin defaults also
// become the window's values). False when the commit fails (nothing stored).
bool saveLabelSettings(db::Connection& printset, const QString& layoutName, LabelSettings& settings,
                       const std::vector<ChosenItem>& chosen, double gapAcross, double gapDown);

// Everything a build reads besides the window's values.
struct LabelInput {
  QString layoutName;
  std::vector<ChosenItem> chosen;  // the chosen-item list
  std::optional<DataSet> goods;    // the goods rows; purchase labels: the caller's label table
  bool purchase = false;           // purchase labels: as many labels per goods as its "sl"
  int codeLength = 0;              // length of the current goods number: 8 and 13 select EAN
  std::pair<double, double> printerPaper{297, 210};  // length x width of the printer's paper
};

// A set of goods whose labels read as one another's: the smallest label found that prints them apart
// and makes no other goods alike (0: none up to the paper's width), and then the unchosen items that
// would tell them apart.
struct AlikeGoods {
  QStringList goods{};
  int apartWidth = 0, apartHeight = 0;
  QStringList tellingItems{};
};

// One printed value of a label (or a fixed line) as the first label draws it.
struct LabelValue {
  QString item;
  Element element;  // a data field's column names the goods column of many-goods sheets
};

struct LabelSheet {
  Report report;
  int barcodeType = -1;  // the type the labels use; the window's choice follows it
  int labelsPerRow = 0;  // labels across one row of a many-goods sheet
  QStringList unfitted;  // the items whose line would leave the label: not drawn
  bool oneGoods = false;
  double width = 0, height = 0;  // of one label
  int labelsOnSheet = 0;         // labels a one-goods sheet holds
  std::vector<LabelValue> values;
  int neededHeight = 0;  // the label height that holds every chosen item; 0: no height does
  // The smallest label the barcode takes (the refusal's figures, with room for the quiet zone beside
  // the box), and the width of its box alone; 0 without a barcode.
  int barcodeWidth = 0, barcodeHeight = 0, barcodeBoxWidth = 0;
  QString barcodeName{};
  // Different goods whose labels read alike (their numbers, in sheet order), in groups of goods that
  // read as one another; once advised, each group in its sets: those no size helps, and the rest with
  // the smallest label found that prints it apart and makes no goods alike that read apart here.
  QStringList alike{};
  std::vector<AlikeGoods> alikeGroups{};
  // Chosen items empty on every label whose unticking would let left-out items fit.
  std::vector<std::pair<QString, QStringList>> emptyItems{};
};

// What a sheet leaves out and cuts short, said before it prints and in the label window.
struct LabelShortfall {
  double width = 0, height = 0;
  QStringList leftOut;                      // items left out of every label
  std::vector<std::pair<QString, int>> cut;  // items whose value is cut, and on how many labels
  int neededHeight = 0;                     // with items left out: the height that holds them all
  int barcodeWidth = 0, barcodeHeight = 0;  // the barcode's own smallest label
  int barcodeBoxWidth = 0;                  // the barcode's box: a narrower label cannot hold it
  QString barcodeName{};
  std::vector<AlikeGoods> alike{};          // goods whose labels read alike, with the label that prints them apart
  std::vector<std::pair<QString, QStringList>> emptyItems{};
  // "标签 50×30 毫米放不下：价格（所有标签）；全名将被截短（540 个标签）。标签至少需要 50×36 毫米。"; the size
  // named is one the barcode takes too; goods that would look alike are counted by group with the
  // size that prints each group apart (or the items that would), and an empty item whose unticking
  // lets a left-out one fit is named. Empty when every item prints whole and the labels tell every
  // goods apart.
  QString sentence() const;
};
LabelShortfall shortfallOf(const LabelSheet& sheet);

// Labels that fit across a band: X0, X0 + (W + HG), ... while the label ends inside the band; a step
// that does not move on places one.
int labelsAcross(double bandWidth, double x0, double width, double gap);

// Copies per purchase line: its quantity divided by the labels per row, rounded up to whole rows
// (none for zero or less). Throws when the quantity is not a number.
int purchaseCopies(const QString& quantity, int labelsPerRow);

// Builds a label sheet: checks the gaps, that the barcode fits the label (else a message naming the
// smallest label, nothing saved) and asks before goods the symbology cannot carry (cancelled: nothing
// saved); saves the settings, then lays out the page from the stored rows. Nothing is drawn outside
// its label: an item whose line would pass the label's bottom is left out and named in unfitted;
// a value too wide even at its floor size is cut in its middle (cutToWidth).
// Purchase labels make kPurchaseLabelTable in scratch and print its rows. Nothing when a gap is not a
// number (nothing saved), the save fails, or the margins do not fit the paper (settings saved);
// messages are shown where due.
std::optional<LabelSheet> buildLabels(db::Connection& printset, db::Connection& scratch, LabelSettings& settings,
                                      const LabelInput& input);

// The sheet the window's values would build, laid out without storing anything and without
// messages; nothing when no sheet would be built.
std::optional<LabelSheet> plannedSheet(db::Connection& printset, const LabelSettings& settings, const LabelInput& input);

}  // namespace printing
