// The input dialog kinds of quantities, prices and amounts.
#include "kindbuilders.h"

namespace dialogs::kinds {

// Appends the layouts to the table without showing or checking anything itself. Items, checks and
// results are tied together only by control names, so renaming an input means changing all three.
// The order of results is the order in which the opener receives the values. Checks run as listed,
// which is why the tests for empty text and the replacement of empty text stand before the number
// test: an empty input first gets its own message or its default.
void addAmountKinds(std::vector<Layout>& t) {
  const QString e1 = QStringLiteral("edit1"), e2 = QStringLiteral("edit2"), e3 = QStringLiteral("edit3"), e4 = QStringLiteral("edit4"), e5 = QStringLiteral("edit5");
  {
    // Two inputs of the opener serve one row: Inputs[0] is the first text of the edit and
    // Inputs[1] replaces "%1" in the label. Inputs {"12.5", "A"} thus show "A的成本单价" with 12.5 in
    // the edit.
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
  // Unlike the cost price above, 0 is a valid answer here, since a count may find nothing; only an
  // empty text is turned away by the first check.
  t.push_back(Layout{.kinds = {QStringLiteral("盘点数量")},
                     .caption = QStringLiteral("实际数量"),
                     .prompt = QStringLiteral("请输入实际数量"),
                     .items = {last(fromInput(e1, QStringLiteral("实际数量"), 0, 120))},
                     .checks = {required(e1, QStringLiteral("请输入盘点数量")), numbers({e1})},
                     .results = {e1}});
  {
    // The two conditions are exact opposites on Inputs[2], so one of them holds whatever is
    // passed; a missing third input reads as empty and selects the amount.
    const InputIs byPrice{2, QStringLiteral("false")};
    const InputIs byAmount{2, QStringLiteral("false"), true};
    // Both second items are named edit2, and only one exists at a time, so the number check and
    // the results can name edit2 without a condition, while the messages for an empty input need
    // one each. Inputs {"10", "25", "false"} show a unit price starting at 25; with "true" the row
    // asks for the amount and starts empty.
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
  // Inputs[0] to Inputs[5] fill edit1 to edit6, and the results return in that order. A cleared
  // price is turned into "0" before the number check, so it comes back as 0 instead of stopping
  // the dialog. A further price needs a new item and a wider range in both checks and in the
  // results.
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
    // The position of a label decides everything about its row: label i belongs to edit(i+1),
    // starts from Inputs[i] and is result i. The first is edit1 with Inputs[0], the last edit8
    // with Inputs[7]. Reordering the list would therefore put rates under the wrong names.
    const QStringList labels = {QStringLiteral("零售折扣"),     QStringLiteral("一级会员折扣"), QStringLiteral("二级会员折扣"),
                                QStringLiteral("三级会员折扣"), QStringLiteral("四级会员折扣"), QStringLiteral("五级会员折扣"),
                                QStringLiteral("六级会员折扣"), QStringLiteral("七级会员折扣")};
    // The items are left out here and added by the loop below. The range 1 to 8 in the checks and
    // results is written by hand and must agree with the number of labels.
    Layout l{.kinds = {QStringLiteral("修改零售折扣")},
             .caption = QStringLiteral("修改零售折扣"),
             .prompt = QStringLiteral("请输入零售折扣"),
             .rowGap = 15,
             .checks = {emptyBecomes(edits(1, 8), QStringLiteral("0")), numbers(edits(1, 8), true)},
             .results = edits(1, 8)};
    for (int i = 0; i < labels.size(); ++i) l.items.push_back(fromInput(QStringLiteral("edit%1").arg(i + 1), labels[i], i));
    // The loop gives every row the same treatment, so the last one is changed afterwards to make
    // Enter confirm the dialog instead of looking for a next input.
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
  // An empty amount is refused rather than read as 0, so a zero balance has to be typed.
  t.push_back(Layout{.kinds = {QStringLiteral("其它科目期初")},
                     .caption = QStringLiteral("科目期初"),
                     .prompt = QStringLiteral("请输入期初金额"),
                     .items = {last(fromInput(e1, QStringLiteral("期初金额"), 0))},
                     .checks = {required(e1, QStringLiteral("请输入期初金额")), numbers({e1})},
                     .results = {e1}});
  // The upper limit comes first throughout: Inputs {"100", "10"} mean at most 100 and at least 10,
  // and the results keep that order. With both edits empty, only the message about the upper limit
  // appears, because the first failing check ends the run.
  t.push_back(Layout{.kinds = {QStringLiteral("设置库存上下限")},
                     .caption = QStringLiteral("设置库存上下限"),
                     .prompt = QStringLiteral("请输入库存上下限"),
                     .items = {fromInput(e1, QStringLiteral("库存上限"), 0), last(fromInput(e2, QStringLiteral("库存下限"), 1))},
                     .checks = {required(e1, QStringLiteral("请输入库存上限")), required(e2, QStringLiteral("请输入库存下限")),
                                numbers({e1, e2})},
                     .results = {e1, e2}});
  {
    // The warehouse takes edit1 but no input of the opener, so names and inputs are shifted by
    // one: edit2 starts from Inputs[0] and edit3 from Inputs[1].
    Item upper = fromInput(e2, QStringLiteral("库存上限"), 0, 120);
    upper.rowGap = 11;
    // The warehouse is a text and is left out of the number check. The group box is measured from
    // the right edge of edit3 plus 80, not from the rightmost control.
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
    // The third result is the check box as "true" or "false", telling the opener whether the
    // limits are meant for the whole current list. As zero stands for no limit, an empty edit is
    // refused and the user has to type the 0.
    Layout l{.kinds = {QStringLiteral("往来限额")},
             .caption = QStringLiteral("设置往来限额"),
             .prompt = QStringLiteral("请输入往来限额(为零表示不设上限)"),
             .items = {fromInput(e1, QStringLiteral("应收上限"), 0), last(fromInput(e2, QStringLiteral("应付上限"), 1))},
             .checks = {required(e1, QStringLiteral("请输入应收上限")), required(e2, QStringLiteral("请输入应付上限")),
                        numbers({e1, e2})},
             .results = {e1, e2, QStringLiteral("checkbox1")}};
    // Only caption and width differ from the defaults, so the bevel still lies 25 below the top of
    // the last input.
    l.checkBox = CheckBox{.caption = QStringLiteral("统一设置当前列表的应收应付上限"), .width = 210};
    l.heightPad = 5;
    t.push_back(l);
  }
  // The edit starts empty whatever the opener passes, so a rate already in force is not shown.
  t.push_back(Layout{.kinds = {QStringLiteral("积分率设置")},
                     .caption = QStringLiteral("积分率设置"),
                     .prompt = QStringLiteral("请输入积分率"),
                     .items = {last(edit(e1, QStringLiteral("每消费100所对应的积分")))},
                     .checks = {numbers({e1})},
                     .results = {e1},
                     .confirms = true});
  // Blank edits pass, because NumberIfFilled tests only what was typed, and they come back as
  // empty texts among the five results. Each number has its own check so that the message can name
  // it; unit and category are free texts without one.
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
  // The last check compares two numbers, so it has to follow the replacement and the number check.
  // "500" with an empty second edit becomes 500 and 0 and passes; 500 with 20 is refused.
  t.push_back(Layout{.kinds = {QStringLiteral("期初应收应付款")},
                     .caption = QStringLiteral("期初应收应付款"),
                     .prompt = QStringLiteral("请输入期初应收款和应付款"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("期初应收款"), 0), last(fromInput(e2, QStringLiteral("期初应付款"), 1))},
                     .checks = {emptyBecomes({e1, e2}, QStringLiteral("0")), numbers({e1, e2}),
                                Check{.op = Op::NotBothNonZero, .controls = {e1, e2},
                                      .message = QStringLiteral("应收款和应付款不能同时为非零值。")}},
                     .results = {e1, e2}});
  // Empty edits count as 0 as in the kind above, but amount and points may both differ from zero
  // here.
  t.push_back(Layout{.kinds = {QStringLiteral("期初客户消费金额")},
                     .caption = QStringLiteral("期初客户消费金额消费积分"),
                     .prompt = QStringLiteral("请输入期初客户消费金额及消费积分"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("期初消费金额"), 0), last(fromInput(e2, QStringLiteral("期初消费积分"), 1))},
                     .checks = {emptyBecomes({e1, e2}, QStringLiteral("0")), numbers({e1, e2})},
                     .results = {e1, e2}});
}

}  // namespace dialogs::kinds
