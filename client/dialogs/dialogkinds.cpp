/*
 * Builds a table that describes input dialogs as plain data: the fields, checks, results, radio
 * groups and search conditions that belong to a dialog kind. Small helpers take an item, check or
 * button by value, change a field or two and return it, so that buildTable and
 * addSearchAndOtherKinds can nest them into one entry after another. The table is built on the
 * first call of layouts() and never changes afterwards; findLayout searches it and hands out
 * pointers into it. Beside the table, conditionText turns a condition and a typed value into SQL
 * text, and pickerOf resolves the tag numbers that picked() puts on items.
 */
#include "dialogkinds.h"
#include "sqltext.h"

#include "common/rights.h"
#include "platform/db/numbers.h"

#include <cmath>
#include <tuple>

namespace dialogs {

namespace {

using Op = Check::Op;

// The message texts here and below are read when buildTable runs, so layouts() should first be
// called after the program's static objects are set up, not from another static initialiser.
const QString kNumber = QStringLiteral("请输入数字。");
const QString kDateFormat = QStringLiteral("日期的格式应为'xxxx-xx-xx',例如：'2001-01-01'。");
const QString kStartAboveEnd = QStringLiteral("起始度数不能大于终止度数。");

Item edit(const QString& name, const QString& label, int width = 150, Initial initial = Initial::Empty, int input = 0) {
  return Item{.name = name, .label = label, .width = width, .initial = initial, .input = input};
}
// Takes the input index before the width, while edit() takes the width first. Both are plain ints,
// so a swap compiles unnoticed: fromInput(name, label, 2, 300) means input 2 at width 300.
Item fromInput(const QString& name, const QString& label, int input, int width = 150) {
  return edit(name, label, width, Initial::Input, input);
}
// Makes Enter in this item accept the dialog. A layout can have several such items: 商品查询 wraps
// both fields of its final row. It touches no other member, so it nests freely with picked() or
// rowGap().
Item last(Item item) {
  item.enter = Enter::Ok;
  return item;
}
// A date field prefilled from an input, with the name of the date button that goes with it. Enter
// does nothing here, unlike in the date fields of 客商查询, which are wrapped in last().
Item dateEdit(const QString& name, const QString& label, int input, const QString& button) {
  Item item = fromInput(name, label, input, 120);
  item.dateButton = button;
  item.enter = Enter::Nothing;
  return item;
}
// The "to" end of a range, on the row of its start.
Item toEnd(Item item, int labelGap) {
  // Nothing ties this item to its start by name. It joins the row of the item listed just before
  // it, so the two must stay neighbours in the items list.
  item.newRow = false;
  item.gapBefore = 15;
  item.labelGap = labelGap;
  return item;
}
// The number is a key into the table in pickerOf(); for example 3 stands for 商品类别 and 7 for
// 分店仓库选择. A new tag needs an entry there as well, as pickerOf() answers null for a number it
// doesn't have.
Item picked(Item item, int tag) {
  item.tag = tag;
  return item;
}
Item lineUp(Item item) {
  item.labelGap = 9;  // a label narrower by half a character
  return item;
}
// Lets two items carry the same control name under opposite conditions. 期初库存商品 has two edit2 items
// this way, one for the unit price and one for the amount, while its results list names edit2
// once.
Item onlyWhen(Item item, InputIs when) {
  item.when = std::move(when);
  return item;
}

// Both ends are included: edits(1, 3) gives edit1, edit2, edit3. When from is above to, the loop
// doesn't run and the list is empty.
QStringList edits(int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i) out << QStringLiteral("edit%1").arg(i);
  return out;
}

// Wraps the single control name in a list, as a Check holds several. The focus flag stays off
// unless the caller asks for it, as the range kinds do for their start fields.
Check required(const QString& control, const QString& message, bool focus = false) {
  return Check{.op = Op::Required, .controls = {control}, .message = message, .focus = focus};
}
Check numbers(const QStringList& controls, bool focus = false) {
  return Check{.op = Op::Number, .controls = controls, .message = kNumber, .focus = focus};
}
// Here the message member carries the replacement text and not something to show the user. The
// layouts list this check ahead of numbers() on the same controls, so that, taken in order, an
// empty price has already become "0" when the number check comes to it.
Check emptyBecomes(const QStringList& controls, const QString& text) {
  return Check{.op = Op::EmptyBecomes, .controls = controls, .message = text};
}
// Used by dueDates() for its date edits. Unlike required() and numbers(), it sets the focus flag
// without leaving the caller a choice.
Check dateText(const QString& control) {
  return Check{.op = Op::DateText, .controls = {control}, .message = kDateFormat, .focus = true};
}

// The due-date kinds: date edits, a bevel and the box that applies them to the whole list.
Layout dueDates(const QString& kind, const QString& prompt, std::vector<Item> items, const QString& checkCaption,
                int bevelOffset) {
  // The items are moved into the layout, so the parameter must not be read after this line. No
  // window caption is set for these kinds, only the prompt.
  Layout l{.kinds = {kind}, .prompt = prompt, .rowPitch = 31, .items = std::move(items)};
  l.checkBox = CheckBox{.caption = checkCaption, .width = 210, .bevelOffset = bevelOffset};
  l.heightPad = 5;
  l.extraWidth = 25;
  // Walks l.items and not the moved-from parameter. Checks and results are derived from the same
  // list, so a date edit added by a caller gets its format check and its place in the results
  // without further work.
  for (const Item& i : l.items) {
    l.checks.push_back(dateText(i.name));
    l.results << i.name;
  }
  // The tick comes after the dates, so the position of the answers depends on the kind: 往来期限
  // yields edit1, edit2, checkbox1, while 单据应收期限 yields edit1, checkbox1.
  l.results << QStringLiteral("checkbox1");
  return l;
}

Radio radio(const QString& name, const QString& caption, const QString& answer = QString(), bool checked = false) {
  return Radio{.name = name, .caption = caption, .answer = answer, .checked = checked};
}
// Marks the button that starts out selected. The groups in this table have exactly one such button
// each; a group added without one, or with two, would break that rule.
Radio chosen(Radio r) {
  r.checked = true;
  return r;
}
// For captions too long for the default button width. The group box has its own width, so the
// caller must pass sortKind() a groupWidth that still holds the button, such as 270 for buttons of
// 200.
Radio wide(Radio r, int width) {
  r.width = width;
  return r;
}

// The base of the radio kinds. It returns a layout by value, and callers that need a tail, a check
// box or another pitch change that copy before pushing it. Several kinds can share one layout when
// their caption and buttons are the same.
Layout sortKind(const QStringList& kinds, const QString& caption, std::vector<RadioGroup> groups, int groupWidth = 170) {
  Layout l{.kinds = kinds, .caption = caption};
  l.radioGroups = std::move(groups);
  l.radioGroupWidth = groupWidth;
  l.extraWidth = 25;
  return l;
}

// The buttons of the rank kinds that order by sales figures.
std::vector<Radio> salesFigures() {
  // The names stop at r3 because rankDown takes r4 and r5. Kinds that append further buttons to
  // this list therefore go on from r6.
  return {radio(QStringLiteral("r1"), QStringLiteral("按销售数量排行"), QStringLiteral("xssl")),
          chosen(radio(QStringLiteral("r2"), QStringLiteral("按销售金额排行"), QStringLiteral("xsje"))),
          radio(QStringLiteral("r3"), QStringLiteral("按销售毛利排行"), QStringLiteral("ml"))};
}
const QString kRankBy = QStringLiteral("请选择按什么进行排行");
const QString kSortBy = QStringLiteral("请选择按什么进行排序");
const QString kRankWay = QStringLiteral("请选择排行方式");
const QString kSortWay = QStringLiteral("请选择排序方式");
// These texts serve as captions and are also handed to direction() as answers, so rewording one
// changes what the dialog gives back as well as what it shows. Some kinds, such as 库存查询排序, show
// kUpSort but still answer with kUp.
const QString kUp = QStringLiteral("从小到大排行");
const QString kDown = QStringLiteral("从大到小排行");
const QString kUpSort = QStringLiteral("从小到大排序");
const QString kDownSort = QStringLiteral("从大到小排序");

// Direction buttons: captions and answers as each kind has them.
RadioGroup direction(const QString& prompt, const QString& up, const QString& down, const QString& upAnswer,
                     const QString& downAnswer, const QString& upName, const QString& downName, bool upChecked) {
  // The down button is checked exactly when the up button is not, so one of the two is always
  // selected at the start. The button names are passed in because they must differ from the names
  // in the group beside it.
  return {prompt,
          {Radio{upName, up, upAnswer, upChecked}, Radio{downName, down, downAnswer, !upChecked}}};
}

// The searches, the text messages and the remaining kinds.
const QString kSearchPrompt = QStringLiteral("请输入查询条件(可进行模糊查询)");

// Unlike toEnd(), this leaves the label gap as it is, so it suits an independent field that merely
// shares the row. Applying both to one item would leave the gap of whichever runs last.
Item sameRow(Item item, int gap) {
  item.newRow = false;
  item.gapBefore = gap;
  return item;
}
// The control type and not the name decides that the field is masked: 用户密码 passes the name edit2
// here. The width is fixed at 150.
Item masked(const QString& name, const QString& label, Initial initial = Initial::Empty, int input = 0) {
  Item item = edit(name, label, 150, initial, input);
  item.control = Control::Masked;
  return item;
}
// Leaves comboStart at its default. Callers that want the box to start empty, or from an input,
// set it on the returned item afterwards.
Item combo(const QString& name, const QString& label, int width, const QStringList& items) {
  return Item{.name = name, .label = label, .control = Control::Combo, .width = width, .items = items};
}
// Sets a gap on this one item; the rowGap of Layout is a separate member for the whole dialog.
Item rowGap(Item item, int gap) {
  item.rowGap = gap;
  return item;
}
// The name is always memo2, so a layout can hold only one of these, and its checks and results
// must use that name. The input index varies: 发送短信 passes 1 because input 0 is the phone number,
// 短信群发内容 passes 0.
Item memo(int input) {
  return Item{.name = QStringLiteral("memo2"), .label = QStringLiteral("短信内容"), .control = Control::Memo, .width = 370,
              .initial = Initial::Input, .input = input, .enter = Enter::Nothing};
}

// Shorthand for the commonest search shape. The column is written into the SQL as it stands, so it
// must be a name fixed in this table and not something typed by a user.
Condition contains(const QString& control, const QString& column) {
  return Condition{control, Condition::Shape::Contains, column};
}
// The goods columns that 商品查询 searches by containment, in the order of its conditions.
std::vector<Condition> goodsContains(std::initializer_list<std::pair<int, const char*>> fields) {
  // A pair gives the number of the edit and the bare column: {1, "number"} becomes control edit1
  // on goods.number. Inside the loop the name edit means that number and hides the edit() helper
  // above.
  std::vector<Condition> out;
  // Spellings are stored in capitals; a typed one matches in either case, as 客商简拼 does.
  for (const auto& [edit, column] : fields)
    out.push_back(Condition{QStringLiteral("edit%1").arg(edit),
                            qstrcmp(column, "spelling") == 0 ? Condition::Shape::Spelling : Condition::Shape::Contains,
                            QStringLiteral("goods.") + QLatin1String(column)});
  return out;
}

// Appends to the table it is given, and buildTable calls it last. A kind added here that
// buildTable already has would never be found, because findLayout stops at the first match.
void addSearchAndOtherKinds(std::vector<Layout>& t) {
  using Shape = Condition::Shape;
  const QString e1 = QStringLiteral("edit1"), e2 = QStringLiteral("edit2"), e3 = QStringLiteral("edit3"),
                e4 = QStringLiteral("edit4"), e5 = QStringLiteral("edit5"), e6 = QStringLiteral("edit6"),
                e7 = QStringLiteral("edit7");
  const auto e = [](int n) { return QStringLiteral("edit%1").arg(n); };

  // Searches: one condition per filled field.
  {
    Item to15 = toEnd(edit(e(15), QStringLiteral("至"), 120), 22);
    // Has to follow toEnd(), which has just set this gap to 15.
    to15.gapBefore = 22;
    Item to17 = to15;
    // The copy keeps label, width and gaps, so edit17 closes the 散光度 range just as edit15 closes
    // the 屈光度 range.
    to17.name = e(17);
    Item cylinders = edit(e(16), QStringLiteral("散光度范围："), 120);
    cylinders.rowPitch = 30;
    // The order of the items is the order on screen and doesn't follow the edit numbers; the order
    // of the conditions is separate again. The number check on edit14 to edit17 matters beyond its
    // message: conditionText() turns text that isn't a number into 0, which would quietly search
    // from or to zero.
    Layout l{.kinds = {QStringLiteral("商品查询")},
             .caption = QStringLiteral("商品查询"),
             .prompt = kSearchPrompt,
             .rowGap = 15,
             .items = {edit(e1, QStringLiteral("商品编号")), sameRow(picked(edit(e6, QStringLiteral("品名"), 170), 14), 30),
                       picked(edit(e7, QStringLiteral("型号")), 10), sameRow(picked(edit(e(8), QStringLiteral("颜色")), 12), 30),
                       picked(edit(e(9), QStringLiteral("膜层情况"), 120), 15),
                       sameRow(picked(edit(e(10), QStringLiteral("折射率"), 80), 16), 30),
                       sameRow(edit(e(11), QStringLiteral("镜片类型"), 40), 30),
                       edit(e(12), QStringLiteral("含水量"), 70), sameRow(edit(e(13), QStringLiteral("弧度"), 70), 30),
                       sameRow(edit(e(18), QStringLiteral("屈光度"), 70), 30),
                       sameRow(edit(e(19), QStringLiteral("散光度"), 70), 30),
                       edit(e(14), QStringLiteral("屈光度范围："), 120), to15, cylinders, to17,
                       edit(e2, QStringLiteral("商品简拼"), 120), sameRow(edit(e3, QStringLiteral("商品全名"), 220), 30),
                       last(picked(edit(e5, QStringLiteral("供货厂商"), 120), 1)),
                       last(sameRow(picked(edit(e4, QStringLiteral("商品类别"), 200), 3), 30))},
             .widthFrom = e4,
             .widthPad = 1 + 30 + 10,  // the picker button beside it
             .heightPad = 15,
             .checks = {Check{.op = Op::NumberIfFilled, .controls = {e(14), e(15), e(16), e(17)}, .message = kNumber}},
             .produce = Produce::Conditions,
             .conditions = goodsContains({{1, "number"}, {2, "spelling"}, {3, "name"}, {5, "ghs"}, {6, "pm"}, {7, "xh"},
                                          {8, "color"}, {9, "mcqk"}, {10, "zsl"}, {11, "jplx"}, {12, "hsl"}, {13, "hd"}}),
             .confirms = true};
    // The range bounds go between the two containment lists. goods.qgd and goods.sgd appear twice
    // in the whole set, here as numeric ranges and further down as text to be contained, so
    // filling both the range and the single field narrows the search by both.
    l.conditions.insert(l.conditions.end(), {{e(14), Shape::PowerFrom, QStringLiteral("goods.qgd")},
                                             {e(15), Shape::PowerTo, QStringLiteral("goods.qgd")},
                                             {e(16), Shape::PowerFrom, QStringLiteral("goods.sgd")},
                                             {e(17), Shape::PowerTo, QStringLiteral("goods.sgd")}});
    const auto tail = goodsContains({{18, "qgd"}, {19, "sgd"}, {4, "class"}});
    l.conditions.insert(l.conditions.end(), tail.begin(), tail.end());
    t.push_back(l);
  }
  // The conditions name maincheck and customer, so they fit only a query that brings in both
  // tables.
  t.push_back(Layout{.kinds = {QStringLiteral("订单查询")},
                     .caption = QStringLiteral("订单查询"),
                     .prompt = kSearchPrompt,
                     .rowGap = 15,
                     .items = {edit(e1, QStringLiteral("订单编号")), last(picked(edit(e2, QStringLiteral("客商全名"), 220), 1))},
                     .produce = Produce::Conditions,
                     .conditions = {contains(e1, QStringLiteral("maincheck.number")),
                                    contains(e2, QStringLiteral("customer.name"))},
                     .confirms = true});
  {
    // Differs from dateEdit(): the field starts empty, Enter accepts the dialog, and the width is
    // 100.
    const auto date = [](const QString& name, const QString& label, const QString& button) {
      Item item = last(edit(name, label, 100));
      item.dateButton = button;
      return item;
    };
    // Not wrapped in last(), while the edit6 field that starts the range is.
    Item pointsTo = toEnd(edit(e7, QStringLiteral("至"), 121), 10);
    pointsTo.gapBefore = 10;
    // Made with date() and not toEnd(), to keep the button and the Enter setting; the three
    // members that put it on the row of its start are therefore set by hand below.
    Item dateTo = date(e5, QStringLiteral("至"), QStringLiteral("DateTimePicker5"));
    dateTo.newRow = false;
    dateTo.gapBefore = 10;
    dateTo.labelGap = 10;
    // Columns carry no table prefix here, unlike in 商品查询, so the query that uses them must have no
    // second table with the same column names. The focus is given to edit11, the 手机 field,
    // although edit1 is listed first. The width is taken from the second date button, the
    // rightmost control of the date row.
    t.push_back(Layout{
        .kinds = {QStringLiteral("客商查询")},
        .caption = QStringLiteral("客商查询"),
        .prompt = kSearchPrompt,
        .rowGap = 15,
        .items = {edit(e1, QStringLiteral("客商编号")), sameRow(edit(e(8), QStringLiteral("会员卡号")), 15),
                  edit(e(10), QStringLiteral("联系电话")), sameRow(edit(e(11), QStringLiteral("手机")), 15),
                  edit(e(9), QStringLiteral("客商简拼")), sameRow(edit(e2, QStringLiteral("客商全名"), 200), 15),
                  picked(edit(e3, QStringLiteral("客商类别"), 270), 4), last(edit(e6, QStringLiteral("消费积分"), 121)),
                  pointsTo, date(e4, QStringLiteral("配镜日期"), QStringLiteral("DateTimePicker4")), dateTo},
        .widthFrom = QStringLiteral("DateTimePicker5"),
        .widthPad = 160,
        .checks = {Check{.op = Op::NumberIfFilled, .controls = {e6, e7}, .message = kNumber}},
        .produce = Produce::Conditions,
        .conditions = {contains(e1, QStringLiteral("number")), contains(e2, QStringLiteral("name")),
                       contains(e3, QStringLiteral("class")), {e4, Shape::TextFrom, QStringLiteral("pjrq")},
                       {e5, Shape::TextTo, QStringLiteral("pjrq")}, {e6, Shape::NumberFrom, QStringLiteral("jf")},
                       {e7, Shape::NumberTo, QStringLiteral("jf")}, contains(e(8), QStringLiteral("hykh")),
                       contains(e(10), QStringLiteral("lxphone")), contains(e(11), QStringLiteral("bp")),
                       {e(9), Shape::Spelling, QStringLiteral("spelling")}},
        .confirms = true,
        .focus = e(11)});
  }
  // Three searches of the same shape. They differ in labels, in the picker tag of the class field
  // (6, 5 and 9 match the 科目, 员工 and 短信 classes in pickerOf) and in the second column, which is
  // content for 短信查询 and name for the others. The kind 员工查询 shows the caption 职员查询. The labels are
  // read by index 0 to 2, so a new entry needs three of them.
  for (const auto& [kind, caption, labels, tag] :
       {std::tuple{QStringLiteral("科目查询"), QStringLiteral("科目查询"),
                   QStringList{QStringLiteral("科目编号"), QStringLiteral("科目全名"), QStringLiteral("科目类别")}, 6},
        std::tuple{QStringLiteral("员工查询"), QStringLiteral("职员查询"),
                   QStringList{QStringLiteral("职员编号"), QStringLiteral("职员姓名"), QStringLiteral("职员类别")}, 5},
        std::tuple{QStringLiteral("短信查询"), QStringLiteral("短信查询"),
                   QStringList{QStringLiteral("短信编号"), QStringLiteral("短信内容"), QStringLiteral("短信类别")}, 9}})
    t.push_back(Layout{.kinds = {kind},
                       .caption = caption,
                       .prompt = kSearchPrompt,
                       .rowGap = 15,
                       .items = {edit(e1, labels[0]), edit(e2, labels[1]), last(picked(edit(e3, labels[2], 300), tag))},
                       .produce = Produce::Conditions,
                       .conditions = {contains(e1, QStringLiteral("number")),
                                      contains(e2, kind == QStringLiteral("短信查询") ? QStringLiteral("content")
                                                                                     : QStringLiteral("name")),
                                      contains(e3, QStringLiteral("class"))},
                       .confirms = true});
  // One number: a card swiped (the reader types it and Enter) or a goods number scanned.
  t.push_back(Layout{.kinds = {QStringLiteral("刷卡")},
                     .caption = QStringLiteral("刷卡"),
                     .prompt = QStringLiteral("请刷卡"),
                     .items = {last(edit(e1, QStringLiteral("会员卡号")))},
                     .checks = {required(e1, QStringLiteral("请输入会员卡号。"))},
                     .produce = Produce::Conditions,
                     .conditions = {{e1, Shape::Equals, QStringLiteral("hykh")}},
                     .confirms = true});
  // Hands back the number itself through results, in contrast to 期初条码扫描 below, which takes the
  // same input but produces an SQL condition.
  t.push_back(Layout{.kinds = {QStringLiteral("条码盘点")},
                     .caption = QStringLiteral("条码盘点"),
                     .prompt = QStringLiteral("请输入商品编号"),
                     .items = {last(edit(e1, QStringLiteral("商品编号")))},
                     .checks = {required(e1, QStringLiteral("请输入商品编号"))},
                     .results = {e1}});
  // Uses Equals and not containment, so a scanned number such as 12 matches goods 12 and not 112
  // or 120. The kind and the caption differ, and lookups go by the kind.
  t.push_back(Layout{.kinds = {QStringLiteral("期初条码扫描")},
                     .caption = QStringLiteral("条码扫描"),
                     .prompt = QStringLiteral("请输入商品编号"),
                     .items = {last(edit(e1, QStringLiteral("商品编号")))},
                     .checks = {required(e1, QStringLiteral("请输入商品编号。"))},
                     .produce = Produce::Conditions,
                     .conditions = {{e1, Shape::Equals, QStringLiteral("goods.number")}},
                     .confirms = true});

  // Text messages.
  const Button chooseSms{QStringLiteral("选择短信(&X)"), 85, Button::Action::ChooseSms};
  const Button signature{QStringLiteral("插入签名(&I)"), 85, Button::Action::InsertSignature};
  // Offered only in 短信群发内容; 发送短信 has the other two buttons but not this one.
  const Button nameTag{QStringLiteral("插入姓名标记(&B)"), 105, Button::Action::InsertNameTag};
  const QString memo2 = QStringLiteral("memo2");
  // Shared by both text message layouts, which works because memo() gives the field the same name
  // in each.
  const Check noText = required(memo2, QStringLiteral("请输入短信内容。"));
  // Input 0 is the phone number and input 1 the text, and the results come back in that order. The
  // phone number is checked first, so its message has precedence when both fields are empty.
  t.push_back(Layout{.kinds = {QStringLiteral("发送短信")},
                     .caption = QStringLiteral("发送短信       【提示：每条短信最多能发送62个字，如果超过将分成多条发送。】"),
                     .prompt = QStringLiteral("请输入接收人手机号码及短信内容"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("接收人手机号码"), 0, 370), memo(1)},
                     .groupWidth = 500,
                     .checks = {required(e1, QStringLiteral("请输入接收人的手机号码。")), noText},
                     .results = {e1, memo2},
                     .buttons = {chooseSms, signature},
                     .countLabel = true});
  t.push_back(Layout{.kinds = {QStringLiteral("短信群发内容")},
                     .caption = QStringLiteral("短信内容"),
                     .prompt = QStringLiteral("请输入短信内容"),
                     .items = {memo(0)},
                     .groupWidth = 500,
                     .checks = {noText},
                     .results = {memo2},
                     .buttons = {chooseSms, signature, nameTag},
                     .countLabel = true});
  const QString mask1 = QStringLiteral("MaskEdit1"), mask2 = QStringLiteral("MaskEdit2");
  const Check noUser = required(e2, QStringLiteral("请输入用户名称。"));
  // The inputs 0, 1 and 2 fill 机构标识, 用户名称 and 用户密码, and the results keep that order. Only the last
  // two have a required check, so 机构标识 may stay empty.
  t.push_back(Layout{.kinds = {QStringLiteral("短信用户注册")},
                     .caption = QStringLiteral("短信用户注册"),
                     .prompt = QStringLiteral("请输入机构标识，用户名和密码"),
                     .items = {fromInput(e1, QStringLiteral("机构标识"), 0), fromInput(e2, QStringLiteral("用户名称"), 1),
                               last(masked(mask1, QStringLiteral("用户密码"), Initial::Input, 2))},
                     .checks = {noUser, required(mask1, QStringLiteral("请输入用户密码。"))},
                     .results = {e1, e2, mask1}});
  // Only the user name is prefilled, from input 0; both password fields start empty. The results
  // are name, old password, new password, in that order.
  t.push_back(Layout{.kinds = {QStringLiteral("短信用户密码修改")},
                     .caption = QStringLiteral("密码修改"),
                     .prompt = QStringLiteral("请输入用户名，旧密码和新密码"),
                     .items = {fromInput(e1, QStringLiteral("用户名"), 0), masked(mask1, QStringLiteral("旧密码")),
                               last(rowGap(masked(mask2, QStringLiteral("新密码")), 15))},
                     .checks = {required(e1, QStringLiteral("请输入用户名称。"))},
                     .results = {e1, mask1, mask2}});
  {
    // One key serves twice: as the text of an item that starts from a setting, and as the setting
    // the layout keeps. Using the same constant ensures that the signature is read from and stored
    // under the same name.
    const QString kept = QStringLiteral("短信管理|短信签名");
    Item sign = last(edit(e1, QStringLiteral("短信签名"), 150, Initial::Setting));
    sign.text = kept;
    t.push_back(Layout{.kinds = {QStringLiteral("短信签名")},
                       .caption = QStringLiteral("短信签名"),
                       .prompt = QStringLiteral("请输入签名"),
                       .items = {sign},
                       .results = {e1},
                       .keepsSetting = kept});
  }

  // The rest.
  {
    Item states = last(combo(QStringLiteral("combobox1"), QStringLiteral("眼镜状态"), 150,
                             {QStringLiteral("等待加工"), QStringLiteral("等待配送"), QStringLiteral("等待取镜"),
                              QStringLiteral("已取镜")}));
    // No state is selected at the start, which gives the required check below its purpose: the
    // user has to pick one deliberately and can't accept a default by pressing Enter.
    states.comboStart = ComboStart::None;
    t.push_back(Layout{.kinds = {QStringLiteral("眼镜状态")},
                       .caption = QStringLiteral("眼镜状态"),
                       .prompt = QStringLiteral("请选择眼镜状态"),
                       .items = {states},
                       .heightPad = 15,
                       .checks = {required(QStringLiteral("combobox1"), QStringLiteral("请选择眼镜状态。"))},
                       .results = {QStringLiteral("combobox1")},
                       .cancelCaption = QStringLiteral("退出(&C)")});
  }
  {
    // The answers are commands of a sort and not column names: the second one, 修改单据编号, is also the
    // kind of the layout pushed right after this one. Renaming either means renaming both.
    Layout l = sortKind({QStringLiteral("修改单据")}, QStringLiteral("选择"),
                        {{QStringLiteral("请选择需要修改的内容"),
                          {wide(chosen(radio(QStringLiteral("r1"), QStringLiteral("修改本单据的经手人"), QStringLiteral("修改经手人"))), 200),
                           wide(radio(QStringLiteral("r2"), QStringLiteral("修改本单据的[单据编号/摘要/说明]"), QStringLiteral("修改单据编号")), 270),
                           wide(radio(QStringLiteral("r3"), QStringLiteral("修改眼镜状态"), QStringLiteral("修改眼镜状态")), 270)}}},
                        300);
    l.radioPitch = 25;
    t.push_back(l);
  }
  // Inputs, fields and results run in step: input 0 is the number, 1 the summary, 2 the note.
  // There are no checks, so a field may be emptied.
  t.push_back(Layout{.kinds = {QStringLiteral("修改单据编号")},
                     .caption = QStringLiteral("修改单据单号/摘要/说明"),
                     .prompt = QStringLiteral("请修改以下内容"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("单据编号"), 0), fromInput(e2, QStringLiteral("单据摘要"), 1, 300),
                               last(fromInput(e3, QStringLiteral("单据说明"), 2, 300))},
                     .results = {e1, e2, e3}});
  {
    // Input 0 decides which of the two combo boxes the dialog has. The conditions are opposites,
    // so exactly one applies, and both boxes can share the name combobox1 that results refers to.
    const InputIs payroll{0, QStringLiteral("工资录入")};
    const InputIs other{0, QStringLiteral("工资录入"), true};
    const QString box = QStringLiteral("combobox1");
    t.push_back(Layout{
        .kinds = {QStringLiteral("数据库项目名称")},
        .caption = QStringLiteral("新项目添加"),
        .prompt = QStringLiteral("请输入项目名称及选择录入方式"),
        .rowGap = 15,
        .items = {edit(e1, QStringLiteral("项目名称")),
                  onlyWhen(last(combo(box, QStringLiteral("项目类别"), 150, {QStringLiteral("应发项目"), QStringLiteral("应扣项目")})), payroll),
                  onlyWhen(last(combo(box, QStringLiteral("录入方式"), 150, {QStringLiteral("手填"), QStringLiteral("选择")})), other)},
        .checks = {required(e1, QStringLiteral("请输入数据库项目名称。"))},
        .results = {e1, box}});
  }
  {
    // The super user's name cannot change; its password still can.
    Item name = fromInput(e1, QStringLiteral("用户全名"), 0);
    // Compares the same input the field is filled from. The name remains in the results, so the
    // caller still receives edit1, unchanged, along with the password.
    name.disabledWhen = InputIs{0, common::kSuperUser};
    t.push_back(Layout{.kinds = {QStringLiteral("用户密码")},
                       .caption = QStringLiteral("用户密码"),
                       .prompt = QStringLiteral("请输入用户密码"),
                       .rowGap = 15,
                       .items = {name, last(masked(e2, QStringLiteral("用户密码(不能使用中文)"), Initial::Input, 1))},
                       .checks = {required(e1, QStringLiteral("请输入用户名称。"))},
                       .results = {e1, e2}});
  }
  {
    // Spelt with capitals here, while other kinds use combobox1. The item and the results list
    // share this constant so that their spelling can't drift apart.
    const QString box = QStringLiteral("ComboBox1");
    Item sell = last(rowGap(combo(box, QStringLiteral("销售权限范围"), 90, {QString(), QStringLiteral("零售"), QStringLiteral("批发")}), 11));
    // Starts the box from an input instead of the first entry. Input 1 belongs to this box
    // although it is the last item on screen.
    sell.comboStart = ComboStart::Input;
    sell.input = 1;
    // The results follow the order of the inputs and not that of the screen: branch (input 0),
    // sales scope (input 1), customer scope (input 2). A caller that reads the answers by screen
    // order would swap the last two.
    t.push_back(Layout{.kinds = {QStringLiteral("权限范围")},
                       .caption = QStringLiteral("权限范围"),
                       .prompt = QStringLiteral("请选择用户的权限范围"),
                       .items = {last(picked(fromInput(e1, QStringLiteral("分店权限范围"), 0, 300), 7)),
                                 last(rowGap(picked(fromInput(e2, QStringLiteral("客商权限范围"), 2, 300), 4), 11)), sell},
                       .groupWidth = 427,
                       .results = {e1, box, e2},
                       .appendPicks = true});
  }
}

// Runs once, from layouts(). The order of the entries matters only if a kind were listed twice, in
// which case the earlier one wins.
std::vector<Layout> buildTable() {
  std::vector<Layout> t;
  const QString e1 = QStringLiteral("edit1"), e2 = QStringLiteral("edit2"), e3 = QStringLiteral("edit3"),
                e4 = QStringLiteral("edit4"), e5 = QStringLiteral("edit5");

  // Dates and periods.
  {
    // The edits are read-only and start at the work date, so a date is changed through its button
    // and can't be mistyped; hence no date check. The tick for keeping the dates is not among the
    // results, unlike in the due-date kinds.
    Layout l{.kinds = {QStringLiteral("日期录入")}, .prompt = QStringLiteral("请输入日期"), .firstRowTop = 34};
    Item from{.name = e1, .control = Control::ReadOnlyEdit, .width = 73, .initial = Initial::WorkDate,
              .dateButton = QStringLiteral("DateTimePicker2"), .enter = Enter::Ok};
    // Copied after from is complete, so control type, width, start value and Enter setting carry
    // over; only the members that make it the end of the range are replaced.
    Item to = from;
    to.name = e2;
    to.label = QStringLiteral("至");
    to.newRow = false;
    to.gapBefore = 10;
    to.labelGap = 10;
    to.dateButton = QStringLiteral("DateTimePicker3");
    l.items = {from, to};
    l.checkBox = CheckBox{.caption = QStringLiteral("保存本次输入的日期"), .belowLastTop = false, .bevelOffset = 7,
                          .bevelWidth = -1};
    l.heightPad = 5;
    l.extraWidth = 25;
    l.results = {e1, e2};
    t.push_back(l);
  }
  t.push_back(dueDates(QStringLiteral("往来期限"), QStringLiteral("请输入往来期限"),
                       {dateEdit(e1, QStringLiteral("应收期限"), 0, QStringLiteral("DateTimePicker2")),
                        dateEdit(e2, QStringLiteral("应付期限"), 1, QStringLiteral("DateTimePicker3"))},
                       QStringLiteral("统一设置当前列表的应收应付期限"), 25));
  t.push_back(dueDates(QStringLiteral("单据应收期限"), QStringLiteral("请输入应收期限"),
                       {dateEdit(e1, QStringLiteral("应收期限"), 0, QStringLiteral("DateTimePicker2"))},
                       QStringLiteral("统一设置当前列表的应收期限"), 35));
  t.push_back(dueDates(QStringLiteral("单据应付期限"), QStringLiteral("请输入应付期限"),
                       {dateEdit(e1, QStringLiteral("应付期限"), 0, QStringLiteral("DateTimePicker2"))},
                       QStringLiteral("统一设置当前列表的应付期限"), 35));
  // Both fields are first required and then checked together. The check is Integer and not Number
  // because a year and a month are whole numbers, though the message is the same as for other
  // number checks.
  t.push_back(Layout{.kinds = {QStringLiteral("工资录入")},
                     .caption = QStringLiteral("哪月工资"),
                     .prompt = QStringLiteral("请输入年份，月份(请输入数字)"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("年份"), 0), last(fromInput(e2, QStringLiteral("月份"), 1))},
                     .checks = {required(e1, QStringLiteral("请输入年份。")), required(e2, QStringLiteral("请输入月份。")),
                                Check{.op = Op::Integer, .controls = {e1, e2}, .message = kNumber}},
                     .results = {e1, e2}});

  // Ranges.
  {
    // Read-only, so values arrive through the picker of the tag. The input index is worked out
    // from the tag: 10 gives input 0, others give 1. That index counts only for tags 10 and 12,
    // the two range starts, as the range ends are created empty.
    auto rangeEdit = [](const QString& name, const QString& label, Initial initial, int tag) {
      Item i = edit(name, label, 120, initial, tag == 10 ? 0 : 1);
      i.control = Control::ReadOnlyEdit;
      return picked(i, tag);
    };
    // Only the starts of the two ranges are required; the ends may stay empty. The group height is
    // spelt out as 30 + 2 * 30 = 90, where the 2 stands for the two rows, so it has to grow with
    // any row added.
    Layout l{.kinds = {QStringLiteral("型号颜色范围录入")},
             .prompt = QStringLiteral("请输入型号颜色的范围"),
             .rowPitch = 30,
             .items = {rangeEdit(e1, QStringLiteral("型号范围："), Initial::Input, 10),
                       toEnd(rangeEdit(e2, QStringLiteral("至"), Initial::Empty, 11), 22),
                       rangeEdit(e3, QStringLiteral("颜色范围："), Initial::Input, 12),
                       last(toEnd(rangeEdit(e4, QStringLiteral("至"), Initial::Empty, 13), 22))},
             .widthPad = 15,
             .groupHeight = 30 + 2 * 30,
             .extraWidth = 25,
             .checks = {required(e1, QStringLiteral("请输入起始型号。"), true),
                        required(e3, QStringLiteral("请输入起始颜色。"), true),
                        Check{.op = Op::DictionaryRange, .controls = {e1, e2},
                              .message = QStringLiteral("型号范围不正确，请重新选择。"), .dictionary = QStringLiteral("型号")},
                        Check{.op = Op::DictionaryRange, .controls = {e3, e4},
                              .message = QStringLiteral("颜色范围不正确，请重新选择。"), .dictionary = QStringLiteral("颜色")}},
             .produce = Produce::DictionaryIds,
             .confirms = true};
    t.push_back(l);
  }
  {
    Item sphereStep{.name = QStringLiteral("combobox1"), .label = QStringLiteral("屈光度间隔："), .control = Control::Combo,
                    .width = 50, .items = powerSteps()};
    // A copy, so both boxes offer the same steps, 0.25 to 3.00; a change to the step list belongs
    // in powerSteps().
    Item cylinderStep = sphereStep;
    cylinderStep.name = QStringLiteral("combobox2");
    cylinderStep.label = QStringLiteral("散光度间隔：");
    cylinderStep.newRow = false;
    cylinderStep.enter = Enter::Ok;
    // All four fields are required before the range checks look at them in pairs. A range check
    // has two messages, one for input that isn't a proper power and one for a start above the end.
    Layout l{.kinds = {QStringLiteral("度数范围录入")},
             .prompt = QStringLiteral("请输入度数范围"),
             .rowPitch = 30,
             .items = {fromInput(e1, QStringLiteral("屈光度范围："), 0, 50),
                       toEnd(edit(e2, QStringLiteral("至"), 50, Initial::Text), 12),
                       fromInput(e3, QStringLiteral("散光度范围："), 1, 50),
                       toEnd(edit(e4, QStringLiteral("至"), 50, Initial::Text), 12), sphereStep, cylinderStep},
             .widthPad = 15,
             .heightFromTop = true,
             .heightPad = 25,
             .extraWidth = 25,
             .checks = {required(e1, QStringLiteral("请输入起始屈光度。"), true),
                        required(e2, QStringLiteral("请输入终止屈光度。"), true),
                        required(e3, QStringLiteral("请输入起始散光度。"), true),
                        required(e4, QStringLiteral("请输入终止散光度。"), true),
                        Check{.op = Op::PowerRange, .controls = {e1, e2}, .message = QStringLiteral("屈光度输入不正确。"),
                              .orderMessage = kStartAboveEnd},
                        Check{.op = Op::PowerRange, .controls = {e3, e4}, .message = QStringLiteral("散光度输入不正确。"),
                              .orderMessage = kStartAboveEnd}},
             .produce = Produce::PowerSteps,
             .confirms = true};
    // Fills in the start texts of the two range ends, which edit() has no parameter for. The
    // indexes 1 and 3 are positions in the items list above, so inserting or moving an item there
    // means adjusting them.
    l.items[1].text = QStringLiteral("6.00");
    l.items[3].text = QStringLiteral("0.00");
    t.push_back(l);
  }
  // Either field may be left empty: the check applies only to filled ones, and both names still
  // appear in the results.
  t.push_back(Layout{.kinds = {QStringLiteral("镜片数量价格录入")},
                     .caption = QStringLiteral("镜片数量价格"),
                     .prompt = QStringLiteral("请输入数量和价格"),
                     .rowGap = 15,
                     .items = {edit(e1, QStringLiteral("镜片数量"), 120), last(edit(e2, QStringLiteral("镜片价格"), 120))},
                     .checks = {Check{.op = Op::NumberIfFilled, .controls = {e1, e2}, .message = kNumber}},
                     .results = {e1, e2}});

  // Quantities, prices and amounts.
  {
    // The %1 in the label is filled from input 1, while input 0 is the price itself. With 镜架 as
    // input 1 the label reads 镜架的成本单价.
    Item cost = last(fromInput(e1, QStringLiteral("%1的成本单价"), 0, 70));
    cost.labelInput = 1;
    t.push_back(Layout{.kinds = {QStringLiteral("成本单价")},
                       .caption = QStringLiteral("成本单价"),
                       .prompt = QStringLiteral("请输入成本单价"),
                       .items = {cost},
                       .checks = {Check{.op = Op::NotZeroText, .controls = {e1}, .message = QStringLiteral("请输入成本单价")},
                                  numbers({e1})},
                       .results = {e1}});
  }
  t.push_back(Layout{.kinds = {QStringLiteral("盘点数量")},
                     .caption = QStringLiteral("实际数量"),
                     .prompt = QStringLiteral("请输入实际数量"),
                     .items = {last(fromInput(e1, QStringLiteral("实际数量"), 0, 120))},
                     .checks = {required(e1, QStringLiteral("请输入盘点数量")), numbers({e1})},
                     .results = {e1}});
  {
    // The two conditions test the same input for the text "false" and differ in the trailing flag
    // that turns the test round. They are used for items and checks alike, which keeps the message
    // in line with the field on screen.
    const InputIs byPrice{2, QStringLiteral("false")};
    const InputIs byAmount{2, QStringLiteral("false"), true};
    // Whichever edit2 is present, the results and the number check cover it by name. The price is
    // prefilled from input 1, while the amount starts empty.
    t.push_back(Layout{
        .kinds = {QStringLiteral("期初库存商品")},
        .caption = QStringLiteral("期初库存商品"),
        .prompt = QStringLiteral("请输入期初数量和单价"),
        .rowGap = 15,
        .items = {fromInput(e1, QStringLiteral("期初数量"), 0),
                  onlyWhen(last(fromInput(e2, QStringLiteral("期初单价"), 1)), byPrice),
                  onlyWhen(last(edit(e2, QStringLiteral("期初金额"))), byAmount)},
        .checks = {required(e1, QStringLiteral("请输入期初数量。")),
                   Check{.op = Op::Required, .controls = {e2}, .message = QStringLiteral("请输入期初单价。"), .when = byPrice},
                   Check{.op = Op::Required, .controls = {e2}, .message = QStringLiteral("请输入期初金额。"), .when = byAmount},
                   numbers({e1, e2})},
        .results = {e1, e2}});
  }
  // Input n fills edit n+1, and the results return all six in the same order. Empty prices become
  // "0" instead of being refused, so the caller gets a number in every position.
  t.push_back(Layout{.kinds = {QStringLiteral("修改商品价格")},
                     .caption = QStringLiteral("修改商品价格"),
                     .prompt = QStringLiteral("请输入商品价格"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("零售价"), 0), fromInput(e2, QStringLiteral("批发价"), 1),
                               lineUp(fromInput(e3, QStringLiteral("售价3"), 2)),
                               lineUp(fromInput(e4, QStringLiteral("售价4"), 3)), fromInput(e5, QStringLiteral("调拨价"), 4),
                               last(fromInput(QStringLiteral("edit6"), QStringLiteral("最近进价"), 5, 138))},
                     .checks = {emptyBecomes(edits(1, 6), QStringLiteral("0")), numbers(edits(1, 6))},
                     .results = edits(1, 6)});
  {
    const QStringList labels = {QStringLiteral("零售折扣"),     QStringLiteral("一级会员折扣"), QStringLiteral("二级会员折扣"),
                                QStringLiteral("三级会员折扣"), QStringLiteral("四级会员折扣"), QStringLiteral("五级会员折扣"),
                                QStringLiteral("六级会员折扣"), QStringLiteral("七级会员折扣")};
    // The checks and results cover edit1 to edit8 and must be kept equal to the number of labels
    // above, since the items are made from the labels. Here a failing number check sets the focus
    // flag, which the price kinds leave off.
    Layout l{.kinds = {QStringLiteral("修改零售折扣")},
             .caption = QStringLiteral("修改零售折扣"),
             .prompt = QStringLiteral("请输入零售折扣"),
             .rowGap = 15,
             .checks = {emptyBecomes(edits(1, 8), QStringLiteral("0")), numbers(edits(1, 8), true)},
             .results = edits(1, 8)};
    // For i = 2 this makes edit3, labelled 二级会员折扣 and filled from input 2. Only after the loop
    // does the last item get its Enter setting, so the label list must not be empty.
    for (int i = 0; i < labels.size(); ++i) l.items.push_back(fromInput(QStringLiteral("edit%1").arg(i + 1), labels[i], i));
    l.items.back().enter = Enter::Ok;
    t.push_back(l);
  }
  // The last two rates start from the wholesale and third price's inputs, as the callers pass them.
  t.push_back(Layout{.kinds = {QStringLiteral("修改商品折扣")},
                     .caption = QStringLiteral("修改商品折扣"),
                     .prompt = QStringLiteral("请输入商品折扣率"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("零售价折扣率"), 0), fromInput(e2, QStringLiteral("批发价折扣率"), 1),
                               lineUp(fromInput(e3, QStringLiteral("售价3折扣率"), 2)),
                               lineUp(fromInput(e4, QStringLiteral("售价4折扣率"), 3)),
                               fromInput(e5, QStringLiteral("调拨价折扣率"), 1),
                               last(fromInput(QStringLiteral("edit6"), QStringLiteral("进货价折扣率"), 2))},
                     .checks = {emptyBecomes(edits(1, 6), QStringLiteral("1")), numbers(edits(1, 6))},
                     .results = edits(1, 6)});
  t.push_back(Layout{.kinds = {QStringLiteral("其它科目期初")},
                     .caption = QStringLiteral("科目期初"),
                     .prompt = QStringLiteral("请输入期初金额"),
                     .items = {last(fromInput(e1, QStringLiteral("期初金额"), 0))},
                     .checks = {required(e1, QStringLiteral("请输入期初金额")), numbers({e1})},
                     .results = {e1}});
  t.push_back(Layout{.kinds = {QStringLiteral("设置库存上下限")},
                     .caption = QStringLiteral("设置库存上下限"),
                     .prompt = QStringLiteral("请输入库存上下限"),
                     .items = {fromInput(e1, QStringLiteral("库存上限"), 0), last(fromInput(e2, QStringLiteral("库存下限"), 1))},
                     .checks = {required(e1, QStringLiteral("请输入库存上限")), required(e2, QStringLiteral("请输入库存下限")),
                                numbers({e1, e2})},
                     .results = {e1, e2}});
  {
    // The input numbers lag the edit numbers by two here: edit1 is the warehouse, which starts
    // empty and takes no input, so edit2 is filled from input 0 and edit3 from input 1.
    Item upper = fromInput(e2, QStringLiteral("库存上限"), 0, 120);
    upper.rowGap = 11;
    // The number check leaves out edit1, which holds a warehouse name. The width is derived from
    // edit3 plus 10 + 70 = 80.
    t.push_back(Layout{.kinds = {QStringLiteral("设置单个仓库上下限")},
                       .caption = QStringLiteral("批量设置单个仓库上下限"),
                       .prompt = QStringLiteral("请选择仓库及输入库存上下限"),
                       .items = {last(picked(edit(e1, QStringLiteral("分店仓库")), 7)), upper,
                                 last(fromInput(e3, QStringLiteral("库存下限"), 1, 120))},
                       .widthFrom = e3,
                       .widthPad = 10 + 70,
                       .checks = {required(e1, QStringLiteral("请选择仓库")), required(e2, QStringLiteral("请输入库存上限")),
                                  required(e3, QStringLiteral("请输入库存下限")), numbers({e2, e3})},
                       .results = {e1, e2, e3}});
  }
  {
    // Zero means no limit, as the prompt tells the user. An empty field is therefore refused
    // instead of being turned into "0", which would lift the limit by accident. The tick for the
    // whole list is the third result.
    Layout l{.kinds = {QStringLiteral("往来限额")},
             .caption = QStringLiteral("设置往来限额"),
             .prompt = QStringLiteral("请输入往来限额(为零表示不设上限)"),
             .items = {fromInput(e1, QStringLiteral("应收上限"), 0), last(fromInput(e2, QStringLiteral("应付上限"), 1))},
             .checks = {required(e1, QStringLiteral("请输入应收上限")), required(e2, QStringLiteral("请输入应付上限")),
                        numbers({e1, e2})},
             .results = {e1, e2, QStringLiteral("checkbox1")}};
    l.checkBox = CheckBox{.caption = QStringLiteral("统一设置当前列表的应收应付上限"), .width = 210};
    l.heightPad = 5;
    t.push_back(l);
  }
  t.push_back(Layout{.kinds = {QStringLiteral("积分率设置")},
                     .caption = QStringLiteral("积分率设置"),
                     .prompt = QStringLiteral("请输入积分率"),
                     .items = {last(edit(e1, QStringLiteral("每消费100所对应的积分")))},
                     .checks = {numbers({e1})},
                     .results = {e1},
                     .confirms = true});
  // Nothing is prefilled and blanks are allowed. The number checks are separate, one control
  // apiece, so that each can name its own field in the message; unit and class are free text and
  // have none.
  t.push_back(Layout{
      .kinds = {QStringLiteral("商品批量修改")},
      .caption = QStringLiteral("商品批量修改"),
      .prompt = QStringLiteral("请输入需要修改的内容"),
      .rowGap = 15,
      .items = {edit(e1, QStringLiteral("提成比率(0.00)")), edit(e2, QStringLiteral("提成金额")),
                edit(e3, QStringLiteral("每消费100所对应的积分")), edit(e4, QStringLiteral("计量单位")),
                last(picked(edit(e5, QStringLiteral("类别"), 370), 3))},
      .heightPad = 15,
      .checks = {Check{.op = Op::NumberIfFilled, .controls = {e1}, .message = QStringLiteral("提成比例请输入数字。")},
                 Check{.op = Op::NumberIfFilled, .controls = {e2}, .message = QStringLiteral("提成金额请输入数字。")},
                 Check{.op = Op::NumberIfFilled, .controls = {e3}, .message = QStringLiteral("几分比例请输入数字。")}},
      .results = edits(1, 5),
      .confirms = true});
  // The order of the checks matters. With 100 and an empty field, the empty one becomes "0", both
  // are numbers and the pair passes; with 100 and 50 the last check refuses it, because only one
  // of the two may differ from zero.
  t.push_back(Layout{.kinds = {QStringLiteral("期初应收应付款")},
                     .caption = QStringLiteral("期初应收应付款"),
                     .prompt = QStringLiteral("请输入期初应收款和应付款"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("期初应收款"), 0), last(fromInput(e2, QStringLiteral("期初应付款"), 1))},
                     .checks = {emptyBecomes({e1, e2}, QStringLiteral("0")), numbers({e1, e2}),
                                Check{.op = Op::NotBothNonZero, .controls = {e1, e2},
                                      .message = QStringLiteral("应收款和应付款不能同时为非零值。")}},
                     .results = {e1, e2}});
  t.push_back(Layout{.kinds = {QStringLiteral("期初客户消费金额")},
                     .caption = QStringLiteral("期初客户消费金额消费积分"),
                     .prompt = QStringLiteral("请输入期初客户消费金额及消费积分"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("期初消费金额"), 0), last(fromInput(e2, QStringLiteral("期初消费积分"), 1))},
                     .checks = {emptyBecomes({e1, e2}, QStringLiteral("0")), numbers({e1, e2})},
                     .results = {e1, e2}});

  // Sort orders and ranks: two groups side by side.
  const QString r1 = QStringLiteral("r1"), r2 = QStringLiteral("r2"), r3 = QStringLiteral("r3"), r4 = QStringLiteral("r4"),
                r5 = QStringLiteral("r5"), r6 = QStringLiteral("r6"), r7 = QStringLiteral("r7");
  // Shared by the kinds whose first group leaves r4 and r5 free. It starts with the largest first.
  const RadioGroup rankDown = direction(kRankWay, kUp, kDown, kUp, kDown, r4, r5, false);
  // The sales rank of the opticians has no layout of its own: it takes the staff rank's.
  for (const QStringList& kinds :
       {QStringList{QStringLiteral("客户销售排行"), QStringLiteral("职员销售排行"), QStringLiteral("仓库销售排行")},
        QStringList{QStringLiteral("验光师销售排行")}})
    for (const QString& kind : kinds) t.push_back(sortKind({kind}, kind, {{kRankBy, salesFigures()}, rankDown}));
  // Can't use rankDown: the fourth button of its own group is already called r4, so the direction
  // buttons move on to r5 and r6.
  t.push_back(sortKind({QStringLiteral("客户备注排序")}, QStringLiteral("客户备注排序"),
                       {{kSortBy,
                         {chosen(radio(r1, QStringLiteral("按日期排序"), QStringLiteral("rq"))),
                          radio(r2, QStringLiteral("按主题排序"), QStringLiteral("zt")),
                          radio(r3, QStringLiteral("按类别排序"), QStringLiteral("class")),
                          radio(r4, QStringLiteral("按经手人排序"), QStringLiteral("jsr"))}},
                        direction(kRankWay, kUp, kDown, kUp, kDown, r5, r6, false)}));
  {
    // A fresh list from salesFigures(), so the buttons added here don't reach the other rank
    // kinds. They skip to r6 and r7 because r4 and r5 are the direction buttons.
    std::vector<Radio> goods = salesFigures();
    goods.push_back(radio(r6, QStringLiteral("按商品编号排序"), QStringLiteral("number")));
    goods.push_back(radio(r7, QStringLiteral("按商品全名排序"), QStringLiteral("name")));
    t.push_back(sortKind({QStringLiteral("商品销售排行")}, QStringLiteral("商品销售排行"), {{kRankBy, goods}, rankDown}));
  }
  // Pushed as two entries and not as one with two kinds, since the caption is the kind's own name.
  // The answers are complete column lists: sorting by class also sorts by number and name within a
  // class.
  for (const QString& kind : {QStringLiteral("库存查询排序"), QStringLiteral("库存盘点排序")})
    t.push_back(sortKind({kind}, kind,
                         {{kSortBy,
                           {radio(r1, QStringLiteral("按商品编号排序"), QStringLiteral("goods.number,goods.name")),
                            chosen(radio(r2, QStringLiteral("按商品全名排序"), QStringLiteral("goods.name"))),
                            radio(r3, QStringLiteral("按商品类别排序"), QStringLiteral("goods.class,goods.number,goods.name"))}},
                          direction(kSortWay, kUpSort, kDownSort, kUp, kDown, r4, r5, true)}));
  {
    std::vector<Radio> brand = salesFigures();
    brand.push_back(radio(r6, QStringLiteral("按商品品牌排序"), QStringLiteral("pm")));
    Layout l = sortKind({QStringLiteral("品牌销售排行")}, QStringLiteral("品牌销售排行"), {{kRankBy, brand}, rankDown});
    l.radioTail = 20;
    t.push_back(l);
  }
  // The direction answers are kUpSort and kDownSort here, not kUp and kDown as in the stock kinds
  // above, so code that reads the answer has to compare with the text of this kind.
  t.push_back(sortKind({QStringLiteral("平均可销天数排序")}, QStringLiteral("平均可销天数排序"),
                       {{kSortBy,
                         {radio(r1, QStringLiteral("按库存数量排序"), QStringLiteral("kcnumber")),
                          wide(radio(r2, QStringLiteral("按平均日销量排序"), QStringLiteral("pjxsnumber")), 130),
                          wide(chosen(radio(r3, QStringLiteral("按平均可销天数排序"), QStringLiteral("kxdays"))), 130)}},
                        direction(kSortWay, kUpSort, kDownSort, kUpSort, kDownSort, r4, r5, true)}));
  const QString ascending = QStringLiteral("升序排列"), descending = QStringLiteral("降序排列");
  // The names don't follow the screen order: r7 sits between r3 and r4. These buttons have no
  // answer text of their own, and the direction buttons answer with their captions.
  t.push_back(sortKind({QStringLiteral("往来客商排序")}, QStringLiteral("往来客商排序"),
                       {{kSortBy,
                         {radio(r1, QStringLiteral("按客商编号排序")), radio(r2, QStringLiteral("按客商全名排序")),
                          radio(r3, QStringLiteral("按客商类别排序")), radio(r7, QStringLiteral("按客户生日排序")),
                          chosen(radio(r4, QStringLiteral("按消费金额排序")))}},
                        direction(kSortWay, ascending, descending, ascending, descending, r5, r6, false)}));
  // Same arrangement as 往来客商排序, with r7 in fourth place, but it starts with the first button and
  // ascending order.
  t.push_back(sortKind({QStringLiteral("物价管理排序")}, QStringLiteral("物价管理排序"),
                       {{kSortBy,
                         {chosen(radio(r1, QStringLiteral("按商品编号排序"))), radio(r2, QStringLiteral("按商品全名排序")),
                          radio(r3, QStringLiteral("按零售价格排序")), radio(r7, QStringLiteral("按批发价格排序")),
                          radio(r4, QStringLiteral("按最近进价排序"))}},
                        direction(kSortWay, ascending, descending, ascending, descending, r5, r6, true)}));
  // One layout serves both kinds, so a change to its buttons affects both. Five buttons in the
  // first group push the direction buttons to r6 and r7.
  t.push_back(sortKind({QStringLiteral("职员销售业绩排行"), QStringLiteral("客户销售统计")}, QStringLiteral("排序条件"),
                       {{kSortBy,
                         {chosen(radio(r1, QStringLiteral("按销售收入排序"), QStringLiteral("xssr"))),
                          radio(r2, QStringLiteral("按销售毛利排序"), QStringLiteral("xsml")),
                          radio(r3, QStringLiteral("按其它收入排序"), QStringLiteral("qtsr")),
                          radio(r4, QStringLiteral("按费用合计排序"), QStringLiteral("fyhj")),
                          radio(r5, QStringLiteral("按本期创利排序"), QStringLiteral("bqcl"))}},
                        direction(kSortWay, kUpSort, kDownSort, kUpSort, kDownSort, r6, r7, false)}));
  // Both debt ranks below take a copy of this list, so their first groups stay the same. They
  // differ in the second group: 职员应收应付款排行 names its buttons r3 and r4 and answers with kUpSort or
  // kDownSort, while 应收应付排行 uses r4 and r5 and answers with kUp or kDown.
  const std::vector<Radio> debts = {chosen(radio(r1, QStringLiteral("按应收款排序"), QStringLiteral("ysmoney"))),
                                    radio(r2, QStringLiteral("按应付款排序"), QStringLiteral("yfmoney"))};
  t.push_back(sortKind({QStringLiteral("职员应收应付款排行")}, QStringLiteral("排序条件"),
                       {{kSortBy, debts}, direction(kSortWay, kUpSort, kDownSort, kUpSort, kDownSort, r3, r4, false)}));
  t.push_back(sortKind({QStringLiteral("应收应付排行")}, QStringLiteral("应收应付排行"),
                       {{kSortBy, debts}, direction(kSortWay, kUpSort, kDownSort, kUp, kDown, r4, r5, false)}));

  // One group.
  const QString choose = QStringLiteral("选择");
  // The names run r1, r2, r3, r5, without r4; code that goes by button name must not assume they
  // are consecutive.
  t.push_back(sortKind({QStringLiteral("价格方式")}, choose,
                       {{QStringLiteral("请选择价格方式"),
                         {chosen(radio(r1, QStringLiteral("成本均价"))), radio(r2, QStringLiteral("进货价")),
                          radio(r3, QStringLiteral("零售价")), radio(r5, QStringLiteral("调拨价"))}}}));
  // The answers are whole column lists, and the second column settles the order within equal
  // values of the first: by customer and then goods, or the other way round.
  t.push_back(sortKind({QStringLiteral("借进商品排序"), QStringLiteral("借出商品排序")}, choose,
                       {{kSortWay,
                         {chosen(radio(r1, QStringLiteral("按往来客商排序"), QStringLiteral("customer.name,goods.name"))),
                          radio(r2, QStringLiteral("按商品全名排序"), QStringLiteral("goods.name,customer.name"))}}}));
  {
    std::vector<Radio> documents = {wide(chosen(radio(r1, QStringLiteral("按单据录入顺序排序"))), 200),
                                    wide(radio(r2, QStringLiteral("按单据日期排序")), 200),
                                    wide(radio(r3, QStringLiteral("按单据编号排序")), 200)};
    // Takes its copy of the buttons now, while there are three. The fourth, for the order number,
    // is added to the list only afterwards and so reaches 单据排序 alone; moving this line below the
    // push_back would give the drafts that button too.
    Layout drafts = sortKind({QStringLiteral("草稿排序")}, choose, {{kSortWay, documents}}, 270);
    drafts.radioTail = -10;  // the group box ends 10 below the last button
    documents.push_back(wide(radio(r4, QStringLiteral("按订单编号排序")), 200));
    Layout l = sortKind({QStringLiteral("单据排序")}, choose, {{kSortWay, documents}}, 270);
    l.checkBox = CheckBox{.caption = QStringLiteral("过滤掉红字反冲单据"), .width = 200, .bevelLeft = 1,
                          .belowLastTop = false, .bevelOffset = 5, .bevelWidth = 268};
    l.heightPad = 5;
    // The name has a leading "!", which the checkbox1 of the other kinds lacks. It belongs to the
    // result entry and not to the control's name, so it must stay in place.
    l.results = {QStringLiteral("!checkbox1")};
    t.push_back(l);
    t.push_back(drafts);
  }
  // Answers with a single column, unlike the borrowing kinds above, which add a second one.
  t.push_back(sortKind({QStringLiteral("进货订单排序"), QStringLiteral("销售订单排序")}, QStringLiteral("选择排序"),
                       {{kSortWay,
                         {chosen(radio(r1, QStringLiteral("按往来客商排序"), QStringLiteral("customer.name"))),
                          radio(r2, QStringLiteral("按商品全名排序"), QStringLiteral("goods.name"))}}}));
  // These three kinds ask for nothing but the direction, so the direction buttons are the first
  // group and start at r1. Largest first is selected.
  t.push_back(sortKind({QStringLiteral("职员回款统计"), QStringLiteral("职员客户回款详情"), QStringLiteral("客户回款详情")},
                       QStringLiteral("排序方式"),
                       {direction(kSortWay, kUpSort, kDownSort, kUp, kDown, r1, r2, false)}));
  addSearchAndOtherKinds(t);
  return t;
}

}  // namespace

// Gives "0.25", "0.50" and so on up to "3.00". Multiplying the counter avoids adding up errors,
// and 0.25 is exact in binary, so two decimals show the true value.
QStringList powerSteps() {
  QStringList out;
  for (int i = 1; i <= 12; ++i) out << QString::number(i * 0.25, 'f', 2);
  return out;
}

// The number of whole quarter steps in a power, with the sign dropped and a remainder cut off:
// -1.30 gives 1.30 / 0.25 = 5.2, so 5, and 0.20 gives 0. The power must be finite and small enough
// for the quotient to fit in qint64.
qint64 quarterSteps(double power) { return qint64(std::trunc(std::fabs(power) / 0.25)); }

namespace {
// ASCII letters only: the pinyin initials are ASCII, other characters stay as typed.
QString asciiCase(const QString& text, bool upper) {
  // Works on a copy and changes only characters below 128: with upper set, "zh镜" becomes "ZH镜".
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() < 128) c = upper ? c.toUpper() : c.toLower();
  return out;
}
}  // namespace

// Gives one SQL comparison for a filled field. The value goes through quoted(), containing() or
// the number conversion before it enters the text, while the column is inserted as it stands and
// so has to come from the layout table.
QString conditionText(const Condition& condition, const QString& value) {
  const QString& column = condition.column;
  // Worked out for all shapes, though only the number and power shapes use it. Text that can't be
  // parsed counts as 0, so the layouts check such fields with NumberIfFilled beforehand. Writing
  // out the parsed number also means the typed text itself never enters these conditions.
  const QString number = db::formatNumber(db::parseNumber(value).value_or(0));
  switch (condition.shape) {
    case Condition::Shape::Contains: return column + QStringLiteral(" like ") + containing(value);
    case Condition::Shape::Equals: return column + QLatin1Char('=') + quoted(value);
    // Compares as text, which suits dates only when they are written with leading zeros:
    // '2001-02-01' sorts before '2001-10-01', but '2001-2-1' would sort after it.
    case Condition::Shape::TextFrom: return column + QStringLiteral(">=") + quoted(value);
    case Condition::Shape::TextTo: return column + QStringLiteral("<=") + quoted(value);
    case Condition::Shape::NumberFrom: return column + QStringLiteral(">=") + number;
    case Condition::Shape::NumberTo: return column + QStringLiteral("<=") + number;
    // The column holds text, hence the cast. Blank text casts to 0 in databases such as SQLite and
    // would then pass a lower bound like -3, so blank rows are excluded first. The brackets keep
    // the two parts together when the result is joined to other conditions.
    case Condition::Shape::PowerFrom:
      return QLatin1Char('(') + column + QStringLiteral("<>'' and CAST(") + column + QStringLiteral(" AS REAL)>=") + number +
             QLatin1Char(')');
    case Condition::Shape::PowerTo: return QStringLiteral("CAST(") + column + QStringLiteral(" AS REAL)<=") + number;
    // Tries the value in capitals and in small letters: "zh" looks for ZH or zh. The brackets are
    // essential, because "and" binds tighter than "or" in SQL, and without them a joined condition
    // would apply to one half only.
    case Condition::Shape::Spelling:
      return QLatin1Char('(') + column + QStringLiteral(" like ") + containing(asciiCase(value, true)) + QStringLiteral(" or ") +
             column + QStringLiteral(" like ") + containing(asciiCase(value, false)) + QLatin1Char(')');
  }
  // Reached only by a shape without a case above. A new shape needs its own case, or its condition
  // comes out empty.
  return {};
}

// Expects lines ended by "\n" alone: "a\nb" becomes "a\r\nb". Text that already has "\r\n" would
// end up with a doubled "\r". Empty lines, and one at the end, are kept because split() keeps
// empty parts.
QString crlfLines(const QString& memoText) { return memoText.split(QLatin1Char('\n')).join(QStringLiteral("\r\n")); }

// Finds the picker for a tag set by picked(). The result points into a static table, so it stays
// valid and must not be deleted; it is null for a tag outside the table, such as 0.
const PickerTag* pickerOf(int tag) {
  // Filters for the two dictionary pickers. Tags 10 and 11 share the first and 12 and 13 the
  // second, because the start and the end of a range choose from the same values but need tags of
  // their own.
  static const QString models = QStringLiteral("mkey='数据字典' and pname='型号'");
  static const QString colours = QStringLiteral("mkey='数据字典' and pname='颜色'");
  static const QString name = QStringLiteral("name");
  static const PickerTag tags[] = {
      {1, QStringLiteral("零售客户选择"), false, name, {}}, {2, QStringLiteral("员工选择"), false, name, {}},
      {3, QStringLiteral("商品类别"), true, {}, {}},        {4, QStringLiteral("零售客户类别"), true, {}, {}},
      {5, QStringLiteral("员工类别"), true, {}, {}},        {6, QStringLiteral("科目类别"), true, {}, {}},
      {7, QStringLiteral("分店仓库选择"), false, name, {}}, {8, QStringLiteral("短信选择"), false, name, {}},
      {9, QStringLiteral("短信类别"), true, {}, {}},
      {10, QStringLiteral("型号选择"), false, QStringLiteral("pvalue"), models},
      {11, QStringLiteral("型号选择"), false, QStringLiteral("pvalue"), models},
      {12, QStringLiteral("颜色选择"), false, QStringLiteral("pvalue"), colours},
      {13, QStringLiteral("颜色选择"), false, QStringLiteral("pvalue"), colours},
      {14, QStringLiteral("品名选择"), false, QStringLiteral("pm"), {}, true},
      {15, QStringLiteral("膜层情况选择"), false, QStringLiteral("mcqk"), {}, true},
      {16, QStringLiteral("折射率选择"), false, QStringLiteral("zsl"), {}, true},
  };
  for (const PickerTag& t : tags)
    if (t.tag == tag) return &t;
  return nullptr;
}

// Built on the first call; C++ guarantees that this happens once even when threads arrive
// together. The table is const from then on, so references and pointers into it remain valid.
const std::vector<Layout>& layouts() {
  static const std::vector<Layout> table = buildTable();
  return table;
}

// Matches the kind's exact text, not the caption, and returns null when no layout lists it, which
// the caller has to handle. The pointer belongs to the table.
const Layout* findLayout(const QString& kind) {
  // The loop variable has to stay a reference: with a copy, the address returned would point to an
  // object that is gone when the function ends.
  for (const Layout& l : layouts())
    if (l.kinds.contains(kind)) return &l;
  return nullptr;
}

}  // namespace dialogs
