// What the files of the input dialog's kinds share: the builders of items, checks, radio groups and
// layouts, the common messages, and the families of kinds that dialogkinds.cpp puts in order.
#pragma once

#include "dialogkinds.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace dialogs::kinds {


using Op = Check::Op;

inline const QString kNumber = QStringLiteral("请输入数字。");
inline const QString kDateFormat = QStringLiteral("日期的格式应为'xxxx-xx-xx',例如：'2001-01-01'。");
inline const QString kStartAboveEnd = QStringLiteral("起始度数不能大于终止度数。");

inline Item edit(const QString& name, const QString& label, int width = 150, Initial initial = Initial::Empty, int input = 0) {
  return Item{.name = name, .label = label, .width = width, .initial = initial, .input = input};
}
inline Item fromInput(const QString& name, const QString& label, int input, int width = 150) {
  return edit(name, label, width, Initial::Input, input);
}
inline Item last(Item item) {
  item.enter = Enter::Ok;
  return item;
}
inline Item dateEdit(const QString& name, const QString& label, int input, const QString& button) {
  Item item = fromInput(name, label, input, 120);
  item.dateButton = button;
  item.enter = Enter::Nothing;
  return item;
}
// The "to" end of a range, on the row of its start.
inline Item toEnd(Item item, int labelGap) {
  item.newRow = false;
  item.gapBefore = 15;
  item.labelGap = labelGap;
  return item;
}
inline Item picked(Item item, int tag) {
  item.tag = tag;
  return item;
}
inline Item lineUp(Item item) {
  item.labelGap = 9;  // a label narrower by half a character
  return item;
}
inline Item onlyWhen(Item item, InputIs when) {
  item.when = std::move(when);
  return item;
}

inline QStringList edits(int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i) out << QStringLiteral("edit%1").arg(i);
  return out;
}

inline Check required(const QString& control, const QString& message, bool focus = false) {
  return Check{.op = Op::Required, .controls = {control}, .message = message, .focus = focus};
}
inline Check numbers(const QStringList& controls, bool focus = false) {
  return Check{.op = Op::Number, .controls = controls, .message = kNumber, .focus = focus};
}
inline Check emptyBecomes(const QStringList& controls, const QString& text) {
  return Check{.op = Op::EmptyBecomes, .controls = controls, .message = text};
}
inline Check dateText(const QString& control) {
  return Check{.op = Op::DateText, .controls = {control}, .message = kDateFormat, .focus = true};
}

// The due-date kinds: date edits, a bevel and the box that applies them to the whole list.
inline Layout dueDates(const QString& kind, const QString& prompt, std::vector<Item> items, const QString& checkCaption,
                int bevelOffset) {
  Layout l{.kinds = {kind}, .prompt = prompt, .rowPitch = 31, .items = std::move(items)};
  l.checkBox = CheckBox{.caption = checkCaption, .width = 210, .bevelOffset = bevelOffset};
  l.heightPad = 5;
  l.extraWidth = 25;
  for (const Item& i : l.items) {
    l.checks.push_back(dateText(i.name));
    l.results << i.name;
  }
  l.results << QStringLiteral("checkbox1");
  return l;
}

inline Radio radio(const QString& name, const QString& caption, const QString& answer = QString(), bool checked = false) {
  return Radio{.name = name, .caption = caption, .answer = answer, .checked = checked};
}
inline Radio chosen(Radio r) {
  r.checked = true;
  return r;
}
inline Radio wide(Radio r, int width) {
  r.width = width;
  return r;
}

inline Layout sortKind(const QStringList& kinds, const QString& caption, std::vector<RadioGroup> groups, int groupWidth = 170) {
  Layout l{.kinds = kinds, .caption = caption};
  l.radioGroups = std::move(groups);
  l.radioGroupWidth = groupWidth;
  l.extraWidth = 25;
  return l;
}

// The buttons of the rank kinds that order by sales figures.
inline std::vector<Radio> salesFigures() {
  return {radio(QStringLiteral("r1"), QStringLiteral("按销售数量排行"), QStringLiteral("xssl")),
          chosen(radio(QStringLiteral("r2"), QStringLiteral("按销售金额排行"), QStringLiteral("xsje"))),
          radio(QStringLiteral("r3"), QStringLiteral("按销售毛利排行"), QStringLiteral("ml"))};
}
inline const QString kRankBy = QStringLiteral("请选择按什么进行排行");
inline const QString kSortBy = QStringLiteral("请选择按什么进行排序");
inline const QString kRankWay = QStringLiteral("请选择排行方式");
inline const QString kSortWay = QStringLiteral("请选择排序方式");
inline const QString kUp = QStringLiteral("从小到大排行");
inline const QString kDown = QStringLiteral("从大到小排行");
inline const QString kUpSort = QStringLiteral("从小到大排序");
inline const QString kDownSort = QStringLiteral("从大到小排序");

// Direction buttons: captions and answers as each kind has them.
inline RadioGroup direction(const QString& prompt, const QString& up, const QString& down, const QString& upAnswer,
                     const QString& downAnswer, const QString& upName, const QString& downName, bool upChecked) {
  return {prompt,
          {Radio{upName, up, upAnswer, upChecked}, Radio{downName, down, downAnswer, !upChecked}}};
}

// The searches, the text messages and the remaining kinds.
inline const QString kSearchPrompt = QStringLiteral("请输入查询条件(可进行模糊查询)");

inline Item sameRow(Item item, int gap) {
  item.newRow = false;
  item.gapBefore = gap;
  return item;
}
inline Item masked(const QString& name, const QString& label, Initial initial = Initial::Empty, int input = 0) {
  Item item = edit(name, label, 150, initial, input);
  item.control = Control::Masked;
  return item;
}
inline Item combo(const QString& name, const QString& label, int width, const QStringList& items) {
  return Item{.name = name, .label = label, .control = Control::Combo, .width = width, .items = items};
}
inline Item rowGap(Item item, int gap) {
  item.rowGap = gap;
  return item;
}
inline Item memo(int input) {
  return Item{.name = QStringLiteral("memo2"), .label = QStringLiteral("短信内容"), .control = Control::Memo, .width = 370,
              .initial = Initial::Input, .input = input, .enter = Enter::Nothing};
}

inline Condition contains(const QString& control, const QString& column) {
  return Condition{control, Condition::Shape::Contains, column};
}
// The goods columns that 商品查询 searches by containment, in the order of its conditions.
inline std::vector<Condition> goodsContains(std::initializer_list<std::pair<int, const char*>> fields) {
  std::vector<Condition> out;
  // Spellings are stored in capitals; a typed one matches in either case, as 客商简拼 does.
  for (const auto& [edit, column] : fields)
    out.push_back(Condition{QStringLiteral("edit%1").arg(edit),
                            qstrcmp(column, "spelling") == 0 ? Condition::Shape::Spelling : Condition::Shape::Contains,
                            QStringLiteral("goods.") + QLatin1String(column)});
  return out;
}

// The families of kinds, each adding its layouts to the table in its order.
void addDateKinds(std::vector<Layout>& t);
void addRangeKinds(std::vector<Layout>& t);
void addAmountKinds(std::vector<Layout>& t);
void addSortKinds(std::vector<Layout>& t);
void addSearchAndOtherKinds(std::vector<Layout>& t);

}  // namespace dialogs::kinds
