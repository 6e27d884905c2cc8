// The input dialog kinds of searches, text messages and the remaining kinds.
#include "kindbuilders.h"

#include "common/rights.h"

#include <tuple>

namespace dialogs::kinds {

// Appends the search kinds, the single-number prompts, the text message kinds and a few remaining
// ones to the table, in the order written. A layout answers in one of two ways: with
// Produce::Conditions its conditions tie a control to a column and a shape of comparison,
// otherwise its results list the controls whose values are handed back. Items, checks, conditions
// and results are joined by control name alone, so a name has to be spelled the same in each of
// them. Where a builder has no parameter for a field, the item or layout is held in a local and
// adjusted before it is pushed.
void addSearchAndOtherKinds(std::vector<Layout>& t) {
  using Shape = Condition::Shape;
  const QString e1 = QStringLiteral("edit1"), e2 = QStringLiteral("edit2"), e3 = QStringLiteral("edit3"),
                e4 = QStringLiteral("edit4"), e5 = QStringLiteral("edit5"), e6 = QStringLiteral("edit6"),
                e7 = QStringLiteral("edit7");
  // Names the edits above 7. goodsContains() forms its names from the same pattern, so the number
  // in a condition pair has to be the number of the edit it reads.
  const auto e = [](int n) { return QStringLiteral("edit%1").arg(n); };

  // Searches: one condition per filled field.
  {
    Item to15 = toEnd(edit(e(15), QStringLiteral("至"), 120), 22);
    // Replaces the gap of 15 that toEnd() has just set. It has to come before the copy below, so
    // that the ends of both power ranges get the same gap and stand under each other.
    to15.gapBefore = 22;
    Item to17 = to15;
    to17.name = e(17);
    Item cylinders = edit(e(16), QStringLiteral("散光度范围："), 120);
    // The cylinder range is the one row here with a pitch of its own; its "to" end follows on the
    // same row.
    cylinders.rowPitch = 30;
    // The code a picker was opened on (an unknown code scanned into a line) to start from.
    Item goodsNumber = edit(e1, QStringLiteral("商品编号"));
    goodsNumber.initial = Initial::Input;
    goodsNumber.input = 0;
    // Items stand in screen order, which is not the order of their numbers: edit6 follows edit1,
    // and edit4 comes last. Tags 10 and 12 are those the model and colour range kind gives to its
    // starts. Both edits of the bottom row go through last(), so Enter::Ok holds in either. The
    // width is taken from edit4 plus 1 + 30 + 10 = 41. The number check covers the four range
    // bounds, edit14 to edit17, but not edit18 and edit19, which are searched by containment.
    Layout l{.kinds = {QStringLiteral("商品查询")},
             .caption = QStringLiteral("商品查询"),
             .prompt = kSearchPrompt,
             .rowGap = 15,
             .items = {goodsNumber, sameRow(picked(edit(e6, QStringLiteral("品名"), 170), 14), 30),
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
    // Two conditions on one column make a range: edit14 is the lower and edit15 the upper bound of
    // goods.qgd, and edit16 and edit17 do the same for goods.sgd. Each bound is a condition of its
    // own, so a range can be left open at one end.
    l.conditions.insert(l.conditions.end(), {{e(14), Shape::PowerFrom, QStringLiteral("goods.qgd")},
                                             {e(15), Shape::PowerTo, QStringLiteral("goods.qgd")},
                                             {e(16), Shape::PowerFrom, QStringLiteral("goods.sgd")},
                                             {e(17), Shape::PowerTo, QStringLiteral("goods.sgd")}});
    // Kept in a local because begin() and end() must belong to the same vector; two calls would
    // give iterators of two different ones. These three bring the conditions to 12 + 4 + 3 = 19,
    // one for each edit from 1 to 19, with the class last.
    const auto tail = goodsContains({{18, "qgd"}, {19, "sgd"}, {4, "class"}});
    l.conditions.insert(l.conditions.end(), tail.begin(), tail.end());
    t.push_back(l);
  }
  // The columns carry their table names, so these conditions suit a query in which both maincheck
  // and customer take part.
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
    // Differs from the shared dateEdit(): the edit starts empty, is 100 wide and has Enter::Ok
    // where dateEdit() sets Enter::Nothing.
    const auto date = [](const QString& name, const QString& label, const QString& button) {
      Item item = last(edit(name, label, 100));
      item.dateButton = button;
      return item;
    };
    // The number a picker was opened on (an unknown code typed into a document) to start from.
    Item partnerNumber = edit(e1, QStringLiteral("客商编号"));
    // With the input index below, this gives the same item as fromInput(e1, label, 0) at the
    // default width.
    partnerNumber.initial = Initial::Input;
    partnerNumber.input = 0;
    Item pointsTo = toEnd(edit(e7, QStringLiteral("至"), 121), 10);
    // Narrows the gap of 15 from toEnd() to 10, so that the points range is spaced like the date
    // range below it.
    pointsTo.gapBefore = 10;
    Item dateTo = date(e5, QStringLiteral("至"), QStringLiteral("DateTimePicker5"));
    dateTo.newRow = false;
    dateTo.gapBefore = 10;
    dateTo.labelGap = 10;
    // The width is measured from DateTimePicker5, the button of the second date and not an edit,
    // so the name must stay equal to the one given to dateTo. The focus is set on edit11, the
    // mobile number, although edit1 is the first item. The dates are compared with the text
    // shapes: written year first they sort as text in date order, 2001-01-31 before 2001-02-01.
    // Points use the number shapes instead, and so edit6 and edit7 have the number check.
    t.push_back(Layout{
        .kinds = {QStringLiteral("客商查询")},
        .caption = QStringLiteral("客商查询"),
        .prompt = kSearchPrompt,
        .rowGap = 15,
        .items = {partnerNumber, sameRow(edit(e(8), QStringLiteral("会员卡号")), 15),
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
  // Three searches of one form, told apart by a row of kind, caption, three labels and a tag. The
  // caption is separate because 员工查询 is shown as 职员查询. The labels are read by index, so each row
  // needs all three. The second edit searches the column name, except for 短信查询, where the
  // comparison of the kind picks content; renaming that kind in the row alone would send it back
  // to name.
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
  // Hands the typed number back as a plain result, unlike the next kind, which has the same edit
  // but makes a condition of it.
  t.push_back(Layout{.kinds = {QStringLiteral("条码盘点")},
                     .caption = QStringLiteral("条码盘点"),
                     .prompt = QStringLiteral("请输入商品编号"),
                     .items = {last(edit(e1, QStringLiteral("商品编号")))},
                     .checks = {required(e1, QStringLiteral("请输入商品编号"))},
                     .results = {e1}});
  // Equals where 商品查询 uses Contains on the same column: a scanned code has to match the whole
  // number, so 12 does not find 123.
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
  // Goes to the bulk message below but not to the message for a single receiver.
  const Button nameTag{QStringLiteral("插入姓名标记(&B)"), 105, Button::Action::InsertNameTag};
  // Has to equal the name that memo() gives its item, since the checks and results of both message
  // kinds find the memo by it.
  const QString memo2 = QStringLiteral("memo2");
  const Check noText = required(memo2, QStringLiteral("请输入短信内容。"));
  // The caller passes the receivers' numbers as input 0 and the text as input 1, and gets them
  // back in that order. No check limits the length; the caption tells the user that a long text is
  // sent in several parts.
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
  // Here the text is the caller's first input, hence memo(0) and not memo(1).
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
  // Tied to edit2, where the registration below has its user name. The password change has the
  // name in edit1 and so writes its own check.
  const Check noUser = required(e2, QStringLiteral("请输入用户名称。"));
  // All three fields start from the caller's inputs 0 to 2, the password too. The user name and
  // the password are required, while the institution in edit1 may be left empty.
  t.push_back(Layout{.kinds = {QStringLiteral("短信用户注册")},
                     .caption = QStringLiteral("短信用户注册"),
                     .prompt = QStringLiteral("请输入机构标识，用户名和密码"),
                     .items = {fromInput(e1, QStringLiteral("机构标识"), 0), fromInput(e2, QStringLiteral("用户名称"), 1),
                               last(masked(mask1, QStringLiteral("用户密码"), Initial::Input, 2))},
                     .checks = {noUser, required(mask1, QStringLiteral("请输入用户密码。"))},
                     .results = {e1, e2, mask1}});
  // The user name alone is filled from the input: masked() without further arguments starts empty,
  // so both passwords have to be typed. Neither has a check, so the caller can receive them empty,
  // in the order name, old, new.
  t.push_back(Layout{.kinds = {QStringLiteral("短信用户密码修改")},
                     .caption = QStringLiteral("密码修改"),
                     .prompt = QStringLiteral("请输入用户名，旧密码和新密码"),
                     .items = {fromInput(e1, QStringLiteral("用户名"), 0), masked(mask1, QStringLiteral("旧密码")),
                               last(rowGap(masked(mask2, QStringLiteral("新密码")), 15))},
                     .checks = {required(e1, QStringLiteral("请输入用户名称。"))},
                     .results = {e1, mask1, mask2}});
  {
    // One key for both directions: the edit starts from this setting and the layout keeps the
    // answer under it. With two different keys a saved signature would not come back the next
    // time.
    const QString kept = QStringLiteral("短信管理|短信签名");
    Item sign = last(edit(e1, QStringLiteral("短信签名"), 150, Initial::Setting));
    // With Initial::Setting the text field holds the key of the setting, not the text to show.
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
    // Starting with no state chosen gives the Required check below its purpose: the user has to
    // pick one, and cannot confirm a preset state by mistake.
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
    // Borrows sortKind() for its radio group, although nothing is sorted here. The group width of
    // 300 replaces the default 170 because the longest captions need buttons 270 wide. The first
    // button is checked at the start, and the answer of the second is the name of the kind 修改单据编号
    // below.
    Layout l = sortKind({QStringLiteral("修改单据")}, QStringLiteral("选择"),
                        {{QStringLiteral("请选择需要修改的内容"),
                          {wide(chosen(radio(QStringLiteral("r1"), QStringLiteral("修改本单据的经手人"), QStringLiteral("修改经手人"))), 200),
                           wide(radio(QStringLiteral("r2"), QStringLiteral("修改本单据的[单据编号/摘要/说明]"), QStringLiteral("修改单据编号")), 270),
                           wide(radio(QStringLiteral("r3"), QStringLiteral("修改眼镜状态"), QStringLiteral("修改眼镜状态")), 270)}}},
                        300);
    // sortKind() has no parameter for the pitch, so it is set on the finished layout.
    l.radioPitch = 25;
    t.push_back(l);
  }
  // Inputs 0 to 2 and the three results run in the same order, so the caller can compare old and
  // new by position. Without checks each field may also be emptied.
  t.push_back(Layout{.kinds = {QStringLiteral("修改单据编号")},
                     .caption = QStringLiteral("修改单据单号/摘要/说明"),
                     .prompt = QStringLiteral("请修改以下内容"),
                     .rowGap = 15,
                     .items = {fromInput(e1, QStringLiteral("单据编号"), 0), fromInput(e2, QStringLiteral("单据摘要"), 1, 300),
                               last(fromInput(e3, QStringLiteral("单据说明"), 2, 300))},
                     .results = {e1, e2, e3}});
  {
    // Paired with the next line, whose third value turns the test round. Both look at input 0, so
    // exactly one of them holds: 工资录入 brings the combo of 应发项目 and 应扣项目, anything else the one of
    // 手填 and 选择.
    const InputIs payroll{0, QStringLiteral("工资录入")};
    const InputIs other{0, QStringLiteral("工资录入"), true};
    // Both combos bear this name, which lets a single entry in the results serve whichever is
    // shown. That works as long as their conditions exclude each other.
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
    // Tested against input 0, the same value the edit starts from, so the name shown decides
    // whether it can be edited.
    name.disabledWhen = InputIs{0, common::kSuperUser};
    // The masked control is called edit2 here, not MaskEdit1 as in the message kinds, and the
    // results follow that name.
    t.push_back(Layout{.kinds = {QStringLiteral("用户密码")},
                       .caption = QStringLiteral("用户密码"),
                       .prompt = QStringLiteral("请输入用户密码"),
                       .rowGap = 15,
                       .items = {name, last(masked(e2, QStringLiteral("用户密码(不能使用中文)"), Initial::Input, 1))},
                       .checks = {required(e1, QStringLiteral("请输入用户名称。"))},
                       .results = {e1, e2}});
  }
  {
    // Written with capitals, unlike combobox1 in the other kinds. QString compares by case, so the
    // item and the results share this constant.
    const QString box = QStringLiteral("ComboBox1");
    Item sell = last(rowGap(combo(box, QStringLiteral("销售权限范围"), 90, {QString(), QStringLiteral("零售"), QStringLiteral("批发")}), 11));
    // combo() has no parameter for an input, so the start value is tied to the caller's input 1 by
    // hand.
    sell.comboStart = ComboStart::Input;
    sell.input = 1;
    // The screen shows branch, partner and sales, but the inputs are numbered branch 0, sales 1,
    // partner 2. The results edit1, ComboBox1, edit2 follow the input order, so the caller gets
    // the values back in the positions it passed them; sorting the results by the screen would
    // swap the last two.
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

}  // namespace dialogs::kinds
