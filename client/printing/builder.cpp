/*
 * Reads a layout's stored rows into print settings, writes settings and chosen items back, and
 * composes the bands of a report. BuildReport saves first and then reads the layout again, so the
 * bands follow what the database holds; only the title texts and their fonts come straight from
 * the settings. ReportBands then fills the page, title, table, summary and footer in a fixed
 * order, because later steps use the table's place and width worked out by earlier ones. Within
 * the title, summary and footer a Flow places the items from left to right and wraps them, and the
 * three flows share one row height.
 */
#include "builder.h"

#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <cmath>

namespace printing {

namespace {

// Except for the two font names at the end, these are setname keys of stored rows. Reading and
// storing both go by them, so a changed text no longer finds the rows already saved.
const QString kTitle = QStringLiteral("大标题");
const QString kSubtitle = QStringLiteral("小标题");
const QString kLogo = QStringLiteral("公司标志");
const QString kPaper = QStringLiteral("打印纸");
const QString kMargins = QStringLiteral("页边距");
const QString kFixedRows = QStringLiteral("固定打印行数");
const QString kTableFont = QStringLiteral("表格字体");
const QString kFooterFont = QStringLiteral("表尾字体");
const QString kOtherFont = QStringLiteral("其它内容字体");
const QString kSong = QStringLiteral("宋体");
const QString kLishu = QStringLiteral("隶书");

// The spacing rows: setname, the column that holds the value, the member.
struct Spacing {
  const char* setname;
  const char* column;
  // The member pointer lets fromLayout and saveSettings run over the same table, so a spacing is
  // read from the column it was written to.
  int PrintSettings::*member;
};
// In the order the builder stores them.
const Spacing kSpacings[] = {
    {"大标题上间距", "tp", &PrintSettings::titleTop},     {"大标题左间距", "lft", &PrintSettings::titleLeft},
    {"表格上间距", "tp", &PrintSettings::tableTop},       {"表头行高", "height", &PrintSettings::headerRowHeight},
    {"小标题上间距", "tp", &PrintSettings::subtitleTop},  {"小标题左间距", "lft", &PrintSettings::subtitleLeft},
    {"表格左间距", "lft", &PrintSettings::tableLeft},     {"表格行高", "height", &PrintSettings::rowHeight},
};

// Halves round away from zero: 2.5 becomes 3. Settings hold whole millimetres, so a logo stored at
// 12.4 is read as 12 and written back as 12 by the next save.
int whole(double v) { return int(std::lround(v)); }

}  // namespace

// Fills gaps in the row: no font name gives 宋体, and a size of zero or less gives emptySize. The
// style flags are not read here; fromLayout adds them for the two titles only.
FontSpec storedFont(const LayoutRow& r, double emptySize) {
  FontSpec f;
  f.name = r.fontname.isEmpty() ? kSong : r.fontname;
  f.size = r.fontsize > 0 ? r.fontsize : emptySize;
  return f;
}

// Answers the long side first, then the short one, in millimetres. Names must match exactly; any
// other name, the custom and printer papers included, gives nullopt, and the caller falls back on
// the sizes in the row.
std::optional<std::pair<double, double>> standardPaper(const QString& name) {
  static const std::map<QString, std::pair<double, double>> sizes = {
      {QStringLiteral("A3"), {420, 297}}, {QStringLiteral("A4"), {297, 210}}, {QStringLiteral("A4Small"), {297, 210}},
      {QStringLiteral("A5"), {210, 148}}, {QStringLiteral("B4"), {354, 250}}, {QStringLiteral("B5"), {257, 182}}};
  auto it = sizes.find(name);
  if (it == sizes.end()) return std::nullopt;
  return it->second;
}

const QString& optionName(Option o) {
  // The option's value is the index, so this order has to follow the Option enum. The names are
  // also the setname keys of the option rows: moving one would make a stored switch act on another
  // option.
  static const QString names[OptionCount] = {
      QStringLiteral("不打印项目名称"), QStringLiteral("不打印表格线"),   QStringLiteral("不打印表头"),
      QStringLiteral("不打印表尾分隔线"), QStringLiteral("打印上部分隔线"), QStringLiteral("打印下部分隔线"),
      kFixedRows,                         QStringLiteral("用表格形式打印")};
  return names[o];
}

// Starts from defaultFont for all five fonts and lets each row overwrite its own part. Rows may
// come in any order; of two rows with the same setname the later one wins.
PrintSettings PrintSettings::fromLayout(const std::vector<LayoutRow>& rows, const FontSpec& defaultFont) {
  PrintSettings s;
  s.titleFont = s.subtitleFont = s.tableFont = s.footerFont = s.otherFont = defaultFont;
  for (const LayoutRow& r : rows) {
    const QString& set = r.setname;
    if (set == kTitle || set == kSubtitle) {
      // 20 and 16 stand in for a missing size in an existing row. A title row that does not exist
      // yet gets 46 or 42 when it is stored.
      FontSpec f = storedFont(r, set == kTitle ? 20 : 16);
      const FontStyle style = FontStyle::parse(r.fontstyle);
      f.bold = style.bold;
      f.italic = style.italic;
      f.underline = style.underline;
      f.strikeout = style.strikeout;
      (set == kTitle ? s.title : s.subtitle) = r.cfname;
      (set == kTitle ? s.titleFont : s.subtitleFont) = f;
    } else if (set == kLogo) {
      s.logoFile = r.content;
      s.logoLeft = whole(r.lft);
      s.logoTop = whole(r.tp);
      s.logoWidth = whole(r.width);
      s.logoHeight = whole(r.height);
    } else if (set == kPaper) {
      // An unknown paper name becomes empty, and then neither branch below touches the length and
      // width.
      s.paperName = kPaperNames.contains(r.pagesize) ? r.pagesize : QString();
      if (const auto std = standardPaper(s.paperName)) {
        s.paperLength = whole(std->first);
        s.paperWidth = whole(std->second);
      } else if (!s.paperName.isEmpty()) {
        // For a non-standard paper the row's height column holds the length and its width column
        // the width. A standard name ignores both columns.
        s.paperLength = whole(r.height);
        s.paperWidth = whole(r.width);
      }
      if (r.way == kPortrait || r.way == kLandscape) s.way = r.way;
    } else if (set == kMargins) {
      // The margins borrow the geometry columns: lft and tp are the left and top margins, width is
      // the right one and height the bottom one.
      s.marginLeft = whole(r.lft);
      s.marginTop = whole(r.tp);
      s.marginRight = whole(r.width);
      s.marginBottom = whole(r.height);
    } else if (set == kTableFont || set == kFooterFont || set == kOtherFont) {
      (set == kTableFont ? s.tableFont : set == kFooterFont ? s.footerFont : s.otherFont) = storedFont(r, 9);
    } else {
      for (int o = 0; o < OptionCount; ++o)
        if (set == optionName(Option(o))) s.options[o] = r.optionOn();
      // Read whether or not the option is switched on; the same row has just set the switch in the
      // loop above.
      if (set == kFixedRows) s.rowsPerPage = whole(r.height);
      for (const Spacing& sp : kSpacings)
        if (set == QString::fromUtf8(sp.setname)) {
          const QByteArray col(sp.column);
          // A column other than tp or lft is taken as height, so a new kind of column in kSpacings
          // needs a case here too.
          s.*sp.member = whole(col == "tp" ? r.tp : col == "lft" ? r.lft : r.height);
        }
    }
  }
  return s;
}

ChosenItems chosenFromLayout(const std::vector<LayoutRow>& rows) {
  ChosenItems chosen;
  // Creates a list for each of the four parts, so that a part without chosen items is present and
  // empty.
  for (const QString& part : {kTable, kTop, kBottom, kTail}) chosen[part];
  for (const LayoutRow& r : rows) {
    if (!isItemPart(r.setname) || !r.chosen()) continue;
    auto& list = chosen[r.setname];
    // The order is numbered afresh within each part, in the order of the rows: chosen items stored
    // as 3, 7 and 9 come out as 1, 2 and 3.
    list.push_back({qint64(list.size() + 1), r.lft, r.tp, r.width, r.height, r.cfname, r.idstring});
  }
  return chosen;
}

// ---------------------------------------------------------------------------------------------
// Storing the settings.

namespace {

// A title row's text and font name and size; a missing row is appended with 隶书 of newSize points,
// which the window's font becomes. A title row without a switch is chosen, so that the spreadsheet
// export, which writes chosen rows only, writes it; a stored "false" stays.
qint64 storeTitleText(LayoutWriter& w, const QString& setname, const QString& text, FontSpec& font, int newSize) {
  // Answers the row's id either way. Only the append branch below changes the caller's font; an
  // existing row takes the font as it is.
  if (auto id = w.find(setname)) {
    w.set(*id, "cfname", text);
    w.set(*id, "fontname", font.name);
    w.set(*id, "fontsize", whole(font.size));
    w.chooseIfUnset(*id);
    return *id;
  }
  const qint64 row = w.append(setname);
  w.set(row, "cfname", text);
  w.set(row, "fontname", kLishu);
  w.set(row, "fontsize", newSize);
  w.set(row, "ifp", kTrue);
  font = FontSpec{kLishu, double(newSize)};
  return row;
}

}  // namespace

void storeTitle(LayoutWriter& w, const QString& setname, const QString& text, FontSpec& font, int newSize) {
  // Has to be asked before storeTitleText, which appends a missing row and would make the answer
  // always true. A row just created gets no fontstyle, as its font has been replaced by 隶书 without
  // the caller's style.
  const bool existed = w.find(setname).has_value();
  const qint64 id = storeTitleText(w, setname, text, font, newSize);
  if (existed) w.set(id, "fontstyle", FontStyle{font.bold, font.italic, font.underline, font.strikeout}.tokens());
}

namespace {

// The part must match exactly, the idstring in any letter case. The first match wins, and the
// pointer leads into chosen, so it holds only while that stays unchanged.
const ChosenItem* findChosen(const ChosenItems& chosen, const QString& part, const QString& idstring) {
  auto it = chosen.find(part);
  if (it == chosen.end()) return nullptr;
  for (const ChosenItem& c : it->second)
    if (c.idstring.compare(idstring, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

// Every item with an identity: chosen when the window's working table has it (with its order and
// geometry), else switched off. widthFloor: a width below 1 is stored as 25 (the builder's save).
void storeChosen(db::Connection& printset, LayoutWriter& w, const QString& layoutName, const ChosenItems& chosen, bool widthFloor) {
  // The loop goes over stored rows, so a chosen item without a row of its own is not added to the
  // layout. Rows without an idstring cannot be matched and keep their switch.
  for (const db::Row& r : printset.query(
           "SELECT rowid AS rid, setname, idstring FROM printset WHERE pname = ? COLLATE NOCASE AND idstring <> ''", {layoutName})) {
    const QString part = r.text("setname");
    if (!isItemPart(part)) continue;
    const qint64 rid = r.integer("rid");
    if (const ChosenItem* c = findChosen(chosen, part, r.text("idstring"))) {
      w.set(rid, "ifp", kTrue);
      w.set(rid, "ord", c->ord);
      // With the floor a width of 0.5 is stored as 25; without it, as in the export's save, it
      // stays 0.5.
      w.set(rid, "width", widthFloor && c->width < 1 ? 25.0 : c->width);
      w.set(rid, "lft", c->lft);
      w.set(rid, "tp", c->tp);
      w.set(rid, "height", c->height);
    } else {
      // Only the switch changes: the row keeps its order, position and size.
      w.set(rid, "ifp", kFalse);
    }
  }
}

}  // namespace

// Writes everything in one transaction, so the layout changes as a whole or not at all. Options
// that are off, spacings below 1 and the standard font are stored as no row, and the readers take
// a missing row as the default. Takes s by reference because a title row created here also
// replaces that title's font in s.
bool saveSettings(db::Connection& printset, const QString& layoutName, PrintSettings& s, const ChosenItems& chosen) {
  try {
    db::Transaction t(printset);
    LayoutWriter w(printset, layoutName);
    storeTitle(w, kTitle, s.title, s.titleFont, 46);
    storeTitle(w, kSubtitle, s.subtitle, s.subtitleFont, 42);

    const qint64 logo = w.upsert(kLogo);
    w.set(logo, "content", s.logoFile);
    w.set(logo, "lft", s.logoLeft);
    w.set(logo, "tp", s.logoTop);
    w.set(logo, "width", s.logoWidth);
    w.set(logo, "height", s.logoHeight);

    storePaperAndMargins(w, s);

    for (int o = 0; o < OptionCount; ++o) {
      if (s.options[o]) {
        const qint64 row = w.upsert(optionName(Option(o)));
        // An option's switch is kept in efname, unlike an item's, which is in ifp. The fixed row
        // count shares its option's row, in height, and so goes when the option is switched off.
        w.set(row, "efname", kTrue);
        if (o == FixedRows) w.set(row, "height", s.rowsPerPage);
      } else {
        w.remove(optionName(Option(o)));
      }
    }

    for (const Spacing& sp : kSpacings) {
      const int v = s.*sp.member;
      // Removing the row reads back as 0, since ReportBands::spacing answers 0 when it finds none.
      if (v < 1) w.remove(QString::fromUtf8(sp.setname));
      else w.set(w.upsert(QString::fromUtf8(sp.setname)), QString::fromLatin1(sp.column), v);
    }

    for (const auto& [setname, font] : {std::pair{kTableFont, s.tableFont}, std::pair{kFooterFont, s.footerFont},
                                        std::pair{kOtherFont, s.otherFont}}) {
      // The size is compared after rounding, so 宋体 at 9.4 points also counts as 9 and loses its
      // row. Name and size are all that is stored for these three fonts.
      if (font.name == kSong && whole(font.size) == 9) {
        w.remove(setname);
      } else {
        const qint64 row = w.upsert(setname);
        w.set(row, "fontname", font.name);
        w.set(row, "fontsize", whole(font.size));
      }
    }

    storeChosen(printset, w, layoutName, chosen, true);
    t.commit();
    return true;
  } catch (const db::Error&) {
    return false;  // the transaction rolled back
  }
}

// The smaller save for the export: the two titles and the chosen items, in one transaction. Paper,
// margins, options, spacings and the title's stored style stay as they are, and widths are written
// without the floor. As in saveSettings, a title row created here changes the caller's font.
bool saveExportChoices(db::Connection& printset, const QString& layoutName, const QString& title, FontSpec& titleFont,
                       const QString& subtitle, FontSpec& subtitleFont, const ChosenItems& chosen) {
  try {
    db::Transaction t(printset);
    LayoutWriter w(printset, layoutName);
    storeTitleText(w, kTitle, title, titleFont, 46);
    storeTitleText(w, kSubtitle, subtitle, subtitleFont, 42);
    storeChosen(printset, w, layoutName, chosen, false);
    t.commit();
    return true;
  } catch (const db::Error&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The item flow of the title, summary and page footer areas.

namespace {

// Lays one area's items into its band. The caller sets x and y to the start before run, and reads
// them, with printed and lastBox, afterwards to work out the band's height. X0 and W are the
// table's left edge and width, while bandWidth decides when a line is full. In a form, boxes
// overlap by a few tenths of a millimetre so that neighbouring borders fall together.
class Flow {
 public:
  Flow(Band& band, const QString& part, double x0, double w, double bandWidth, const BuildInput& in, bool form,
       bool namesOff, double& rowHeight)
      : band_(band), part_(part), X0(x0), W(w), bandWidth_(bandWidth), in_(in), form_(form), namesOff_(namesOff),
        rowHeight_(rowHeight) {}

  // The text position of the next item; in a form the box starts 2.2 above y.
  double x = 0, y = 0;
  bool printed = false;
  // The last form box drawn in this area, by its place in the band.
  std::optional<size_t> lastBox;

  void run(const std::vector<LayoutRow>& items) {
    for (const LayoutRow& item : items) place(item);
  }

 private:
  bool top() const { return part_ == kTop; }
  bool bottom() const { return part_ == kBottom; }
  bool tail() const { return part_ == kTail; }
  bool body() const { return top() || bottom(); }

  // Answers the label's index in the band. Its width is measured from the text, and callers use it
  // to advance x.
  size_t label(const QString& text, double lx, double ly, std::optional<double> height = std::nullopt) {
    Element e;
    e.kind = ElementKind::Label;
    e.x = lx;
    e.y = ly;
    e.text = text;
    e.font = band_.font;
    e.w = textWidth(e.font, text);
    e.h = height ? *height : textHeight(e.font);
    band_.add(e);
    return band_.items.size() - 1;
  }
  size_t memo(const QString& text, double mx, double my, double w, double h) {
    Element e;
    e.kind = ElementKind::Memo;
    e.x = mx;
    e.y = my;
    e.w = w;
    e.text = text;
    e.font = band_.font;
    const int lines = text.isEmpty() ? 1 : int(text.split(QLatin1Char('\n')).size());
    // Callers pass the item's height less 3, so an item without a height arrives here as -3 and
    // gets the height of its lines instead.
    e.h = h > 0 ? h : lines * textHeight(e.font);
    band_.add(e);
    return band_.items.size() - 1;
  }
  size_t shape(ElementKind k, double sx, double sy, double w, double h) {
    Element e;
    e.kind = k;
    e.x = sx;
    e.y = sy;
    e.w = w;
    e.h = h;
    band_.add(e);
    return band_.items.size() - 1;
  }
  // Elements are addressed by index because adding more of them may move the earlier ones. The
  // indexes rely on band_.add appending one element at the end.
  Element& at(size_t i) { return band_.items[i]; }

  // A form box: created before the text it frames; the text then sits 2 mm inside.
  size_t formBox() {
    // Size 0 for now: the caller sets it once the text has been measured. The box goes into the
    // band before its text.
    const size_t b = shape(ElementKind::Rect, x, y - 2.2, 0, 0);
    lastBox = b;
    x += 2;
    return b;
  }
  void stretch(size_t b, double height) {
    // Each such box runs on to the table's right edge, not just to the item's width. The next box
    // on the line starts inside it and its left border divides the two, so the last one closes the
    // line whatever the widths add up to. The height is remembered for the next wrap.
    at(b).w = X0 + W - at(b).x;
    at(b).h = height;
    rowHeight_ = height;
  }

  void wrap(double width, bool formStep, bool lowerStep) {
    // An item that ends exactly at the band's edge still fits. Example: in a band of 190 an item
    // of 50 at x = 150 would end at 200 and moves to the next line. In a form with rows 7 high, y
    // grows by 6.6, or 6.7 with lowerStep; otherwise by 5.4.
    if (bandWidth_ < x + width) {
      x = X0;
      y += (formStep && form_) ? rowHeight_ - (lowerStep ? 0.3 : 0.4) : 5.4;
    }
  }
  void fix(const LayoutRow& item) {
    // Zero means the item is not placed, so the flow decides. A stored position is applied after
    // the wrap and therefore wins over it, and the items that follow continue from there.
    if (item.lft != 0) x = item.lft;
    if (item.tp != 0) y = item.tp;
  }

  // Any kind not listed for its part prints nothing there.
  void place(const LayoutRow& item) {
    // Set before the kind is looked at, so printed says that the area had items, not that
    // something was drawn. The band heights in ReportBands depend on it.
    printed = true;
    const QString& k = item.ptype;
    if (k == kind::NameValue && body()) boxedNameValue(item);
    else if (k == kind::NameValue && tail()) footerNameValue(item);
    else if (k == kind::NameMemo && top()) nameMemo(item);
    else if (k == kind::NameValueLine && body()) nameValueLine(item);
    else if (k == kind::Name && body()) boxedName(item);
    else if (k == kind::Name && tail()) footerName(item);
    else if (k == kind::DataValue) dataValue(item);
    else if (k == kind::NameLine && body()) nameLine(item);
    else if (k == kind::NameFrame && body()) nameFrame(item);
    else if (k == kind::NameLines && bottom()) lensLines(item);
    else if ((k == kind::PrintDate || k == kind::PageNumber) && tail()) dateOrPageNumber(item);
  }

  // 名+值 in the title or summary: in a form, the name and the value each in a box.
  void boxedNameValue(const LayoutRow& item) {
    const double width = item.width;
    const bool names = !namesOff_;
    wrap(width, true, bottom());
    fix(item);
    std::optional<size_t> nameBox;
    double nw = 0;
    if (names) {
      if (form_) nameBox = formBox();
      const size_t n = label(form_ ? item.cfname : item.cfname + QStringLiteral("："), x, y);
      nw = at(n).w;
      x += nw;
      if (form_) {
        // The 3.6 is 2 before the name and 1.6 behind it. With a name 12 wide starting at 10, the
        // box ends at 25.6 and the value box starts at 10 + 2 + 12 + 1.3 = 25.3, so the borders
        // overlap by 0.3.
        at(*nameBox).w = nw + 3.6;
        at(*nameBox).h = at(n).h + 3.6;
        x += 1.3;
      }
    }
    std::optional<size_t> valueBox;
    if (form_) {
      valueBox = shape(ElementKind::Rect, x, y - 2.2, 0, 0);
      lastBox = valueBox;
    }
    const size_t v = label(item.content, x + 2, y);
    if (form_) {
      stretch(*valueBox, at(v).h + 3.6);
      x -= 0.1;
    }
    // The name's width is taken off again, so the item's width covers name and value together.
    // Outside a form the step is exactly width; in a form with names, the box offsets add 3.2.
    x = x - nw + width;
  }

  // 名+值 in the page footer.
  void footerNameValue(const LayoutRow& item) {
    const double width = item.width;
    const bool names = !namesOff_;
    wrap(width, false, false);
    fix(item);
    double nw = 0;
    if (names) {
      nw = at(label(item.cfname + QStringLiteral("："), x, y, 3.4)).w;
      x += nw;
    }
    label(item.content, x, y, 3.4);
    // Adding and removing nw leaves a step of exactly width, however long the name is.
    x = x - nw + width;
  }

  // 名+多行 in the title: the memo lines beside their name.
  void nameMemo(const LayoutRow& item) {
    const double width = item.width;
    const bool names = !namesOff_;
    wrap(width, true, false);
    fix(item);
    if (names) {
      std::optional<size_t> nameBox;
      if (form_) nameBox = formBox();
      const size_t n = label(form_ ? item.cfname : item.cfname + QStringLiteral("："), x, y);
      const double nw = at(n).w;
      x += nw;
      if (form_) {
        at(*nameBox).w = nw + 3.6;
        at(*nameBox).h = item.height;
        x += 1.3;
      }
    }
    std::optional<size_t> valueBox;
    if (form_) {
      valueBox = shape(ElementKind::Rect, x, y - 2.2, 0, 0);
      lastBox = valueBox;
    }
    // The text comes from the input's memo lines and not from the item's content; without any, an
    // empty memo is placed and a form still frames it.
    memo(in_.memoLines ? in_.memoLines->join(QLatin1Char('\n')) : QString(), x + 2, y, width, item.height - 3);
    if (form_) stretch(*valueBox, item.height);
    // The memo ends its line: the next item starts at the left edge below it, 0.4 higher than the
    // full height so that the borders meet.
    x = X0;
    y += item.height - 0.4;
  }

  // 名+值+线: the value on a rule.
  void nameValueLine(const LayoutRow& item) {
    const double width = item.width;
    wrap(width, false, false);
    fix(item);
    // The name is printed even when item names are switched off. The rule covers what the name
    // leaves: for a width of 40 and a name of 15 it is 25 long.
    const double nw = at(label(item.cfname + QStringLiteral("："), x, y, 3.4)).w;
    label(item.content, x + nw, y, 3.4);
    rule(x + nw, y, width - nw);
    x += width;
  }

  // 名 in the title or summary, boxed in a form.
  void boxedName(const LayoutRow& item) {
    const double width = item.width;
    wrap(width, true, false);
    fix(item);
    // formBox moves x by 2, so the step at the end is counted from the saved start.
    const double start = x;
    std::optional<size_t> box;
    if (form_) box = formBox();
    const size_t l = label(item.cfname, x, y, 3.4);
    // Without a height of its own the box is 3.4 + 3.6 = 7 high.
    if (form_) stretch(*box, item.height != 0 ? item.height : at(l).h + 3.6);
    x = start + width - 0.3;
  }

  // 名 in the page footer.
  void footerName(const LayoutRow& item) {
    const double width = item.width;
    wrap(width, false, false);
    fix(item);
    label(item.cfname, x, y, 3.4);
    x += width;
  }

  // 数据值, boxed in a form in the title or summary.
  void dataValue(const LayoutRow& item) {
    const double width = item.width;
    wrap(width, true, false);
    fix(item);
    const double start = x;
    std::optional<size_t> box;
    if (form_ && body()) box = formBox();
    // Line ends become a single \n because memo counts lines by it. The text is 3 narrower than
    // the item, and without an item height the box takes the memo's measured height plus 3.6.
    const size_t m = memo(QString(item.content).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), x, y,
                          width - 3, item.height - 3);
    if (box) stretch(*box, item.height != 0 ? item.height : at(m).h + 3.6);
    x = start + width - 0.3;
  }

  // 名+线: the name on a rule.
  void nameLine(const LayoutRow& item) {
    const double width = item.width;
    wrap(width, false, false);
    fix(item);
    label(item.cfname, x, y, 3.4);
    rule(x, y, width);
    x += width;
  }

  // 名+框: the name centred in its frame.
  void nameFrame(const LayoutRow& item) {
    const double width = item.width;
    wrap(width, false, false);
    fix(item);
    shape(ElementKind::Rect, x, y, width, item.height);
    // Sets the step for the next wrap but not lastBox, so buildTitle does not count a frame as the
    // area's last box.
    rowHeight_ = item.height;
    const size_t l = label(item.cfname, x, y);
    at(l).x = x + (width - at(l).w) / 2;
    // Centred with the measured text height, so h may be cut to 3.4 only afterwards.
    at(l).y = y + (item.height - at(l).h) / 2;
    at(l).h = 3.4;
    x += width - 0.3;
  }

  // The print date or the page number in the page footer.
  void dateOrPageNumber(const LayoutRow& item) {
    const double width = item.width;
    const bool names = !namesOff_;
    const QString& k = item.ptype;
    wrap(width, false, false);
    fix(item);
    double nw = 0;
    if (names) {
      nw = at(label(k == kind::PrintDate ? QStringLiteral("打印日期：") : QStringLiteral("页号："), x, y, 3.4)).w;
      x += nw;
    }
    if (k == kind::PrintDate) {
      label(in_.workDate, x, y, 3.4);
    } else {
      Element e;
      e.kind = ElementKind::PageNumber;
      e.x = x;
      e.y = y;
      e.h = 3.4;
      // The number is not known yet, so room for three digits is kept.
      e.w = textWidth(band_.font, QStringLiteral("999"));
      e.font = band_.font;
      band_.add(e);
    }
    x = x - nw + width;
  }

  // The rule of 名+值+线 and 名+线 lies just under the item's text.
  void rule(double rx, double ry, double width) { shape(ElementKind::HLine, rx, ry + 3.4, width, 1); }

  void lensLines(const LayoutRow& item) {
    // Leaves x and y alone when there is nothing to list, so the next item takes this place.
    if (!in_.lensLines || in_.lensLines->rows.empty()) return;
    wrap(item.width, true, true);
    fix(item);
    std::optional<size_t> box;
    if (form_) box = formBox();
    const double restart = X0 + (form_ ? 2 : 0);
    QString previous;
    for (const QStringList& row : in_.lensLines->rows) {
      const QString goods = in_.lensLines->cell(row, QStringLiteral("goodsname"));
      const QString gd = in_.lensLines->cell(row, QStringLiteral("gd"));
      // The goods name is printed only where it changes, so rows of the same goods have to follow
      // one another; otherwise the name appears again.
      if (goods != previous) {
        previous = goods;
        size_t l = label(goods + QStringLiteral("："), x, y);
        x += at(l).w;
        // The label is placed first and moved if it runs past the table's right edge, since its
        // width is known only then. x is counted again from the new line's start, which in a form
        // is 2 inside the box.
        if (x > X0 + W) {
          x = restart;
          y += 5.4;
          at(l).x = x;
          at(l).y = y;
          x += at(l).w;
        }
      }
      size_t l = label(gd, x, y);
      x += at(l).w + 3;
      if (x > X0 + W) {
        x = restart;
        y += 5.4;
        at(l).x = x;
        at(l).y = y;
        x += at(l).w + 3;
      }
    }
    if (box) stretch(*box, y + 5.4 - at(*box).y);
    x += item.width;
  }

  Band& band_;
  QString part_;
  double X0, W, bandWidth_;
  const BuildInput& in_;
  bool form_, namesOff_;
  // Refers to the owner's variable, so the last row height of one area carries over into the next.
  // The band and the input are held by reference as well and must outlive the flow.
  double& rowHeight_;
};

// The bands of one report built from a layout's rows, in the order BuildReport fills them: the page,
// the table's place, the title area with the top items, the table, the bottom items and the footer.
class ReportBands {
 public:
  ReportBands(const std::vector<LayoutRow>& rows, const BuildInput& in, Report& report)
      : rows_(rows), in_(in), report_(report), columns_(chosenItems(rows, kTable)) {
    // The plain sum of the column widths; the frames overlap, and buildTable gives the difference
    // to the last one.
    for (const LayoutRow& c : columns_) width_ += c.width;
  }

  // Paper, orientation and margins; false after telling the user the margins do not fit.
  bool readPage() {
    PageSetup& page = report_.page;
    if (const LayoutRow* paper = findSetting(rows_, QStringLiteral("打印纸"))) {
      // A4 upright, used for an unknown paper name and for each side that a custom or printer
      // paper leaves at zero or less.
      double length = 297, width = 210;
      page.paperName = paper->pagesize;
      if (const auto std = standardPaper(paper->pagesize)) {
        length = std->first;
        width = std->second;
      } else if (paper->pagesize == kCustomPaper || paper->pagesize == kPrinterPaper) {
        if (paper->height > 0) length = paper->height;
        if (paper->width > 0) width = paper->width;
      }
      page.printerPaper = paper->pagesize == kPrinterPaper;
      // A printer's own paper is not turned, whatever the row says.
      page.landscape = paper->way == kLandscape && !page.printerPaper;
      // Length is the long side of a standard paper, so A4 in landscape becomes 297 wide and 210
      // long.
      page.width = page.landscape ? length : width;
      page.length = page.landscape ? width : length;
    }
    if (const LayoutRow* m = findSetting(rows_, QStringLiteral("页边距"))) {
      page.left = m->lft;
      page.top = m->tp;
      page.right = m->width;
      page.bottom = m->height;
    }
    if (page.marginsFit()) return true;
    ui::information(QStringLiteral("页边距设置不正确，请重新设置。"));
    return false;
  }

  // False after telling the user the table is wider than the paper (a printer's own paper takes any).
  bool tableFitsPaper() const {
    // Needs the page from readPage, so it has to run after it.
    const PageSetup& page = report_.page;
    if (page.printableWidth() >= width_ || page.printerPaper) return true;
    ui::notice(QStringLiteral("表格的宽度已经超过打印纸的可打印宽度，请调整后再打印。【表格宽度：") + db::formatNumber(width_) +
               QStringLiteral("毫米】") + QStringLiteral("【打印纸可打印宽度：") +
               QString::number(qint64(std::trunc(page.printableWidth()))) + QStringLiteral("毫米】"));
    return false;
  }

  // The bands' fonts, the table centred on the paper (a printer's own paper is as wide as the table)
  // and the style options.
  void placeTable() {
    PageSetup& page = report_.page;
    report_.title.font = report_.summary.font = font(kOtherFont);
    report_.header.font = report_.detail.font = font(kTableFont);
    report_.footer.font = font(kFooterFont);
    if (width_ != 0) {
      // Example with 190 printable: a table of 100 starts at 45. Without columns the area becomes
      // 180 wide and starts at 5, so the items still have edges to flow between.
      x0_ = (page.printableWidth() - width_) / 2;
    } else {
      width_ = page.printableWidth() - 10;
      x0_ = 5;
    }
    if (page.printerPaper) {
      x0_ = 5;
      page.width = 2 * page.left + width_ + 10;
    }
    // Read only now because the branch above may have changed the page's width.
    bandWidth_ = page.printableWidth();
    form_ = option(FormStyle);
    namesOff_ = option(NoItemNames);
    frames_ = !option(NoGridLines);
    headings_ = !option(NoHeadings);
  }

  // The titles and the logo, then the top items; the table starts below them or at its own top spacing.
  void buildTitle(const PrintSettings& s) {
    Band& title = report_.title;
    double y = titleLines(s);
    Flow top(title, kTop, x0_, width_, bandWidth_, in_, form_, namesOff_, rowHeight_);
    top.x = x0_;
    top.y = y;
    top.run(chosenItems(rows_, kTop));
    y = top.y;
    if (top.printed) {
      // x away from the start means the last line is still open and its height has yet to be
      // added. y is a text position 2.2 below the box's top, so a box 7 high adds 4.7 and the
      // table begins 0.1 inside its lower border. A line already closed, as after a memo, only
      // needs the text offset taken back.
      if (top.x != x0_) y += form_ ? (top.lastBox ? title.items[*top.lastBox].h : 0) - 2.3 : 5;
      else if (form_) y -= 2.3;
    }
    topLastBox_ = top.lastBox;
    const double tableTop = spacing("表格上间距", &LayoutRow::tp);
    // The stored spacing wins unless it is 8 or more short of the content. With content down to
    // 40, a spacing of 32 gives 40, 33 gives 33 and 50 gives 50. With nothing in the area y is 3,
    // and without a spacing the height is 0.
    title.height = tableTop <= y - 8 ? y : tableTop;
  }

  // One framed heading and one framed data field per chosen column; the last frames reach the table's edge.
  void buildTable() {
    Band& header = report_.header;
    Band& detail = report_.detail;
    header.height = 6.6;
    detail.height = 6.6;
    // A height below 1, or no row at all, keeps the 6.6.
    if (const double h = spacing("表头行高", &LayoutRow::height); h >= 1) header.height = h;
    if (const double h = spacing("表格行高", &LayoutRow::height); h >= 1) detail.height = h;
    const double tableLeft = spacing("表格左间距", &LayoutRow::lft);
    ruleLeft_ = tableLeft >= 1 ? tableLeft : x0_;
    double x = ruleLeft_;
    std::optional<size_t> lastHeadFrame, lastCellFrame;
    for (const LayoutRow& c : columns_) {
      if (headings_) lastHeadFrame = addHeading(c, x);
      if (frames_) {
        // 0.3 higher than the band, so its lower border falls on the next row's upper one.
        detail.add({ElementKind::Rect, x, 0, c.width, detail.height + 0.3});
        lastCellFrame = detail.items.size() - 1;
      }
      Element f;
      f.kind = ElementKind::DataField;
      f.column = c.efname;
      f.font = detail.font;
      f.x = x + 1.8;
      f.y = (detail.height + 0.3 - textHeight(f.font)) / 2;
      f.w = c.width - 3;
      f.h = 3.4;
      // The smallest size the field may shrink to, as a share of its font's size, or of 9 when
      // that is not set.
      f.fitFloor = kSmallestFit * (f.font.size > 0 ? f.font.size : 9);
      detail.add(f);
      x += c.width - 0.3;
    }
    if (frames_ && !columns_.empty()) {
      Element& cell = detail.items[*lastCellFrame];
      // Each column starts 0.3 early, so the frames fall short of the summed width. Three columns
      // of 30 from x0_ start at 0, 29.7 and 59.4, and the last frame becomes 30.6 wide to end at
      // 90. Both indexes are set here, since there is at least one column and frames are on.
      cell.w = x0_ + width_ - cell.x;
      if (headings_) {
        Element& head = header.items[*lastHeadFrame];
        head.w = x0_ + width_ - head.x;
      }
    }
    if (!columns_.empty()) {
      // Moves the table up a little to join the boxes of the top items.
      if (form_) report_.title.height -= 0.2;
    } else {
      // Without columns the table takes no room, and the bottom items follow the title area
      // directly.
      header.height = 0;
      detail.height = 0;
      if (form_ && topLastBox_) report_.title.items[*topLastBox_].h -= 0.1;
    }
  }

  // The rules above and below the table, then the bottom items.
  void buildSummary() {
    if (option(TopRule)) report_.header.add({ElementKind::HLine, ruleLeft_, -10, width_, 20});
    // A framed table gets this rule even when the option for it is off.
    if (!columns_.empty() && (frames_ || option(BottomRule)))
      report_.summary.add({ElementKind::HLine, ruleLeft_, -10, width_, 20});
    Flow bottom(report_.summary, kBottom, x0_, width_, bandWidth_, in_, form_, namesOff_, rowHeight_);
    bottom.x = x0_;
    bottom.y = 1.6;
    bottom.run(chosenItems(rows_, kBottom));
    // y is where the last line starts, so 5 more covers its text.
    report_.summary.height = bottom.printed ? bottom.y + 5 : 1;
    if (report_.header.height == 0 && report_.detail.height == 0 && !bottom.printed) report_.title.height += 3;
  }

  // The page footer's items under their rule.
  void buildFooter() {
    const std::vector<LayoutRow> tailItems = chosenItems(rows_, kTail);
    // The rule lies above the first line of items, which starts at 5, and is left out when there
    // are no items.
    if (!tailItems.empty() && !option(NoFooterRule)) report_.footer.add({ElementKind::HLine, 0, 3, bandWidth_, 2});
    Flow tail(report_.footer, kTail, x0_, width_, bandWidth_, in_, form_, namesOff_, rowHeight_);
    tail.x = x0_;
    tail.y = 5;
    tail.run(tailItems);
    report_.footer.height = tail.printed ? tail.y + 7 : -1;
  }

 private:
  bool option(Option o) const {
    const LayoutRow* r = findSetting(rows_, optionName(o));
    // A missing row means off, which matches saveSettings removing the rows of options that are
    // off.
    return r && r->optionOn();
  }
  FontSpec font(const QString& setname) const {
    FontSpec f;
    if (const LayoutRow* r = findSetting(rows_, setname)) f = storedFont(*r, 9);
    return f;
  }
  double spacing(const char* setname, double LayoutRow::*column) const {
    const LayoutRow* r = findSetting(rows_, QString::fromUtf8(setname));
    // 0 for a missing row; the callers treat values below 1 as not set.
    return r ? r->*column : 0.0;
  }

  // The title and subtitle, centred unless placed, and the logo; answers where the top items start.
  double titleLines(const PrintSettings& s) {
    Band& title = report_.title;
    double y = 0;
    // Each label starts where the one before ended, unless its own top spacing is at least 1,
    // which counts from the top of the band. y is captured by reference and follows the label
    // placed last.
    auto titleLabel = [&](const QString& text, const FontSpec& f, double left, double top) {
      Element e;
      e.text = text;
      e.font = f;
      e.w = textWidth(f, text);
      e.h = textHeight(f);
      e.x = left >= 1 ? left : (bandWidth_ - e.w) / 2;
      e.y = top >= 1 ? top : y;
      title.add(e);
      y = e.y + e.h;
    };
    if (!s.title.isEmpty())
      titleLabel(s.title, s.titleFont, spacing("大标题左间距", &LayoutRow::lft), spacing("大标题上间距", &LayoutRow::tp));
    if (!s.subtitle.isEmpty())
      titleLabel(s.subtitle, s.subtitleFont, spacing("小标题左间距", &LayoutRow::lft), spacing("小标题上间距", &LayoutRow::tp));
    if (const LayoutRow* logo = findSetting(rows_, QStringLiteral("公司标志")); logo && !logo->content.isEmpty()) {
      Element e;
      e.kind = ElementKind::Image;
      e.text = logo->content;
      e.x = logo->lft;
      e.y = logo->tp;
      e.w = logo->width;
      e.h = logo->height;
      title.add(e);
      // The logo can only push the items further down. Example: titles ending at 18 and a logo
      // from 5 with height 20 give 25, and the items start at 28.
      if (e.y + e.h > y) y = e.y + e.h;
    }
    return y + 3;
  }

  // A column's heading, framed unless the frames are off; answers the frame's index.
  std::optional<size_t> addHeading(const LayoutRow& c, double x) {
    Band& header = report_.header;
    // Stays empty when frames are off; buildTable reads the index only when they are on.
    std::optional<size_t> frame;
    if (frames_) {
      header.add({ElementKind::Rect, x, 0, c.width, header.height + 0.3});
      frame = header.items.size() - 1;
    }
    Element l;
    l.text = c.cfname;
    l.font = header.font;
    l.w = textWidth(l.font, l.text);
    l.x = x + 1.8;
    l.y = (header.height + 0.3 - textHeight(l.font)) / 2;
    l.h = 3.4;
    header.add(l);
    return frame;
  }

  // Held by reference: the caller's rows, input and report must outlive this object, while the
  // chosen columns are a copy.
  const std::vector<LayoutRow>& rows_;
  const BuildInput& in_;
  Report& report_;
  const std::vector<LayoutRow> columns_;
  double width_ = 0, x0_ = 0, bandWidth_ = 0, ruleLeft_ = 0;
  bool form_ = false, namesOff_ = false, frames_ = true, headings_ = true;
  double rowHeight_ = 0;  // shared by the three item flows
  std::optional<size_t> topLastBox_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<Report> BuildReport(db::Connection& printset, PrintSettings& s, const BuildInput& in) {
  // Committed before the page is checked, so the settings stay saved even when the margins or the
  // table's width then stop the report.
  if (!saveSettings(printset, in.layoutName, s, in.chosen)) return std::nullopt;

  Report report;
  if (in.data) {
    report.data = *in.data;
    report.hasData = true;
  }
  // Read after the save, so the choices, order and widths are the ones just stored, the width
  // floor included.
  const std::vector<LayoutRow> rows = readLayout(printset, in.layoutName);
  ReportBands bands(rows, in, report);
  if (!bands.readPage() || !bands.tableFitsPaper()) return std::nullopt;
  bands.placeTable();
  bands.buildTitle(s);
  bands.buildTable();
  bands.buildSummary();
  bands.buildFooter();
  return report;
}

}  // namespace printing
