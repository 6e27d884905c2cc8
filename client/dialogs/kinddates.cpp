// The input dialog kinds of dates and periods: the date range, the due dates and the wage month.
#include "kindbuilders.h"

namespace dialogs::kinds {

// Appends the layouts of the date range, three due-date kinds and the wage month to the caller's
// table, in that order. The date range is assembled field by field, the due dates come from
// dueDates(), and the wage month is written out whole. Checks and results refer to items by
// control name, so a renamed edit must be renamed in those lists too.
void addDateKinds(std::vector<Layout>& t) {
  const QString e1 = QStringLiteral("edit1"), e2 = QStringLiteral("edit2");
  {
    Layout l{.kinds = {QStringLiteral("日期录入")}, .caption = QStringLiteral("日期录入"), .prompt = QStringLiteral("请输入日期"),
             .firstRowTop = 34};
    Item from{.name = e1, .control = Control::ReadOnlyEdit, .width = 73, .initial = Initial::WorkDate,
              .dateButton = QStringLiteral("DateTimePicker2"), .enter = Enter::Ok};
    // Copied once the first edit is complete, so both ends share the read-only control, the width,
    // the work date and Enter::Ok. A field set on the first edit below this point would not reach
    // the second.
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
  // dueDates() turns each item into a date check and a result, then adds the box: edit1, edit2,
  // checkbox1 here. With the single edit of the next two kinds, checkbox1 is the second result
  // instead of the third.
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
}

}  // namespace dialogs::kinds
