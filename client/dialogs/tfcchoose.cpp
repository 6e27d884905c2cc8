#include "tfcchoose.h"

#include "client/session/failures.h"
#include "client/session/tdata.h"
#include "client/widgets/categorytree.h"
#include "common/fonts.h"
#include "platform/db/database.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <stdexcept>

TFcchoose* Fcchoose = nullptr;

namespace {

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

TFcchoose::TFcchoose(QWidget* parent) : QDialog(parent), previous_(Fcchoose) {
  Fcchoose = this;
  setObjectName(QStringLiteral("Fcchoose"));
  setWindowTitle(QStringLiteral("类别选择"));
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(520, 420);

  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  Memo1 = new QLineEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);

  SpeedButton19 = button(QStringLiteral("SpeedButton19"), QStringLiteral("添加同级节点(&T)"), this);
  SpeedButton1 = button(QStringLiteral("SpeedButton1"), QStringLiteral("添加下级节点(&X)"), this);
  SpeedButton2 = button(QStringLiteral("SpeedButton2"), QStringLiteral("编辑(&I)"), this);
  SpeedButton3 = button(QStringLiteral("SpeedButton3"), QStringLiteral("删除(&D)"), this);
  SpeedButton4 = button(QStringLiteral("SpeedButton4"), QStringLiteral("选中(&Z)"), this);
  SpeedButton10 = button(QStringLiteral("SpeedButton10"), QStringLiteral("上移(&U)"), this);
  SpeedButton11 = button(QStringLiteral("SpeedButton11"), QStringLiteral("下移(&N)"), this);
  SpeedButton12 = button(QStringLiteral("SpeedButton12"), QStringLiteral("左移(&L)"), this);
  SpeedButton13 = button(QStringLiteral("SpeedButton13"), QStringLiteral("右移(&R)"), this);
  SpeedButton8 = button(QStringLiteral("SpeedButton8"), QStringLiteral("保存类别树(&S)"), this);
  SpeedButton7 = button(QStringLiteral("SpeedButton7"), QStringLiteral("清除(&E)"), this);
  SpeedButton5 = button(QStringLiteral("SpeedButton5"), QStringLiteral("确定(&O)"), this);
  SpeedButton6 = button(QStringLiteral("SpeedButton6"), QStringLiteral("取消(&C)"), this);
  SpeedButton9 = button(QStringLiteral("SpeedButton9"), QStringLiteral("帮助(&H)"), this);
  SpeedButton9->hide();
  // Editing the tree comes with the tree editor; the picker offers choose, clear, confirm, cancel.
  for (QPushButton* b : {SpeedButton19, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton10, SpeedButton11,
                         SpeedButton12, SpeedButton13, SpeedButton8})
    b->setEnabled(false);

  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  for (QPushButton* b : {SpeedButton19, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton10,
                         SpeedButton11, SpeedButton12, SpeedButton13, SpeedButton8})
    buttons->addWidget(b);
  buttons->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(TreeView1, 1);
  top->addLayout(buttons);
  auto* bottom = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("所选类别："), this);
  bottom->addWidget(label);
  bottom->addWidget(Memo1, 1);
  bottom->addWidget(SpeedButton7);
  bottom->addWidget(SpeedButton5);
  bottom->addWidget(SpeedButton6);
  bottom->addWidget(SpeedButton9);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  // The tree's popup menu; its editing items come with the tree editor.
  TreeView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (const char* caption : {"添加同级节点", "添加下级节点", "编辑", "删除"}) {
    auto* a = new QAction(QString::fromUtf8(caption), TreeView1);
    a->setEnabled(false);
    TreeView1->addAction(a);
  }
  auto* choose = new QAction(QStringLiteral("选中"), TreeView1);
  TreeView1->addAction(choose);
  connect(choose, &QAction::triggered, this, &TFcchoose::SpeedButton4Click);

  connect(SpeedButton4, &QPushButton::clicked, this, &TFcchoose::SpeedButton4Click);
  connect(SpeedButton7, &QPushButton::clicked, this, &TFcchoose::SpeedButton7Click);
  connect(SpeedButton5, &QPushButton::clicked, this, &TFcchoose::SpeedButton5Click);
  connect(SpeedButton6, &QPushButton::clicked, this, &TFcchoose::SpeedButton6Click);
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TFcchoose::SpeedButton4Click);
  TreeView1->installEventFilter(this);
  TreeView1->viewport()->installEventFilter(this);
  Memo1->installEventFilter(this);
}

TFcchoose::~TFcchoose() {
  if (Fcchoose == this) Fcchoose = previous_;
}

QString TFcchoose::TreeName(const QString& kind) {
  if (kind == QStringLiteral("零售客户类别") || kind == QStringLiteral("批发客户类别") || kind == QStringLiteral("供货商类别"))
    return QStringLiteral("客商类别");
  if (kind == QStringLiteral("员工类别")) return QStringLiteral("职员类别");
  for (const char* same : {"商品类别", "科目类别", "客户备注类别", "短信类别"})
    if (kind == QString::fromUtf8(same)) return kind;
  return {};
}

QString TFcchoose::CaptionOf(const QString& kind) {
  if (TreeName(kind) == QStringLiteral("客商类别")) return QStringLiteral("往来客商类别选择");
  if (TreeName(kind).isEmpty()) return QStringLiteral("类别选择");
  return kind + QStringLiteral("选择");
}

void TFcchoose::setVisible(bool visible) {
  if (visible && !shown_) {
    shown_ = true;
    client::guarded([this] { FormShow(); });
  }
  QDialog::setVisible(visible);
}

void TFcchoose::FormShow() {
  const transport::OpenResult large = ::data->SocketConnection1.open(
      1, QStringLiteral("select f_value from systemset where mkey=? and name=?"),
      {QStringLiteral("其它配置"), QStringLiteral("操作界面使用大字体")});
  if (!large.rows.isEmpty() && large.rows.at(0).value(0).toString() == QLatin1String("true")) {
    QFont f = TreeView1->font();
    f.setPixelSize(16);
    TreeView1->setFont(f);
  }
  TreeView1->clear();
  QString error;
  if (const QString tree = TreeName(CategoryKind); !tree.isEmpty()) {
    const transport::OpenResult r =
        ::data->SocketConnection1.open(3, QStringLiteral("select f_value from t_blob where f_name=?"), {tree});
    if (!r.rows.isEmpty()) {
      const widgets::CategoryTreeRead read = widgets::ReadCategoryTree(db::valueText(r.rows.at(0).value(0)));
      widgets::FillCategoryTree(TreeView1, read.roots);
      error = read.error;
    }
  }
  setWindowTitle(CaptionOf(CategoryKind) + kHint);
  Memo1->clear();
  QIcon nodeIcon;
  nodeIcon.addPixmap(style()->standardPixmap(QStyle::SP_DirClosedIcon), QIcon::Normal);
  nodeIcon.addPixmap(style()->standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Selected);
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) (*it)->setIcon(0, nodeIcon);
  if (TreeView1->topLevelItemCount() > 0) TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
  TreeView1->setFocus();
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
}

void TFcchoose::SpeedButton4Click() {
  const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
  if (selected.isEmpty()) return;
  Memo1->setText(widgets::CategoryPath(selected.first()));
  Memo1->setFocus();
}

void TFcchoose::SpeedButton7Click() { Memo1->clear(); }

void TFcchoose::SpeedButton5Click() {
  Chosen = true;
  CategoryPath = Memo1->text();
  accept();
}

void TFcchoose::SpeedButton6Click() { reject(); }

bool TFcchoose::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched == TreeView1->viewport()) {
    // A press selects the node under the pointer first, so that the popup menu acts on it.
    if (QTreeWidgetItem* item = TreeView1->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
      TreeView1->setCurrentItem(item);
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  switch (key->key()) {
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_Left:
      TreeView1->collapseAll();
      break;
    case Qt::Key_Right:
      TreeView1->expandAll();
      break;
    default:
      break;
  }
  if (enter && watched == TreeView1) {
    SpeedButton4Click();
    return true;
  }
  if (enter && watched == Memo1) {
    SpeedButton5Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
