// The steps of the entry window's show: its settings, the kind's buttons, the caption, the locks.
#include "client/documents/entryshow.h"

#include "client/dialogs/datebutton.h"
#include "client/documents/tfwcheck.h"
#include "client/documents/wcheckshared.h"
#include "client/forms/builtcontrols.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

using namespace documents::entry;
using namespace documents::wcheck;

namespace documents {

// Opening a group replaces what ClientDataSet2 held. Whoever reads flags of another group
// afterwards has to open that group again, which is why the methods here open theirs before
// reading.
bool EntryShow::settingsFlag(const QString& group, const QString& name) {
  openSettings(w_.ClientDataSet2, group);
  return flag(w_.ClientDataSet2, name);
}

// Reads two groups one after the other, and each flag has to be read while its own group is open.
// On return the print settings are the ones left in ClientDataSet2.
void EntryShow::readSettings() {
  openSettings(w_.ClientDataSet2, QStringLiteral("其它配置"));
  w_.LargeFont = flag(w_.ClientDataSet2, QStringLiteral("操作界面使用大字体"));
  w_.TrackCustomerPrices = flag(w_.ClientDataSet2, QStringLiteral("启用客户价格跟踪"));
  // The setting is worded as a refusal, so it is inverted here: switched off means the last
  // purchase price is filled in.
  w_.FillLastPurchasePrice = !flag(w_.ClientDataSet2, QStringLiteral("录入进货单时不自动弹出商品的最近进价"));
  w_.TwoDecimals = flag(w_.ClientDataSet2, QStringLiteral("单据中的数值保留小数后两位"));
  QFont f = w_.content_->font();
  // Set on the content widget, the size reaches the controls inside it through Qt's font
  // inheritance.
  f.setPixelSize(w_.LargeFont ? 16 : 12);
  w_.content_->setFont(f);
  openSettings(w_.ClientDataSet2, QStringLiteral("单据打印配置"));
  w_.SaveBeforePrint = flag(w_.ClientDataSet2, QStringLiteral("打印单据时先保存单据"));
  w_.GroupWholesaleLines = w_.WriteName == kWholesale && flag(w_.ClientDataSet2, QStringLiteral("批发单打印时将商品按品名和价格进行统计"));
}

// The buttons only some kinds have, and what 删除一行 / 批量选择 is in this kind.
void EntryShow::showKindButtons() {
  const QString kind = w_.WriteName;
  w_.SpeedButton12->setVisible(kind == QStringLiteral("进货单录入"));
  const bool receiptButton = kind == QStringLiteral("零售订单录入") || kind == QStringLiteral("销售订单录入") || kind == kRetail;
  w_.SpeedButton13->setVisible(receiptButton);
  if (kind == kRetail) w_.SpeedButton13->setText(QStringLiteral("生成单据(&M)"));
  w_.SpeedButton6->setEnabled(kind != kInspection);
  static const QStringList batchKinds = {"进货单录入", "进货订单录入", "销售订单录入", "零售订单录入", "进货退货单录入",
                                         "零售单录入", "批发单录入", "同价调拨单录入", "变价调拨单录入", "销售退货单录入"};
  // One button serves two purposes: kinds in the list get batch selection, the others get line
  // deletion. For inspection it also carries the deletion text but is disabled above.
  w_.SpeedButton6->setText(batchKinds.contains(kind) ? QStringLiteral("批量选择(&B)") : QStringLiteral("删除一行(&D)"));
}

// The window as wide as the screen allows.
void EntryShow::fitToScreenWidth(const QRect& screen) {
  // A screen of 800 or wider gives 780; one of 640 gives 630. Heights are carried over unchanged
  // here, and sizeWindow settles them from the widths set now.
  const int width = screen.width() >= 800 ? 780 : screen.width() - 10;
  w_.setFixedWidth(width);
  w_.Panel1->setGeometry(0, 0, width, w_.height());
  w_.ScrollBox1->setGeometry(5, 5, w_.Panel1->width() - 10, w_.ScrollBox1->height());
  w_.Notebook1->setGeometry(2, w_.Notebook1->y(), width - 4, 30);
  w_.ScrollBox1->verticalScrollBar()->setValue(0);
}

// The member discount, the grid position and the columns found by caption start over with the build.
void EntryShow::forgetGridColumns() {
  w_.MemberDiscount = 0;
  w_.LastRow = w_.LastCol = 1;
  w_.QtyCol = w_.PriceCol = w_.RetailPriceCol = w_.AmountCol = w_.DebitCol = w_.StockCol = w_.PointsCol = w_.CreditCol = w_.TaxRateCol = w_.TaxCol =
      w_.DiscountCol = w_.DiscountedPriceCol = w_.UntaxedPriceCol = w_.UntaxedAmountCol = 0;
}

// The retail sale's print, message and cashier settings, and its locked line columns.
void EntryShow::readRetailSettings(bool view) {
  const QString kind = w_.WriteName;
  openSettings(w_.ClientDataSet2, QStringLiteral("单据打印配置"));
  // These two flags are only ever raised here: a value already true survives a setting that is
  // off. ChoosePrintType below follows its setting both ways.
  if (flag(w_.ClientDataSet2, QStringLiteral("零售单打印后审核入帐"))) w_.PostAfterPrint = true;
  if (flag(w_.ClientDataSet2, QStringLiteral("零售单打印时直接打印"))) w_.PrintDirectly = true;
  w_.ChoosePrintType = flag(w_.ClientDataSet2, QStringLiteral("零售单打印时可选择打印类型"));
  if (!view) {
    openSettings(w_.ClientDataSet2, QStringLiteral("短信配置"));
    w_.SmsAfterPosting = flag(w_.ClientDataSet2, QStringLiteral("零售单审核后是否自动发送"));
  }
  // This group must be the last one opened, because the column locks below are read from it as
  // well as the cashier mode.
  openSettings(w_.ClientDataSet2, QStringLiteral("其它配置"));
  if (!view && flag(w_.ClientDataSet2, QStringLiteral("模仿超市收银"))) w_.CashierMode = true;
  // Discount and amount hang on the same setting, since a changed amount would amount to a changed
  // discount. The flag is passed on whether true or false, so switching a setting off unlocks its
  // column again.
  const std::pair<const char*, const char*> locks[] = {{"price", "零售单中的价格不可以修改"},
                                                       {"jf", "零售单中的积分不可以修改"},
                                                       {"zk", "零售单中的折扣不可以修改"},
                                                       {"je", "零售单中的折扣不可以修改"}};
  const QString writeset = forms::writesetPath(client::sessionRoot());
  for (const auto& [efname, name] : locks)
    forms::setLineReadOnly(writeset, kind, QString::fromLatin1(efname), flag(w_.ClientDataSet2, QString::fromUtf8(name)));
}

// The wholesale print settings; wholesale and sales returns scan as the cashier does.
void EntryShow::readWholesaleSettings(bool view) {
  const QString kind = w_.WriteName;
  if (kind == kWholesale) {
    openSettings(w_.ClientDataSet2, QStringLiteral("单据打印配置"));
    if (flag(w_.ClientDataSet2, QStringLiteral("批发单打印后审核入帐"))) w_.PostAfterPrint = true;
    if (flag(w_.ClientDataSet2, QStringLiteral("批发单打印时直接打印"))) w_.PrintDirectly = true;
  }
  // The kind and view tests come first, so the group is switched only when the answer matters.
  // After a wholesale view ClientDataSet2 therefore still holds the print settings.
  if ((kind == kWholesale || kind == QStringLiteral("销售退货单录入")) && !view &&
      settingsFlag(QStringLiteral("其它配置"), QStringLiteral("模仿超市收银")))
    w_.ScannerMode = true;
}

// The quantities delivered against an order are typed only while changing it.
void EntryShow::lockOrderQuantities() {
  const QString kind = w_.WriteName;
  if (kind != QStringLiteral("进货订单录入") && kind != QStringLiteral("销售订单录入") && kind != QStringLiteral("零售订单录入")) return;
  const QString writeset = forms::writesetPath(client::sessionRoot());
  // While adding, both columns are locked; while changing, sfnumber opens and sfnumberhj stays
  // locked. In any other mode sfnumber is locked and sfnumberhj is left as it was.
  forms::setLineReadOnly(writeset, kind, QStringLiteral("sfnumber"), w_.DoType != QStringLiteral("修改"));
  if (w_.DoType == QStringLiteral("添加") || w_.DoType == QStringLiteral("修改"))
    forms::setLineReadOnly(writeset, kind, QStringLiteral("sfnumberhj"), true);
}

// The caption names the operator and the entry time and, while entering, a hint; a reversed
// document shows red.
void EntryShow::showCaption(bool view) {
  // Extends the title the window already has, so the title must be set before, and a second call
  // would append everything again. A document without a stored runner shows the session's user.
  QString caption = w_.windowTitle();
  const QString runner = w_.Qmcheck.text(QStringLiteral("runner"));
  caption += QStringLiteral(" 【操作员：") + (runner.isEmpty() ? client::sessionUserName() : runner) + QStringLiteral("   ") +
             w_.Qmcheck.text(QStringLiteral("ldsj")) + QStringLiteral("】");
  QPalette pal = w_.content_->palette();
  // The colour is set on the content widget's palette, from which its child labels inherit it.
  // Black is set explicitly for documents that are not reversed.
  pal.setColor(QPalette::WindowText, w_.Qmcheck.text(QStringLiteral("ifrollback")) == QLatin1String("true") ? Qt::red : Qt::black);
  w_.content_->setPalette(pal);
  if (!view) {
    static const QStringList batchHint = {"进货单录入", "进货订单录入", "销售订单录入", "零售订单录入", "进货退货单录入", "零售单录入", "批发单录入"};
    // At most one hint is added, and the cashier hint goes before those chosen by kind.
    if (w_.CashierMode)
      caption += QStringLiteral("       【提示：您可以用扫描枪扫出商品，按“+”号键后输入收款金额。】");
    else if (batchHint.contains(w_.WriteName))
      caption += QStringLiteral("       【提示：可点击“批量选择”按纽对镜片/隐形眼镜进行批量选择。】");
    else if (w_.WriteName != kInspection)
      caption += QStringLiteral("       【提示：在细表中的某一行上点击鼠标右键可进行删除一行的操作。】");
  }
  w_.setWindowTitle(caption);
}

// Goes through the built controls and stops typing in the way each type offers. Read-only text
// fields still allow selecting and copying, which disabling them would prevent.
void EntryShow::lockForView() {
  for (QWidget* w : std::as_const(w_.built_)) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(true);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setReadOnly(true);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
      // Made non-editable, a combo box would show (and write back) its first item instead of the
      // stored text: a sphere of -2.00 would read -0.00, an empty sex 男.
      forms::lockComboBox(c);
    } else if (auto* g = qobject_cast<widgets::StringGrid*>(w)) g->setEditing(false);
    else if (auto* d = qobject_cast<client::DateButton*>(w)) d->setEnabled(false);
  }
}

// Here y is the bottom of the laid-out content, and 25 pixels are added below it. With y = 600,
// the box at 5 and a bar 30 high, the box gets 625, the bar sits at 632 and the window is 666
// high. If a 640 screen and a 30 pixel frame do not allow that, it is worked out backwards: window
// 580, bar at 546, box 539, and the content scrolls.
void EntryShow::sizeWindow(int y) {
  const QRect screen = (w_.screen() ? w_.screen() : QGuiApplication::primaryScreen())->availableGeometry();
  w_.content_->resize(w_.ScrollBox1->width() - w_.ScrollBox1->verticalScrollBar()->sizeHint().width(), y + 25);
  int boxHeight = y + 25;
  int notebookTop = w_.ScrollBox1->y() + boxHeight + 2;
  int windowHeight = notebookTop + w_.Notebook1->height() + 4;
  // The title bar and borders lie outside the height set below, so they are taken off the screen's
  // share.
  const int frame = w_.frameGeometry().height() - w_.geometry().height();
  if (windowHeight + frame > screen.height() - 30) {
    windowHeight = screen.height() - 30 - frame;
    notebookTop = windowHeight - 4 - w_.Notebook1->height();
    boxHeight = notebookTop - w_.ScrollBox1->y() - 2;
  }
  // Without a scroll bar the content takes the whole width.
  if (y + 25 <= boxHeight) w_.content_->resize(w_.ScrollBox1->width(), y + 25);
  // The height is fixed first, then the panel, box and bar are placed inside it. The widths used
  // are those fitToScreenWidth gave.
  w_.setFixedHeight(windowHeight);
  w_.Panel1->setGeometry(0, 0, w_.width(), windowHeight);
  w_.ScrollBox1->setGeometry(w_.ScrollBox1->x(), w_.ScrollBox1->y(), w_.ScrollBox1->width(), boxHeight);
  w_.Notebook1->move(w_.Notebook1->x(), notebookTop);
}

// The first head item marked beg gets the focus, or else the control with tag 1. A marked line
// item is handled afterwards, so the grid takes the focus from the head when both are marked.
void EntryShow::initialFocus() {
  QWidget* first = nullptr;
  for (const forms::LayoutItem& item : w_.Layout->headItems)
    if (item.beg == QLatin1String("true")) {
      first = w_.controlByTag(item.ord);
      break;
    }
  if (!first) first = w_.controlByTag(1);
  if (first) first->setFocus();
  for (const forms::LayoutItem& item : w_.Layout->lineItems)
    if (item.beg == QLatin1String("true")) {
      // The column and row are checked before moving, as row 0 is the heading and a grid may have
      // no line yet. The grid gets the focus even when the cell cannot be set.
      if (auto* g = qobject_cast<widgets::StringGrid*>(w_.builtControl(QStringLiteral("mystringgrid")))) {
        // On the item's own cell of the first line: the line-number column takes no typing.
        if (item.ord + 1 < g->colCount() && g->rowCount() > 1) g->setCurrent(item.ord + 1, 1);
        g->setFocus();
      }
      break;
    }
}

}  // namespace documents
