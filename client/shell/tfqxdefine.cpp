/*
 * Shows one user's rights as check boxes, one tab per class, and sends the whole set back on
 * confirming. The first show runs FormShow, which sizes the window and has BuildRightPages read
 * the user's rows and the catalogue; placeRights turns each class into rectangles from which the
 * widgets are made. UserId must therefore be set before the first show, as later shows read
 * nothing again. The boxes list filled there spans all tabs and is what confirming reads, while
 * select-all and clear-all touch the tab in front.
 */
#include "tfqxdefine.h"

#include "client/session/failures.h"
#include "client/session/connection.h"
#include "client/widgets/speedbutton.h"
#include "common/fonts.h"
#include "common/replies.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These names are matched exactly against the rightinfo names, so a right renamed in the table
// would lose its label, its edit and its check on confirming.
const QString kDiscountRight = QStringLiteral("销售打折权限");
const QString kSmallChangeRight = QStringLiteral("收款去零头权限");
const QString kQueryClass = QStringLiteral("业务查询权限");
const QString kOtherClass = QStringLiteral("其它权限");
const QString kDiscountLabel = QStringLiteral("：所能打的最低折扣率(0.00)");
const QString kSmallChangeLabel = QStringLiteral("：收款去零头上限");
constexpr int kLeft = 7, kTop = 12, kLine = 30, kGap = 30, kEditWidth = 37;

// An empty result marks a right without a parameter. placeRights and BuildRightPages both test it,
// which keeps the rectangles and the widgets in step.
QString labelOf(const QString& name) {
  if (name == kDiscountRight) return kDiscountLabel;
  if (name == kSmallChangeRight) return kSmallChangeLabel;
  return {};
}

}  // namespace

// The position in this list is also the tab index and the index into pages_, and the text is the
// class value the catalogue query binds.
const QStringList& TFqxdefine::classes() {
  static const QStringList names = {QStringLiteral("基本信息权限"), QStringLiteral("期初信息权限"), QStringLiteral("业务录入权限"),
                                    QStringLiteral("业务审核权限"), kQueryClass, kOtherClass};
  return names;
}

int TFqxdefine::boxWidth(const QString& rightClass, const QString& name) {
  static const QHash<QString, int> own = {{kDiscountRight, 92},
                                          {kSmallChangeRight, 104},
                                          {QStringLiteral("只能修改和删除自己录入的单据"), 187},
                                          {QStringLiteral("一次只能查询一个客商的应收应付"), 197},
                                          {QStringLiteral("允许审核有超额应收款的批发单"), 197}};
  if (own.contains(name)) return own.value(name);
  if (rightClass == kQueryClass && (name.contains(QStringLiteral("经营情况")) || name.contains(QStringLiteral("资产负债")))) return 193;
  if (rightClass == kOtherClass) return 173;
  return 170;
}

std::vector<TFqxdefine::Place> TFqxdefine::placeRights(int width, const QString& rightClass, const QStringList& names,
                                                       const std::function<int(const QString&)>& labelWidth, int boxHeight,
                                                       const std::function<int(const QString&)>& boxNeeds) {
  std::vector<Place> out;
  int x = kLeft, y = kTop;
  for (const QString& name : names) {
    const int w = std::max(boxWidth(rightClass, name), boxNeeds ? boxNeeds(name) : 0);
    // A new line when the box would not fit; the query tab measures the box itself.
    if (width < (rightClass == kQueryClass ? x + w + 10 : x + 180)) {
      y += kLine;
      x = kLeft;
    }
    Place p{QRect(x, y, w, boxHeight), {}, {}};
    x += w;
    if (const QString label = labelOf(name); !label.isEmpty()) {
      p.label = QRect(x, y, labelWidth(label), boxHeight);
      // QRect::right() is the last pixel inside, hence the + 1. A 92 wide box at 7 puts the label
      // at 99; if that is 150 wide it ends at 248, the edit covers 252 to 288, and the next box
      // starts at 289 + 30 = 319.
      p.edit = QRect(p.label.right() + 1 + 3, y - 2, kEditWidth, boxHeight + 4);
      x = p.edit.right() + 1;
    }
    x += kGap;
    out.push_back(p);
  }
  return out;
}

TFqxdefine::TFqxdefine(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fqxdefine"));
  setWindowTitle(QStringLiteral("权限定义"));
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  for (const QString& c : classes()) {
    auto* page = new QScrollArea(PageControl1);
    // BuildRightPages sizes the inner widget itself; a resizable one would be fitted to the view
    // instead.
    page->setWidgetResizable(false);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the boxes flow within the width
    page->setWidget(new QWidget(page));
    PageControl1->addTab(page, c);
    pages_ << page;
  }
  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(4, 4, 4, 4);
  using widgets::speedButton;
  SpeedButton12 = speedButton(QStringLiteral("SpeedButton12"), QStringLiteral("确定(&O)"), QStyle::SP_DialogOkButton, this);
  SpeedButton1 = speedButton(QStringLiteral("SpeedButton1"), QStringLiteral("取消(&C)"), QStyle::SP_DialogCancelButton, this);
  SpeedButton2 = speedButton(QStringLiteral("SpeedButton2"), QStringLiteral("全选(&A)"), QStyle::SP_DialogYesToAllButton, this);
  SpeedButton3 = speedButton(QStringLiteral("SpeedButton3"), QStringLiteral("全清(&E)"), QStyle::SP_DialogNoToAllButton, this);
  for (QToolButton* b : {SpeedButton12, SpeedButton1, SpeedButton2, SpeedButton3}) bottomLayout->addWidget(b);
  bottomLayout->addStretch(1);
  connect(SpeedButton12, &QToolButton::clicked, this, &TFqxdefine::SpeedButton12Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::reject);
  connect(SpeedButton2, &QToolButton::clicked, this, &TFqxdefine::SpeedButton2Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TFqxdefine::SpeedButton3Click);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PageControl1, 1);
  layout->addWidget(bottom);
}

// FormShow runs ahead of the base call, so that the window is sized and filled before it appears.
void TFqxdefine::setVisible(bool visible) {
  if (visible && !shown_) client::guarded([this] { FormShow(); });
  QDialog::setVisible(visible);
}

void TFqxdefine::FormShow() {
  shown_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    // The size must stand before BuildRightPages, which flows the boxes by this->width(): a 1920
    // wide screen gives 1910, less kPageFrame 1902.
    setGeometry(s.x(), s.y(), s.width() - 10, s.height() - 30);
  }
  PageControl1->setCurrentIndex(0);
  BuildRightPages();
}

void TFqxdefine::BuildRightPages() {
  // The user's rows: whether each right is held, and the two parameters.
  QHash<qint64, std::pair<bool, QString>> held;
  const auto rows = client::connection().open(
      2, QStringLiteral("select rightid, ifhave, f_param from userright where userid=?"), {UserId});
  // A right is held when its ifhave reads exactly as "true"; if a right has two rows, the later
  // one wins, as insert replaces.
  for (const QVariantList& r : rows.rows)
    held.insert(db::parseInteger(db::valueText(r.value(0))).value_or(-1),
                {db::valueText(r.value(1)) == QLatin1String("true"), db::valueText(r.value(2))});

  layout()->activate();
  // Emptied because the old boxes go with the page widgets replaced below, and confirming reads
  // whatever this list holds.
  boxes.clear();
  for (int tab = 0; tab < classes().size(); ++tab) {
    QScrollArea* page = pages_[tab];
    auto* inner = new QWidget(page);
    const auto rights = client::connection().open(
        1, QStringLiteral("select id, name from rightinfo where class=? order by ord,id"), {classes()[tab]});
    QStringList names;
    QList<qint64> ids;
    for (const QVariantList& r : rights.rows) {
      ids << db::parseInteger(db::valueText(r.value(0))).value_or(-1);
      names << db::valueText(r.value(1));
    }
    const QFontMetrics metrics(font());
    // The measuring boxes are children of the dialog, so they take its 12 pixel font, as the real
    // boxes do.
    const int boxHeight = QCheckBox(this).sizeHint().height();
    const int width = this->width() - kPageFrame;
    const auto places =
        placeRights(width, classes()[tab], names, [&](const QString& t) { return metrics.horizontalAdvance(t); }, boxHeight,
                    [this](const QString& t) { return QCheckBox(t, this).sizeHint().width(); });
    int bottom = 0, extent = 0;
    for (int i = 0; i < names.size(); ++i) {
      auto* box = new QCheckBox(names[i], inner);
      box->setGeometry(places[i].box);
      // A right without a row for this user shows unticked, and its parameter, if it has one,
      // empty.
      const auto right = held.constFind(ids[i]);
      box->setChecked(right != held.constEnd() && right->first);
      boxes << box;
      bottom = std::max(bottom, places[i].box.bottom());
      // Without a parameter the edit is a null QRect, whose right() is -1, so it cannot widen the
      // extent.
      extent = std::max({extent, places[i].box.right(), places[i].edit.right()});
      const QString label = labelOf(names[i]);
      if (label.isEmpty()) continue;
      (new QLabel(label, inner))->setGeometry(places[i].label);
      auto* edit = new QLineEdit(inner);
      edit->setGeometry(places[i].edit);
      edit->setText(right != held.constEnd() ? right->second : QString());
      (names[i] == kDiscountRight ? discountEdit : smallChangeEdit) = edit;
    }
    inner->resize(extent + kLeft, bottom + kTop);
    page->setWidget(inner);
  }
}

void TFqxdefine::tickShownTab(bool on) {
  for (QCheckBox* box : pages_[PageControl1->currentIndex()]->widget()->findChildren<QCheckBox*>()) box->setChecked(on);
}

void TFqxdefine::SpeedButton2Click() { tickShownTab(true); }
void TFqxdefine::SpeedButton3Click() { tickShownTab(false); }

void TFqxdefine::SpeedButton12Click() {
  QStringList items;
  bool discountTicked = false, smallChangeTicked = false;
  for (QCheckBox* box : std::as_const(boxes)) {
    items << box->text() + QLatin1Char('=') + common::reply::Status(box->isChecked());
    discountTicked = discountTicked || (box->isChecked() && box->text() == kDiscountRight);
    smallChangeTicked = smallChangeTicked || (box->isChecked() && box->text() == kSmallChangeRight);
  }
  // An unticked right sends no parameter, and the server keeps the one it holds.
  QString discount, smallChange;
  // A ticked box of this name means BuildRightPages has made its edit too, so the pointer is set.
  if (discountTicked) {
    discount = discountEdit->text();
    const auto rate = db::parseNumber(discount);
    // The rate is a fraction: 0.85 passes, 85 is refused and the window stays open with nothing
    // sent.
    if (!rate || *rate < 0 || *rate > 1) return ui::information(QStringLiteral("折扣率输入不正确。"), this);
  }
  if (smallChangeTicked) {
    smallChange = smallChangeEdit->text();
    if (!db::parseNumber(smallChange)) return ui::information(QStringLiteral("收款去零头上限输入不正确。"), this);
  }
  client::guarded([&] {
    const auto reply = client::connection().call(
        QStringLiteral("userright"), {QString::number(UserId), items.join(QLatin1Char('|')), discount, smallChange});
    // Without a reply that reads as true, the window stays open with the ticks as they are.
    if (reply && common::reply::IsTrue(*reply))
      accept();
    else
      ui::information(QStringLiteral("操作失败。"), this);
  });
}
