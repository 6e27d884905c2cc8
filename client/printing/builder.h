// The report builder: stores the print window's settings into the layout, then builds the report
// of one print (title area, table, bottom items, page footer) from the layout rows.
#pragma once

#include "layout.h"
#include "report.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace printing {

// One chosen item of a part, as the print window's working tables hold it.
struct ChosenItem {
  qint64 ord = 0;
  double lft = 0, tp = 0, width = 0, height = 0;
  QString cfname, idstring;
};

// The chosen items of the four parts, keyed by part name.
using ChosenItems = std::map<QString, std::vector<ChosenItem>>;

inline const QStringList kPaperNames{QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A4Small"),
                                     QStringLiteral("A5"), QStringLiteral("B4"), QStringLiteral("B5"),
                                     QStringLiteral("自定义"), QStringLiteral("打印机当前所设定的纸张大小")};
inline const QString kCustomPaper = QStringLiteral("自定义");
inline const QString kPrinterPaper = QStringLiteral("打印机当前所设定的纸张大小");
inline const QString kPortrait = QStringLiteral("纵向");
inline const QString kLandscape = QStringLiteral("横向");

// The font of a row: its fontname (empty: 宋体) and fontsize (0: emptySize).
FontSpec storedFont(const LayoutRow& row, double emptySize);

// Length and width (mm) of the six named papers; nothing for the others.
std::optional<std::pair<double, double>> standardPaper(const QString& name);

// The options of the window, in the order the builder stores them.
enum Option {
  NoItemNames, NoGridLines, NoHeadings, NoFooterRule, TopRule, BottomRule, FixedRows, FormStyle, OptionCount
};
const QString& optionName(Option o);

// What the print window's controls hold: loaded from the layout when the window shows, edited by
// the user, stored by the builder.
struct PrintSettings {
  QString title, subtitle;
  FontSpec titleFont, subtitleFont;
  QString logoFile;
  int logoLeft = 170, logoTop = 0, logoWidth = 12, logoHeight = 12;
  QString paperName;  // empty: no choice
  int paperLength = 0, paperWidth = 0;
  QString way = kPortrait;
  int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  bool options[OptionCount] = {};
  int rowsPerPage = 0;
  int titleTop = 0, titleLeft = 0, subtitleTop = 0, subtitleLeft = 0, tableTop = 0, tableLeft = 0;
  int headerRowHeight = 0, rowHeight = 0;
  FontSpec tableFont, footerFont, otherFont;

  bool option(Option o) const { return options[o]; }
  // The window's show handler: the controls as the layout rows give them (absent rows leave the
  // window's defaults, whose font is defaultFont).
  static PrintSettings fromLayout(const std::vector<LayoutRow>& rows, const FontSpec& defaultFont);
};

// The chosen items as the show handler collects them: per part, the items whose ifp is "true" in
// stored order, numbered 1, 2, ...
ChosenItems chosenFromLayout(const std::vector<LayoutRow>& rows);

// Everything one build reads besides the layout.
struct BuildInput {
  QString layoutName;
  ChosenItems chosen;
  std::optional<DataSet> data;          // the print data table; none: no detail rows
  std::optional<QStringList> memoLines; // lines of 名+多行 items
  std::optional<DataSet> lensLines;     // printtemp2 ordered by goodsname, gd; none when it cannot be opened
  QString workDate;                     // the business date of the login
};

// Writes the settings rows of one layout (found by setname, case ignored) inside the caller's
// transaction.
class LayoutWriter {
 public:
  LayoutWriter(db::Connection& c, QString name) : c_(c), name_(std::move(name)) {}

  std::optional<qint64> find(const QString& setname) {
    const QVariant id = c_.scalar(
        "SELECT rowid FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE ORDER BY rowid LIMIT 1",
        {name_, setname});
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
  }
  qint64 append(const QString& setname) {
    c_.exec("INSERT INTO printset (pname, setname) VALUES (?, ?)", {name_, setname});
    return c_.lastInsertRowId();
  }
  qint64 upsert(const QString& setname) {
    if (auto id = find(setname)) return *id;
    return append(setname);
  }
  // Column names come from this file only.
  void set(qint64 rowid, const QString& column, const QVariant& value) {
    c_.exec(QStringLiteral("UPDATE printset SET %1 = ? WHERE rowid = ?").arg(column), {value, rowid});
  }
  // A row whose switch is empty is chosen; any stored value stays.
  void chooseIfUnset(qint64 rowid) {
    c_.exec("UPDATE printset SET ifp = 'true' WHERE rowid = ? AND coalesce(ifp, '') = ''", {rowid});
  }
  void remove(const QString& setname) {
    c_.exec("DELETE FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE", {name_, setname});
  }

 private:
  db::Connection& c_;
  QString name_;
};

// Stores a title row from the window: text and font; a missing row is appended with 隶书 of newSize
// points, which the window's font becomes. A new row, or one without a switch, is chosen ("true").
void storeTitle(LayoutWriter& w, const QString& setname, const QString& text, FontSpec& font, int newSize);

// Stores the paper and margin rows from the window's values (paperName, paperLength, paperWidth,
// way, marginLeft, marginTop, marginRight, marginBottom); missing rows are appended as A4 297 x 210
// portrait and margins 10, 3, 10, 10, and the window's values become those.
template <typename Settings>
void storePaperAndMargins(LayoutWriter& w, Settings& s) {
  if (auto paper = w.find(QStringLiteral("打印纸"))) {
    w.set(*paper, "pagesize", s.paperName);
    w.set(*paper, "height", s.paperLength);
    w.set(*paper, "width", s.paperWidth);
    w.set(*paper, "way", s.way);
  } else {
    const qint64 row = w.append(QStringLiteral("打印纸"));
    w.set(row, "pagesize", QStringLiteral("A4"));
    w.set(row, "height", 297);
    w.set(row, "width", 210);
    w.set(row, "way", kPortrait);
    s.paperName = QStringLiteral("A4");
    s.paperLength = 297;
    s.paperWidth = 210;
    s.way = kPortrait;
  }

  if (auto m = w.find(QStringLiteral("页边距"))) {
    w.set(*m, "lft", s.marginLeft);
    w.set(*m, "tp", s.marginTop);
    w.set(*m, "width", s.marginRight);
    w.set(*m, "height", s.marginBottom);
  } else {
    const qint64 row = w.append(QStringLiteral("页边距"));
    w.set(row, "lft", 10);
    w.set(row, "tp", 3);
    w.set(row, "width", 10);
    w.set(row, "height", 10);
    s.marginLeft = 10;
    s.marginTop = 3;
    s.marginRight = 10;
    s.marginBottom = 10;
  }
}

// Stores the settings and the chosen items into the layout in one transaction. A layout without
// its title, paper or margin rows gets the defaults, and so do the settings. False when the commit
// fails (everything rolled back).
bool saveSettings(db::Connection& printset, const QString& layoutName, PrintSettings& settings,
                  const ChosenItems& chosen);

// The spreadsheet export's store, in one transaction: the titles' text, font name and size (new rows
// as storeTitle makes them) and the chosen items, a width of 0 kept; nothing else. False when the
// commit fails (everything rolled back).
bool saveExportChoices(db::Connection& printset, const QString& layoutName, const QString& title, FontSpec& titleFont,
                       const QString& subtitle, FontSpec& subtitleFont, const ChosenItems& chosen);

// Saves (as saveSettings), then builds the report. Nothing when the settings could not be stored
// or the page cannot take the table (the builder has shown its message then).
std::optional<Report> BuildReport(db::Connection& printset, PrintSettings& settings, const BuildInput& input);

}  // namespace printing
