// The input dialog kinds of ranges: model and colour ranges, power ranges, lens quantity and price.
#include "kindbuilders.h"

namespace dialogs::kinds {

// Appends a model and colour range, a power range and a lens quantity with price to the table. The
// two range kinds put a "to" edit on the row of its start with toEnd(), check each pair as one
// range and leave the answer to their produce setting, while the last kind lists its edits as
// results. Each layout is finished before it is pushed, since push_back stores a copy.
void addRangeKinds(std::vector<Layout>& t) {
  const QString e1 = QStringLiteral("edit1"), e2 = QStringLiteral("edit2"), e3 = QStringLiteral("edit3"), e4 = QStringLiteral("edit4");
  {
    // The input index follows from the tag: 10 gives input 0, the others give 1. So edit1 starts
    // from input 0 and edit3, with tag 12, from input 1; the "to" ends carry an index too but
    // start empty.
    auto rangeEdit = [](const QString& name, const QString& label, Initial initial, int tag) {
      Item i = edit(name, label, 120, initial, tag == 10 ? 0 : 1);
      i.control = Control::ReadOnlyEdit;
      return picked(i, tag);
    };
    // toEnd() keeps each end on the row of its start, so four items take two rows and the group
    // height is 30 + 2 * 30 = 90. That sum repeats rowPitch by hand, so a change of pitch or rows
    // has to be made there as well. Required covers the two starts, not the ends.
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
    // Copied to share the list of steps and the width. Clearing newRow puts it beside the first
    // combo, and Enter::Ok is set after the copy so that the first combo does not get it.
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
    // edit() takes no start text, so it is filled in by position: 1 and 3 are edit2 and edit4, the
    // two items with Initial::Text. An item inserted ahead of them would shift these indices.
    l.items[1].text = QStringLiteral("6.00");
    l.items[3].text = QStringLiteral("0.00");
    t.push_back(l);
  }
  // There is no Required check, so either edit may stay empty; the number check concerns what is
  // filled in.
  t.push_back(Layout{.kinds = {QStringLiteral("镜片数量价格录入")},
                     .caption = QStringLiteral("镜片数量价格"),
                     .prompt = QStringLiteral("请输入数量和价格"),
                     .rowGap = 15,
                     .items = {edit(e1, QStringLiteral("镜片数量"), 120), last(edit(e2, QStringLiteral("镜片价格"), 120))},
                     .checks = {Check{.op = Op::NumberIfFilled, .controls = {e1, e2}, .message = kNumber}},
                     .results = {e1, e2}});
}

}  // namespace dialogs::kinds
