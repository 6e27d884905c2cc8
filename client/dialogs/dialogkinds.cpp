#include "dialogkinds.h"

#include <cmath>

namespace dialogs {

namespace {

using Op = Check::Op;

const QString kNumber = QStringLiteral("请输入数字。");
const QString kDateFormat = QStringLiteral("日期的格式应为'xxxx-xx-xx',例如：'2001-01-01'。");
const QString kStartAboveEnd = QStringLiteral("起始度数不能大于终止度数。");

Item edit(const QString& name, const QString& label, int width = 150, Initial initial = Initial::Empty, int input = 0) {
  return Item{.name = name, .label = label, .width = width, .initial = initial, .input = input};
}
Item fromInput(const QString& name, const QString& label, int input, int width = 150) {
  return edit(name, label, width, Initial::Input, input);
}
Item last(Item item) {
  item.enter = Enter::Ok;
  return item;
}
Item dateEdit(const QString& name, const QString& label, int input, const QString& button) {
  Item item = fromInput(name, label, input, 120);
  item.dateButton = button;
  item.enter = Enter::Nothing;
  return item;
}
// The "to" end of a range, on the row of its start.
Item toEnd(Item item, int labelGap) {
  item.newRow = false;
  item.gapBefore = 15;
  item.labelGap = labelGap;
  return item;
}
Item picked(Item item, int tag) {
  item.tag = tag;
  return item;
}
Item lineUp(Item item) {
  item.labelGap = 9;  // a label narrower by half a character
  return item;
}
Item onlyWhen(Item item, InputIs when) {
  item.when = std::move(when);
  return item;
}

QStringList edits(int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i) out << QStringLiteral("edit%1").arg(i);
  return out;
}

Check required(const QString& control, const QString& message, bool focus = false) {
  return Check{.op = Op::Required, .controls = {control}, .message = message, .focus = focus};
}
Check numbers(const QStringList& controls, bool focus = false) {
  return Check{.op = Op::Number, .controls = controls, .message = kNumber, .focus = focus};
}
Check emptyBecomes(const QStringList& controls, const QString& text) {
  return Check{.op = Op::EmptyBecomes, .controls = controls, .message = text};
}
Check dateText(const QString& control) {
  return Check{.op = Op::DateText, .controls = {control}, .message = kDateFormat, .focus = true};
}

// The due-date kinds: date edits, a bevel and the box that applies them to the whole list.
Layout dueDates(const QString& kind, const QString& prompt, std::vector<Item> items, const QString& checkCaption,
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

Radio radio(const QString& name, const QString& caption, const QString& answer = QString(), bool checked = false) {
  return Radio{.name = name, .caption = caption, .answer = answer, .checked = checked};
}
Radio chosen(Radio r) {
  r.checked = true;
  return r;
}
Radio wide(Radio r, int width) {
  r.width = width;
  return r;
}

Layout sortKind(const QStringList& kinds, const QString& caption, std::vector<RadioGroup> groups, int groupWidth = 170) {
  Layout l{.kinds = kinds, .caption = caption};
  l.radioGroups = std::move(groups);
  l.radioGroupWidth = groupWidth;
  l.extraWidth = 25;
  return l;
}

// The buttons of the rank kinds that order by sales figures.
std::vector<Radio> salesFigures() {
  return {radio(QStringLiteral("r1"), QStringLiteral("按销售数量排行"), QStringLiteral("xssl")),
          chosen(radio(QStringLiteral("r2"), QStringLiteral("按销售金额排行"), QStringLiteral("xsje"))),
          radio(QStringLiteral("r3"), QStringLiteral("按销售毛利排行"), QStringLiteral("ml"))};
}
const QString kRankBy = QStringLiteral("请选择按什么进行排行");
const QString kSortBy = QStringLiteral("请选择按什么进行排序");
const QString kRankWay = QStringLiteral("请选择排行方式");
const QString kSortWay = QStringLiteral("请选择排序方式");
const QString kUp = QStringLiteral("从小到大排行");
const QString kDown = QStringLiteral("从大到小排行");
const QString kUpSort = QStringLiteral("从小到大排序");
const QString kDownSort = QStringLiteral("从大到小排序");

// Direction buttons: captions and answers as each kind has them.
RadioGroup direction(const QString& prompt, const QString& up, const QString& down, const QString& upAnswer,
                     const QString& downAnswer, const QString& upName, const QString& downName, bool upChecked) {
  return {prompt,
          {Radio{upName, up, upAnswer, upChecked}, Radio{downName, down, downAnswer, !upChecked}}};
}

std::vector<Layout> buildTable() {
  std::vector<Layout> t;
  const QString e1 = QStringLiteral("edit1"), e2 = QStringLiteral("edit2"), e3 = QStringLiteral("edit3"),
                e4 = QStringLiteral("edit4"), e5 = QStringLiteral("edit5");

  // Dates and periods.
  {
    Layout l{.kinds = {QStringLiteral("日期录入")}, .prompt = QStringLiteral("请输入日期"), .firstRowTop = 34};
    Item from{.name = e1, .control = Control::ReadOnlyEdit, .width = 73, .initial = Initial::WorkDate,
              .dateButton = QStringLiteral("DateTimePicker2"), .enter = Enter::Ok};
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
    auto rangeEdit = [](const QString& name, const QString& label, Initial initial, int tag) {
      Item i = edit(name, label, 120, initial, tag == 10 ? 0 : 1);
      i.control = Control::ReadOnlyEdit;
      return picked(i, tag);
    };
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
    Item cylinderStep = sphereStep;
    cylinderStep.name = QStringLiteral("combobox2");
    cylinderStep.label = QStringLiteral("散光度间隔：");
    cylinderStep.newRow = false;
    cylinderStep.enter = Enter::Ok;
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
    l.items[1].text = QStringLiteral("6.00");
    l.items[3].text = QStringLiteral("0.00");
    t.push_back(l);
  }
  t.push_back(Layout{.kinds = {QStringLiteral("镜片数量价格录入")},
                     .caption = QStringLiteral("镜片数量价格"),
                     .prompt = QStringLiteral("请输入数量和价格"),
                     .rowGap = 15,
                     .items = {edit(e1, QStringLiteral("镜片数量"), 120), last(edit(e2, QStringLiteral("镜片价格"), 120))},
                     .checks = {Check{.op = Op::NumberIfFilled, .controls = {e1, e2}, .message = kNumber}},
                     .results = {e1, e2}});

  // Quantities, prices and amounts.
  {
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
    const InputIs byPrice{2, QStringLiteral("false")};
    const InputIs byAmount{2, QStringLiteral("false"), true};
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
    Layout l{.kinds = {QStringLiteral("修改零售折扣")},
             .caption = QStringLiteral("修改零售折扣"),
             .prompt = QStringLiteral("请输入零售折扣"),
             .rowGap = 15,
             .checks = {emptyBecomes(edits(1, 8), QStringLiteral("0")), numbers(edits(1, 8), true)},
             .results = edits(1, 8)};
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
    Item upper = fromInput(e2, QStringLiteral("库存上限"), 0, 120);
    upper.rowGap = 11;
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
  const RadioGroup rankDown = direction(kRankWay, kUp, kDown, kUp, kDown, r4, r5, false);
  // The sales rank of the opticians has no layout of its own: it takes the staff rank's.
  for (const QStringList& kinds :
       {QStringList{QStringLiteral("客户销售排行"), QStringLiteral("职员销售排行"), QStringLiteral("仓库销售排行")},
        QStringList{QStringLiteral("验光师销售排行")}})
    for (const QString& kind : kinds) t.push_back(sortKind({kind}, kind, {{kRankBy, salesFigures()}, rankDown}));
  t.push_back(sortKind({QStringLiteral("客户备注排序")}, QStringLiteral("客户备注排序"),
                       {{kSortBy,
                         {chosen(radio(r1, QStringLiteral("按日期排序"), QStringLiteral("rq"))),
                          radio(r2, QStringLiteral("按主题排序"), QStringLiteral("zt")),
                          radio(r3, QStringLiteral("按类别排序"), QStringLiteral("class")),
                          radio(r4, QStringLiteral("按经手人排序"), QStringLiteral("jsr"))}},
                        direction(kRankWay, kUp, kDown, kUp, kDown, r5, r6, false)}));
  {
    std::vector<Radio> goods = salesFigures();
    goods.push_back(radio(r6, QStringLiteral("按商品编号排序"), QStringLiteral("number")));
    goods.push_back(radio(r7, QStringLiteral("按商品全名排序"), QStringLiteral("name")));
    t.push_back(sortKind({QStringLiteral("商品销售排行")}, QStringLiteral("商品销售排行"), {{kRankBy, goods}, rankDown}));
  }
  for (const QString kind : {QStringLiteral("库存查询排序"), QStringLiteral("库存盘点排序")})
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
  t.push_back(sortKind({QStringLiteral("平均可销天数排序")}, QStringLiteral("平均可销天数排序"),
                       {{kSortBy,
                         {radio(r1, QStringLiteral("按库存数量排序"), QStringLiteral("kcnumber")),
                          wide(radio(r2, QStringLiteral("按平均日销量排序"), QStringLiteral("pjxsnumber")), 130),
                          wide(chosen(radio(r3, QStringLiteral("按平均可销天数排序"), QStringLiteral("kxdays"))), 130)}},
                        direction(kSortWay, kUpSort, kDownSort, kUpSort, kDownSort, r4, r5, true)}));
  const QString ascending = QStringLiteral("升序排列"), descending = QStringLiteral("降序排列");
  t.push_back(sortKind({QStringLiteral("往来客商排序")}, QStringLiteral("往来客商排序"),
                       {{kSortBy,
                         {radio(r1, QStringLiteral("按客商编号排序")), radio(r2, QStringLiteral("按客商全名排序")),
                          radio(r3, QStringLiteral("按客商类别排序")), radio(r7, QStringLiteral("按客户生日排序")),
                          chosen(radio(r4, QStringLiteral("按消费金额排序")))}},
                        direction(kSortWay, ascending, descending, ascending, descending, r5, r6, false)}));
  t.push_back(sortKind({QStringLiteral("物价管理排序")}, QStringLiteral("物价管理排序"),
                       {{kSortBy,
                         {chosen(radio(r1, QStringLiteral("按商品编号排序"))), radio(r2, QStringLiteral("按商品全名排序")),
                          radio(r3, QStringLiteral("按零售价格排序")), radio(r7, QStringLiteral("按批发价格排序")),
                          radio(r4, QStringLiteral("按最近进价排序"))}},
                        direction(kSortWay, ascending, descending, ascending, descending, r5, r6, true)}));
  t.push_back(sortKind({QStringLiteral("职员销售业绩排行"), QStringLiteral("客户销售统计")}, QStringLiteral("排序条件"),
                       {{kSortBy,
                         {chosen(radio(r1, QStringLiteral("按销售收入排序"), QStringLiteral("xssr"))),
                          radio(r2, QStringLiteral("按销售毛利排序"), QStringLiteral("xsml")),
                          radio(r3, QStringLiteral("按其它收入排序"), QStringLiteral("qtsr")),
                          radio(r4, QStringLiteral("按费用合计排序"), QStringLiteral("fyhj")),
                          radio(r5, QStringLiteral("按本期创利排序"), QStringLiteral("bqcl"))}},
                        direction(kSortWay, kUpSort, kDownSort, kUpSort, kDownSort, r6, r7, false)}));
  const std::vector<Radio> debts = {chosen(radio(r1, QStringLiteral("按应收款排序"), QStringLiteral("ysmoney"))),
                                    radio(r2, QStringLiteral("按应付款排序"), QStringLiteral("yfmoney"))};
  t.push_back(sortKind({QStringLiteral("职员应收应付款排行")}, QStringLiteral("排序条件"),
                       {{kSortBy, debts}, direction(kSortWay, kUpSort, kDownSort, kUpSort, kDownSort, r3, r4, false)}));
  t.push_back(sortKind({QStringLiteral("应收应付排行")}, QStringLiteral("应收应付排行"),
                       {{kSortBy, debts}, direction(kSortWay, kUpSort, kDownSort, kUp, kDown, r4, r5, false)}));

  // One group.
  const QString choose = QStringLiteral("选择");
  t.push_back(sortKind({QStringLiteral("价格方式")}, choose,
                       {{QStringLiteral("请选择价格方式"),
                         {chosen(radio(r1, QStringLiteral("成本均价"))), radio(r2, QStringLiteral("进货价")),
                          radio(r3, QStringLiteral("零售价")), radio(r5, QStringLiteral("调拨价"))}}}));
  t.push_back(sortKind({QStringLiteral("借进商品排序"), QStringLiteral("借出商品排序")}, choose,
                       {{kSortWay,
                         {chosen(radio(r1, QStringLiteral("按往来客商排序"), QStringLiteral("customer.name,goods.name"))),
                          radio(r2, QStringLiteral("按商品全名排序"), QStringLiteral("goods.name,customer.name"))}}}));
  {
    std::vector<Radio> documents = {wide(chosen(radio(r1, QStringLiteral("按单据录入顺序排序"))), 200),
                                    wide(radio(r2, QStringLiteral("按单据日期排序")), 200),
                                    wide(radio(r3, QStringLiteral("按单据编号排序")), 200)};
    Layout drafts = sortKind({QStringLiteral("草稿排序")}, choose, {{kSortWay, documents}}, 270);
    drafts.radioTail = -10;  // the group box ends 10 below the last button
    documents.push_back(wide(radio(r4, QStringLiteral("按订单编号排序")), 200));
    Layout l = sortKind({QStringLiteral("单据排序")}, choose, {{kSortWay, documents}}, 270);
    l.checkBox = CheckBox{.caption = QStringLiteral("过滤掉红字反冲单据"), .width = 200, .bevelLeft = 1,
                          .belowLastTop = false, .bevelOffset = 5, .bevelWidth = 268};
    l.heightPad = 5;
    l.results = {QStringLiteral("!checkbox1")};
    t.push_back(l);
    t.push_back(drafts);
  }
  t.push_back(sortKind({QStringLiteral("进货订单排序"), QStringLiteral("销售订单排序")}, QStringLiteral("选择排序"),
                       {{kSortWay,
                         {chosen(radio(r1, QStringLiteral("按往来客商排序"), QStringLiteral("customer.name"))),
                          radio(r2, QStringLiteral("按商品全名排序"), QStringLiteral("goods.name"))}}}));
  t.push_back(sortKind({QStringLiteral("职员回款统计"), QStringLiteral("职员客户回款详情"), QStringLiteral("客户回款详情")},
                       QStringLiteral("排序方式"),
                       {direction(kSortWay, kUpSort, kDownSort, kUp, kDown, r1, r2, false)}));
  return t;
}

}  // namespace

QStringList powerSteps() {
  QStringList out;
  for (int i = 1; i <= 12; ++i) out << QString::number(i * 0.25, 'f', 2);
  return out;
}

qint64 quarterSteps(double power) { return qint64(std::trunc(std::fabs(power) / 0.25)); }

const PickerTag* pickerOf(int tag) {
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
  };
  for (const PickerTag& t : tags)
    if (t.tag == tag) return &t;
  return nullptr;
}

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> table = buildTable();
  return table;
}

const Layout* findLayout(const QString& kind) {
  for (const Layout& l : layouts())
    if (l.kinds.contains(kind)) return &l;
  return nullptr;
}

}  // namespace dialogs
