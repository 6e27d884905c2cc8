// The entry window's buttons: their captions, which of them show and which act, by kind and mode.
#include "entrybuttons.h"

#include "tfwbaseinfo.h"

#include "client/commands/windowlinks.h"

#include <QAction>
#include <QPushButton>

namespace masterdata {

namespace {

// Decides the captions, visibility and enabled state of the entry window's buttons by comparing
// WriteName (the record's kind) and DoType (its mode) with literal texts. setStates shows and
// enables buttons first, then hands over to enableRelated, which recognises several of them by the
// caption they carry at that moment. A caption therefore has to be set before that call: for a
// text message showKindHints must run before setStates, or the name mark button ends up disabled.
// Nothing is stored here but the window reference; all state is read from and written to the
// window itself.
const QStringList kHintedGoodsKinds = {QStringLiteral("商品录入"),   QStringLiteral("镜片录入"),     QStringLiteral("镜架录入"),
                                       QStringLiteral("设备录入"),   QStringLiteral("隐形眼镜录入"), QStringLiteral("其它商品录入")};

// A query button whose definition is not held may still be shown, but enableRelated leaves it
// disabled.
bool queryHeld(const QString& kind) { return client::windowOpens(QStringLiteral("TFquery"), kind); }

}  // namespace

EntryButtons::EntryButtons(TFwbaseinfo& window) : w_(window) {}

// The caption's hints and the captions of the notice and text message kinds.
void EntryButtons::showKindHints() {
  // The hints are appended to whatever title the window has, so a second call on the same window
  // would add them twice.
  const bool view = w_.DoType == QStringLiteral("查看");
  if (!view && w_.WriteName == QStringLiteral("零售客户录入"))
    w_.setWindowTitle(w_.windowTitle() + QStringLiteral("       【提示：为提高录单速度和方便管理，建议将零售客户按其所属的年月进行分类。】"));
  if (!view && kHintedGoodsKinds.contains(w_.WriteName))
    w_.setWindowTitle(w_.windowTitle() + QStringLiteral("       【提示：为提高录单速度和方便管理，建议将商品按其所属的品牌进行分类。】"));
  // Unlike the hints, this replaces the whole title, and only while a notice is being added.
  if (w_.WriteName == QStringLiteral("消息录入") && w_.DoType == QStringLiteral("添加")) {
    w_.setWindowTitle(QStringLiteral("消息发布"));
    w_.SpeedButton1->setText(QStringLiteral("发布消息(&F)"));
    w_.SpeedButton2->setText(QStringLiteral("继续发布(&C)"));
    w_.SpeedButton4->setText(QStringLiteral("退出(&Q)"));
  }
  if (!view && w_.WriteName == QStringLiteral("短信录入")) {
    w_.setWindowTitle(w_.windowTitle() + QStringLiteral("       【提示：每条短信最多能发送62个字，如果超过将分成多条发送。】"));
    // These captions are more than display: enableRelated compares SpeedButton5's text with
    // 插入姓名标记(&B) to let it act without any query definition.
    w_.SpeedButton9->setText(QStringLiteral("插入签名(&I)"));
    w_.SpeedButton5->setText(QStringLiteral("插入姓名标记(&B)"));
    w_.SpeedButton5->resize(79 + 17, w_.SpeedButton5->height());
    w_.SpeedButton9->show();
    w_.SpeedButton5->show();
  }
}

// Works by successive override: later lines may switch off what earlier ones switched on, so the
// order of the steps matters.
void EntryButtons::setStates() {
  const QString& k = w_.WriteName;
  const QString& m = w_.DoType;
  const bool found = m == QStringLiteral("添加") || w_.ClientDataSet1.rowCount() > 0;  // a deleted record stays locked
  w_.SpeedButton1->setEnabled(found);
  w_.SpeedButton2->setEnabled(found);
  static const QStringList printable = {"零售客户录入", "批发客户录入", "供货商录入", "日常往来录入", "商品录入",   "镜片录入", "镜架录入",
                                        "设备录入",     "隐形眼镜录入", "其它商品录入", "员工录入", "服务项目录入", "客户病历录入",
                                        "客户备注录入"};
  // This method only ever switches SpeedButton3 off; a kind in the list keeps the state the button
  // already had.
  if (!printable.contains(k)) w_.SpeedButton3->setEnabled(false);
  // Has to follow the general enabling by found above, which would otherwise turn the button on
  // again.
  if (m == QStringLiteral("修改")) w_.SpeedButton2->setEnabled(false);
  if (m == QStringLiteral("添加") && (k == QStringLiteral("镜片录入") || k == QStringLiteral("隐形眼镜录入") || k == QStringLiteral("镜架录入")))
    w_.SpeedButton5->show();
  if (k == QStringLiteral("零售客户录入") || k == QStringLiteral("员工录入") || k == QStringLiteral("供货商录入") || k == QStringLiteral("批发客户录入"))
    w_.SpeedButton9->show();
  if (m == QStringLiteral("修改") && k == QStringLiteral("零售客户录入")) {
    w_.SpeedButton6->show();
    w_.SpeedButton7->show();
    w_.SpeedButton5->setText(QStringLiteral("配镜记录(&J)"));
    w_.SpeedButton5->show();
  }
  if (m == QStringLiteral("查看") && k == QStringLiteral("零售客户录入")) {
    w_.SpeedButton5->setText(QStringLiteral("配镜记录(&J)"));
    w_.SpeedButton5->show();
  }
  if (m == QStringLiteral("修改") && (k == QStringLiteral("批发客户录入") || k == QStringLiteral("供货商录入") || k == QStringLiteral("员工录入"))) {
    w_.SpeedButton7->show();
    w_.SpeedButton9->show();
    // Takes the horizontal place of SpeedButton5, which this method does not show for these three
    // kinds in 修改 mode.
    w_.SpeedButton7->move(w_.SpeedButton5->x(), w_.SpeedButton7->y());
  }
  // The captions set here are the ones enableRelated matches to find the query each button needs,
  // so they come before its call.
  if (k == QStringLiteral("工资录入") && m != QStringLiteral("查看")) {
    w_.SpeedButton5->setText(QStringLiteral("销售提成(&T)"));
    w_.SpeedButton7->setText(QStringLiteral("验光次数(&Y)"));
    w_.SpeedButton6->setText(QStringLiteral("制镜数量(&Z)"));
    for (QPushButton* b : {w_.SpeedButton5, w_.SpeedButton7, w_.SpeedButton6}) b->show();
  }
  // The table name is compared without regard to case, whereas kinds and modes must match exactly.
  if (w_.TableName.compare(QStringLiteral("systemparam"), Qt::CaseInsensitive) == 0) w_.SpeedButton3->setEnabled(false);
  enableRelated(found);
  // Must stay after enableRelated, which disables SpeedButton5 for a caption it does not know. No
  // check of found is needed, as it is true in 添加 mode.
  if (m == QStringLiteral("添加") && (k == QStringLiteral("镜片录入") || k == QStringLiteral("隐形眼镜录入") || k == QStringLiteral("镜架录入")))
    w_.SpeedButton5->setEnabled(true);
}

// Which of the actions act: the queries only where the workstation holds their definitions. The batch
// entry (批量录入) is switched on after this, by setStates, for a new lens or frame record.
void EntryButtons::enableRelated(bool found) {
  // The captions are read once, as they stand now; a button renamed after this call keeps the
  // state worked out for its old text.
  const QString c5 = w_.SpeedButton5->text(), c6 = w_.SpeedButton6->text(), c7 = w_.SpeedButton7->text();
  w_.SpeedButton9->setEnabled(found);
  // With found false the button is off whatever its caption. With found true, 配镜记录(&J) still needs
  // 配镜记录查询 to be held, while a caption not listed here gives false.
  w_.SpeedButton5->setEnabled(found && ((c5 == QStringLiteral("配镜记录(&J)") && queryHeld(QStringLiteral("配镜记录查询"))) ||
                                     (c5 == QStringLiteral("销售提成(&T)") && queryHeld(QStringLiteral("职员提成查询"))) ||
                                     c5 == QStringLiteral("插入姓名标记(&B)")));
  w_.SpeedButton6->setEnabled(found && (c6 == QStringLiteral("业务开单(&W)") ||
                                     (c6 == QStringLiteral("制镜数量(&Z)") && queryHeld(QStringLiteral("职员制镜数量查询")))));
  w_.SpeedButton7->setEnabled(found && (c7 == QStringLiteral("其它记录(&X)") ||
                                     (c7 == QStringLiteral("验光次数(&Y)") && queryHeld(QStringLiteral("职员验光次数查询")))));
  if (!found) w_.SpeedButton3->setEnabled(false);
  // The two menu actions depend on the held queries alone, not on whether the record was found.
  w_.N3->setEnabled(queryHeld(QStringLiteral("积分变化查询")));
  w_.N4->setEnabled(queryHeld(QStringLiteral("短信收发记录查询")));
  // Comes last so that the lock wins over the enabling by found at the start of setStates.
  if (w_.SaveExitLocked) w_.SpeedButton1->setEnabled(false);
}

// A notice viewed: 上一条, 下一条 and 回复 act.
void EntryButtons::showNoticeView() {
  w_.SpeedButton1->setText(QStringLiteral("上一条(&U)"));
  w_.SpeedButton2->setText(QStringLiteral("下一条(&D)"));
  w_.SpeedButton3->setText(QStringLiteral("回复(&H)"));
  w_.SpeedButton4->setText(QStringLiteral("退出(&Q)"));
  // Enables the three buttons unconditionally, so a setStates call after this one could disable
  // them again.
  for (QPushButton* b : {w_.SpeedButton1, w_.SpeedButton2, w_.SpeedButton3}) b->setEnabled(true);
}

}  // namespace masterdata
