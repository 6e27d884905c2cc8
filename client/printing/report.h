// The band-report model: a report of five bands whose printed elements are placed in millimetres,
// and the pages it makes from a data set. Pure data; the renderer draws it on any QPainter.
#pragma once

#include "printtables.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace printing {

// A font as layouts name it: a system font name, points and styles.
struct FontSpec {
  QString name = QStringLiteral("宋体");
  double size = 9;
  bool bold = false, italic = false, underline = false, strikeout = false;
  // The installed font that stands in for the name (the shared substitution table).
  QFont qfont() const;
  bool operator==(const FontSpec&) const = default;
};

// Text measured on a fixed high resolution, so that sizes do not depend on the screen.
double textWidth(const FontSpec& font, const QString& text);
// Many texts of one font measured as textWidth does, the font looked up once.
class TextMeasure {
 public:
  explicit TextMeasure(const FontSpec& font);
  double width(const QString& text) const;
  // In pixels of the measuring resolution, the widest line.
  double advance(const QString& text) const;

 private:
  QFontMetricsF metrics_;
};

// The widths of thousands of one-line texts of one font, as textWidth gives them. Without shaping (see
// FontSpec::qfont), a text of Latin, Han and the signs between them is drawn glyph by glyph, so its
// width is the sum of its characters' advances, each measured once; any other text (marks, surrogate
// pairs, other scripts, line breaks) is measured whole, once.
class TextWidths {
 public:
  explicit TextWidths(const FontSpec& font);
  double width(const QString& text);

 private:
  TextMeasure measure_;
  std::vector<double> advances_;        // per UTF-16 unit: its advance, -1 not measured yet, -2 not added
  QHash<QString, double> whole_{};      // texts measured whole
};
double textHeight(const FontSpec& font);  // one line
inline constexpr double kMillimetresPerInch = 25.4;

enum class ElementKind {
  Label,       // one line of text, top-left at (x, y)
  DataField,   // a label whose text is the current row's value of column
  Memo,        // several lines inside (x, y, w, h)
  Rect,        // a frame
  HLine,       // a horizontal line through the vertical middle of its box
  Image,       // a picture stretched to its box
  PageNumber,  // the page number as a label
  Barcode,     // bars and human-readable text of text (or of the row's column) inside (x, y, w, h)
};

// The symbologies a label prints.
enum class Symbology { Code39, Ean8, Ean13 };

struct Element {
  ElementKind kind = ElementKind::Label;
  double x = 0, y = 0, w = 0, h = 0;
  QString text{};  // label text, memo text (lines joined by "\n"), picture file
  QString column{};  // DataField; Barcode: the column that holds the code on detail rows
  FontSpec font{};
  Symbology symbology = Symbology::Code39;  // Barcode
  bool clip = false;  // text drawn inside its box only: label items sit side by side on a sheet
  // A one-line text wider than its box is drawn smaller, down to this size in points, so that a
  // label's value shows whole; 0 keeps the font as it is.
  double fitFloor = 0;
  // Past the floor the text is cut in its middle (cutToWidth), as a label's values are; otherwise
  // only a goods name (a text joined by "：") is, and any other text is clipped at the box's edge.
  bool cutMiddle = false;
  // A data field's cut text for a row's value where the whole print was cut at once (labels keep
  // apart goods whose plain cuts would coincide), used past the floor; a value not in it is cut alone.
  std::shared_ptr<const QHash<QString, QString>> cuts{};
};

// The element's font made smaller until its text fits the box's width, not below fitFloor. A text
// made smaller is kept inside its box, the box as tall as its line; past the floor it is cut in its
// middle (cutToWidth) when it takes that cut (Element::cutMiddle, or a goods name), else clipped.
void fitToWidth(Element& e);

// A one-line text shortened to a width by cutting out its middle: its start, "…", and its part from
// the last "：" on, so that a lens name keeps its powers ("明视非球面…：-2.00"); without a "：" (or when
// that part alone is too wide) as much of its end as of its start. A text that fits comes back as it
// is; characters are never split (widgets::cutInMiddle, the grids' cut too).
QString cutToWidth(const FontSpec& font, const QString& text, double width);
// Whether the text is too wide for the element even at its floor size (cut or clipped).
bool cutAtFloor(const Element& e, const QString& text);

// A table cell's floor: a value wider than its column is set down to this part of its size, so that
// it never runs over the column's rule into the next cell.
inline constexpr double kSmallestFit = 0.7;

struct Band {
  double height = 0;  // a band of zero or negative height takes no room and prints nothing
  FontSpec font;
  std::vector<Element> items;
  Element& add(const Element& e) {
    items.push_back(e);
    items.back().font = e.font;
    return items.back();
  }
};

struct PageSetup {
  QString paperName = QStringLiteral("A4");
  double width = 210, length = 297;  // of the sheet as it lies (landscape swapped)
  bool landscape = false;
  bool printerPaper = false;
  double left = 10, top = 10, right = 10, bottom = 10;
  double printableWidth() const { return width - left - right; }
  double printableHeight() const { return length - top - bottom; }
  // Margins a sheet can take: none negative, the printable area not empty.
  bool marginsFit() const {
    return left >= 0 && top >= 0 && right >= 0 && bottom >= 0 && left + right < width && top + bottom < length;
  }
};

struct Report {
  PageSetup page;
  Band title;   // once, at the top of the first page
  Band header;  // column headings, every page
  Band detail;  // once per data row
  Band summary; // once, after the last row
  Band footer;  // at the bottom of every page
  DataSet data; // detail rows; none means no detail rows
  bool hasData = false;
};

// One page as printed: every element in millimetres from the sheet's top-left corner, data fields
// and page numbers already turned into labels.
struct Page {
  int number = 1;
  std::vector<Element> items;
  // The tops of the bands placed on this page, for tests and for a look at the flow.
  struct Placed {
    QString band;
    double top = 0;
    int row = -1;  // detail rows: the data row
  };
  std::vector<Placed> bands;
};

// Lays the bands out on pages: the title on the first, the column header on every page, one detail
// band per row as long as it fits above the footer, the summary after the last row (on a new page
// when it does not fit), the footer at the bottom of each page.
std::vector<Page> paginate(const Report& report);

}  // namespace printing
