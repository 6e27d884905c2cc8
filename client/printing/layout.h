// Print layouts: the printset rows of one layout name, the names of their parts and settings, and
// what callers do to bring their items up to date before a print.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace printing {

// Parts of the page that hold items.
inline const QString kTable = QStringLiteral("表格");
inline const QString kTop = QStringLiteral("上部");
inline const QString kBottom = QStringLiteral("下部");
inline const QString kTail = QStringLiteral("表尾");

// Item kinds (ptype).
namespace kind {
inline const QString NameValue = QStringLiteral("名+值");
inline const QString NameMemo = QStringLiteral("名+多行");
inline const QString NameValueLine = QStringLiteral("名+值+线");
inline const QString Name = QStringLiteral("名");
inline const QString DataValue = QStringLiteral("数据值");
inline const QString NameLine = QStringLiteral("名+线");
inline const QString NameFrame = QStringLiteral("名+框");
inline const QString NameLines = QStringLiteral("名+行");
inline const QString PrintDate = QStringLiteral("打印日期");
inline const QString PageNumber = QStringLiteral("页号");
}  // namespace kind

inline const QString kTrue = QStringLiteral("true");
inline const QString kFalse = QStringLiteral("false");

// One printset row.
struct LayoutRow {
  QString pname, setname;
  qint64 ord = 0;
  QString cfname, efname, ptype, content;
  double lft = 0, tp = 0, width = 0, height = 0;
  QString ifp, fontname;
  int fontsize = 0;
  QString fontstyle, pagesize, way, idstring;

  bool chosen() const { return ifp == kTrue; }
  bool optionOn() const { return efname == kTrue; }
  static LayoutRow read(const db::Row& r);
};

bool isItemPart(const QString& setname);

// The rows of one layout, ordered by setname, then ord, then stored order; the name is compared
// without regard to case and always passed as a parameter.
std::vector<LayoutRow> readLayout(db::Connection& printset, const QString& layoutName);

// Finds a settings row by setname, or an item row by (setname, cfname); both ignore case.
const LayoutRow* findSetting(const std::vector<LayoutRow>& rows, const QString& setname);
const LayoutRow* findItem(const std::vector<LayoutRow>& rows, const QString& setname, const QString& cfname);
// The chosen items of one part in print order (ord, then stored order).
std::vector<LayoutRow> chosenItems(const std::vector<LayoutRow>& rows, const QString& setname);

// Font styles as stored: the tokens fsbold, fsitalic, fsunderline, fsstrikeout concatenated.
struct FontStyle {
  bool bold = false, italic = false, underline = false, strikeout = false;
  static FontStyle parse(const QString& stored);  // case-sensitive substring test
  QString tokens() const;
};

// What a caller gives for one item of its layout before a print: the values it fills in (totals,
// the footer's operator, a table column's data column), added or rewritten by LayoutUpdater.
struct ProvidedItem {
  QString cfname;
  QString content;
  QString ptype;               // the kind the caller owns; empty keeps the stored one
  QString efname;              // table columns: the data column (AB1, AB2, ...)
  QString idstring;            // empty: the caption
  qint64 ord = 0;
  double width = 50;
  double height = 0;
};

// Brings one part of a layout up to date the way callers do before a print: an item whose caption
// exists (case ignored) has its content (and the kind, column and identity the caller gives)
// replaced; a missing one is added chosen. Rows are never deleted.
class LayoutUpdater {
 public:
  LayoutUpdater(db::Connection& printset, QString layoutName) : c_(printset), name_(std::move(layoutName)) {}
  void provide(const QString& setname, const ProvidedItem& item);
  bool has(const QString& setname, const QString& cfname) { return rowidOf(setname, cfname).has_value(); }
  // Adds the item only when the part lacks it; an existing row is left as it is.
  void provideIfMissing(const QString& setname, const ProvidedItem& item);
  // Items of the caller's kind that no longer apply are switched off, not deleted.
  void retire(const QString& setname, const QString& cfname);
  // The common page footer of list prints: 操作员, 打印日期 and 页号, each only when missing.
  void ensureListFooter(const QString& userName);
  // The same footer where 操作员 names whoever prints: its content and kind are set at every print.
  void provideListFooter(const QString& userName);
  // A table column: the row of that caption gets the data column and identity, keeping its switch,
  // width and content; a missing one is added chosen at ord, with the width given (none: empty).
  void provideColumn(const QString& cfname, const QString& efname, qint64 ord, std::optional<double> width);
  // An existing column's row takes the ord given (none: keeps its own) and is switched on when switchOn.
  void placeColumn(const QString& cfname, std::optional<qint64> ord, bool switchOn);
  // The rows of a part whose caption is none of those kept: switched off, or deleted when remove.
  // onlyKind: only the rows of that kind (ptype).
  void retireOthers(const QString& setname, const QStringList& kept, bool remove, const QString& onlyKind = {});
  // Every item of a part keeps its place with an empty content.
  void emptyContents(const QString& setname);

 private:
  std::optional<qint64> rowidOf(const QString& setname, const QString& cfname);
  db::Connection& c_;
  QString name_;
};

}  // namespace printing
