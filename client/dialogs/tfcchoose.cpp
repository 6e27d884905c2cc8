/*
 * Runs the modal category window: a tree read from one t_blob row is shown, edited in memory and
 * written back whole, and one node's path can be handed to the opener. FormShow loads the tree for
 * CategoryKind, so that must be set before the first show. Name edits start from the buttons or
 * from the tree itself; both ways pass TreeView1Editing first and end in TreeView1Edited. Edits
 * leave traces in the change lists and the Moved flag, which SaveTree clears after a write and
 * done consults before the window closes.
 */
#include "tfcchoose.h"

#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/shell.h"
#include "client/session/connection.h"
#include "client/commands/commandtable.h"
#include "client/widgets/categorytree.h"
#include "common/fonts.h"
#include "platform/db/database.h"
#include "platform/transport/dataset.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <stdexcept>

TFcchoose* Fcchoose = nullptr;

namespace {

// NoFocus keeps the focus in the tree or the path field when a button is clicked. Without
// auto-default no button answers Enter, so the event filter alone decides what Enter does.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Names that stay as they are: the subject roots and the subject totals that the subject classes
// need, at any level of any tree; in the customer tree also its three roots.
bool renameRefused(const QString& kind, const QString& name) {
  static const QStringList fixed = {
      QStringLiteral("资产类"),     QStringLiteral("负债类"),       QStringLiteral("所有者权益类"),
      QStringLiteral("收入成果类"), QStringLiteral("费用成本类"),   QStringLiteral("银行存款合计"),
      QStringLiteral("固定资产合计"), QStringLiteral("其它收入"),   QStringLiteral("其它收入合计"),
      QStringLiteral("费用合计"),   QStringLiteral("待摊费用合计")};
  static const QStringList customerRoots = {QStringLiteral("零售客户"), QStringLiteral("批发客户"),
                                            QStringLiteral("供货商")};
  if (fixed.contains(name)) return true;
  // TreeName folds the three customer kinds into one tree name, so one test covers them; a node
  // called 供货商 in the 商品类别 tree can still be renamed.
  return TFcchoose::TreeName(kind) == QStringLiteral("客商类别") && customerRoots.contains(name);
}

// The roots that stay, and the subject totals wherever they sit: without them no bank account,
// expense or income type, fixed asset or prepaid expense can be saved.
bool deleteRefused(const QTreeWidgetItem* node) {
  static const QStringList roots = {
      QStringLiteral("零售客户"),   QStringLiteral("批发客户"),   QStringLiteral("供货商"),
      QStringLiteral("资产类"),     QStringLiteral("负债类"),     QStringLiteral("所有者权益类"),
      QStringLiteral("收入成果类"), QStringLiteral("费用成本类")};
  static const QStringList totals = {QStringLiteral("银行存款合计"), QStringLiteral("固定资产合计"),
                                     QStringLiteral("其它收入"),     QStringLiteral("其它收入合计"),
                                     QStringLiteral("费用合计"),     QStringLiteral("待摊费用合计")};
  const QString name = node->text(0);
  // A root name counts only without a parent: 资产类 at the top stays, while a deeper node of that
  // name may go. 费用合计 stays at any level.
  return totals.contains(name) || (!node->parent() && roots.contains(name));
}

// The view paints a selected item with the icon's Selected pixmap, so the open folder follows the
// selection without code of its own.
QIcon nodeIcon(const QStyle* style) {
  QIcon icon;
  icon.addPixmap(style->standardPixmap(QStyle::SP_DirClosedIcon), QIcon::Normal);
  icon.addPixmap(style->standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Selected);
  return icon;
}

// A node's place: the list it sits in (its parent's children, or the roots) and its index there.
int indexIn(const QTreeWidget* tree, QTreeWidgetItem* node) {
  // Top-level items have no parent item, so these helpers treat a null parent as the list of
  // roots.
  return node->parent() ? node->parent()->indexOfChild(node) : tree->indexOfTopLevelItem(node);
}
int countIn(const QTreeWidget* tree, const QTreeWidgetItem* parent) {
  return parent ? parent->childCount() : tree->topLevelItemCount();
}
QTreeWidgetItem* nodeAt(const QTreeWidget* tree, QTreeWidgetItem* parent, int index) {
  return parent ? parent->child(index) : tree->topLevelItem(index);
}
// Only detaches the node, with its children still under it; the caller owns it until it is put
// back or deleted.
void takeNode(QTreeWidget* tree, QTreeWidgetItem* node) {
  if (node->parent()) node->parent()->removeChild(node);
  else tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
}
void putNode(QTreeWidget* tree, QTreeWidgetItem* parent, int index, QTreeWidgetItem* node) {
  if (parent) parent->insertChild(index, node);
  else tree->insertTopLevelItem(index, node);
}

// The tree with the editing buttons at its right, the chosen path and the closing buttons below.
void arrangeCategoryWindow(TFcchoose& w) {
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  for (QPushButton* b : {w.SpeedButton19, w.SpeedButton1, w.SpeedButton2, w.SpeedButton3, w.SpeedButton4, w.SpeedButton10,
                         w.SpeedButton11, w.SpeedButton12, w.SpeedButton13, w.SpeedButton8})
    buttons->addWidget(b);
  buttons->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(w.TreeView1, 1);
  top->addLayout(buttons);
  auto* bottom = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("所选类别："), &w);
  bottom->addWidget(label);
  bottom->addWidget(w.Memo1, 1);
  bottom->addWidget(w.SpeedButton7);
  bottom->addWidget(w.SpeedButton5);
  bottom->addWidget(w.SpeedButton6);
  bottom->addWidget(w.SpeedButton9);
  auto* layout = new QVBoxLayout(&w);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
}

}  // namespace

// The tree with its name edit routed through the window: the start may be refused, and a committed
// name is checked before the node takes it. An edit cancelled with Esc never reaches the window.
class CategoryTreeView : public QTreeWidget {
 public:
  CategoryTreeView(TFcchoose* owner) : QTreeWidget(owner), owner_(owner) {
    // The parent argument makes the view own the delegate, as setItemDelegate takes no ownership.
    setItemDelegate(new NameDelegate(this));
  }

 protected:
  // A slow second click only arms a timer that comes back here with AllEditTriggers, as 编辑 does.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    // Only a start made with AllEditTriggers runs the window's test; other triggers go straight to
    // the base class, so a click that merely arms the timer shows no message. approved skips the
    // test startEdit has made already, and the state check keeps a running edit from being tested
    // again.
    if (trigger == AllEditTriggers && !approved && index.isValid() && state() != EditingState &&
        !owner_->TreeView1Editing(itemFromIndex(index)))
      return false;
    return QTreeWidget::edit(index, trigger, event);
  }

 public:
  bool approved = false;  // the window asked for the edit and made its test already
  bool editing() const { return state() == EditingState; }

 private:
  // Being nested in CategoryTreeView, the delegate shares the friendship TFcchoose grants that
  // class and may call its private TreeView1Edited.
  class NameDelegate : public QStyledItemDelegate {
   public:
    explicit NameDelegate(CategoryTreeView* view) : QStyledItemDelegate(view), view_(view) {}
    // Nothing is written to the model here, unlike in the base class: TreeView1Edited sets the
    // node's text itself, so a refused name leaves the old one in place.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
      if (auto* line = qobject_cast<QLineEdit*>(editor))
        view_->owner_->TreeView1Edited(view_->itemFromIndex(index), line->text());
    }

   private:
    CategoryTreeView* view_;
  };

  TFcchoose* owner_;
};

// Windows can be nested: a new one remembers the current Fcchoose and takes its place until it is
// destroyed.
TFcchoose::TFcchoose(QWidget* parent) : QDialog(parent), previous_(Fcchoose) {
  Fcchoose = this;
  setObjectName(QStringLiteral("Fcchoose"));
  setWindowTitle(QStringLiteral("类别选择"));
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(520, 420);

  // This must be a CategoryTreeView, since startEdit and eventFilter static_cast TreeView1 to that
  // type with no check.
  TreeView1 = new CategoryTreeView(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  // A slow second click on the selected node starts its name edit, as 编辑 does.
  TreeView1->setEditTriggers(QAbstractItemView::SelectedClicked);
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

  // The layout reads the widgets from the members, so all of them must have been created by now.
  arrangeCategoryWindow(*this);

  // The tree's popup menu: the first five handlers again.
  TreeView1->setContextMenuPolicy(Qt::ActionsContextMenu);
  const std::pair<const char*, void (TFcchoose::*)()> popup[] = {
      {"添加同级节点", &TFcchoose::SpeedButton19Click}, {"添加下级节点", &TFcchoose::SpeedButton1Click},
      {"编辑", &TFcchoose::SpeedButton2Click},           {"删除", &TFcchoose::SpeedButton3Click},
      {"选中", &TFcchoose::SpeedButton4Click}};
  for (const auto& [caption, handler] : popup) {
    auto* a = new QAction(QString::fromUtf8(caption), TreeView1);
    TreeView1->addAction(a);
    connect(a, &QAction::triggered, this, handler);
  }

  const std::pair<QPushButton*, void (TFcchoose::*)()> editing[] = {
      {SpeedButton19, &TFcchoose::SpeedButton19Click}, {SpeedButton1, &TFcchoose::SpeedButton1Click},
      {SpeedButton2, &TFcchoose::SpeedButton2Click},   {SpeedButton3, &TFcchoose::SpeedButton3Click},
      {SpeedButton10, &TFcchoose::SpeedButton10Click}, {SpeedButton11, &TFcchoose::SpeedButton11Click},
      {SpeedButton12, &TFcchoose::SpeedButton12Click}, {SpeedButton13, &TFcchoose::SpeedButton13Click}};
  for (const auto& [b, handler] : editing) connect(b, &QPushButton::clicked, this, handler);
  connect(SpeedButton8, &QPushButton::clicked, this, &TFcchoose::SpeedButton8Click);
  connect(SpeedButton4, &QPushButton::clicked, this, &TFcchoose::SpeedButton4Click);
  connect(SpeedButton7, &QPushButton::clicked, this, &TFcchoose::SpeedButton7Click);
  connect(SpeedButton5, &QPushButton::clicked, this, &TFcchoose::SpeedButton5Click);
  connect(SpeedButton6, &QPushButton::clicked, this, &TFcchoose::SpeedButton6Click);
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TFcchoose::SpeedButton4Click);
  // Keys arrive at the tree but mouse presses at its viewport, so the filter sits on both; Memo1
  // is watched for its own Enter.
  TreeView1->installEventFilter(this);
  TreeView1->viewport()->installEventFilter(this);
  Memo1->installEventFilter(this);
}

TFcchoose::~TFcchoose() {
  // Only the window that is current hands the pointer back; one destroyed while another is current
  // leaves it alone.
  if (Fcchoose == this) Fcchoose = previous_;
}

QString TFcchoose::TreeName(const QString& kind) {
  // The three customer kinds share one stored tree, so an edit saved under one of them shows under
  // the other two.
  if (kind == QStringLiteral("零售客户类别") || kind == QStringLiteral("批发客户类别") || kind == QStringLiteral("供货商类别"))
    return QStringLiteral("客商类别");
  // The row is stored as 职员类别, while the caption is still built from the kind: 员工类别选择.
  if (kind == QStringLiteral("员工类别")) return QStringLiteral("职员类别");
  for (const char* same : {"商品类别", "科目类别", "客户备注类别", "短信类别"})
    if (kind == QString::fromUtf8(same)) return kind;
  // An empty name marks an unknown kind: FormShow then loads no tree and SaveTree writes none.
  return {};
}

QString TFcchoose::CaptionOf(const QString& kind) {
  if (TreeName(kind) == QStringLiteral("客商类别")) return QStringLiteral("往来客商类别选择");
  if (TreeName(kind).isEmpty()) return QStringLiteral("类别选择");
  return kind + QStringLiteral("选择");
}

void TFcchoose::setVisible(bool visible) {
  if (visible && !shown_) {
    // Set before loading, so that showing the window again doesn't read the tree anew and drop
    // unsaved edits, even when the first load failed.
    shown_ = true;
    client::guarded([this] { FormShow(); });
  }
  QDialog::setVisible(visible);
}

void TFcchoose::FormShow() {
  const transport::OpenResult large = client::connection().open(
      1, QStringLiteral("select f_value from systemset where mkey=? and name=?"),
      {QStringLiteral("其它配置"), QStringLiteral("操作界面使用大字体")});
  // The setting is stored as text and only the exact word true enlarges the print; a missing row
  // keeps the normal size.
  if (!large.rows.isEmpty() && large.rows.at(0).value(0).toString() == QLatin1String("true")) {
    QFont f = TreeView1->font();
    f.setPixelSize(16);
    TreeView1->setFont(f);
  }
  TreeView1->clear();
  QString error;
  if (const QString tree = TreeName(CategoryKind); !tree.isEmpty()) {
    const transport::OpenResult r =
        client::connection().open(3, QStringLiteral("select f_value from t_blob where f_name=?"), {tree});
    if (!r.rows.isEmpty()) {
      // The roots the reader returns are shown even when it also reports an error, which is held
      // back until the window is set up.
      const widgets::CategoryTreeRead read = widgets::ReadCategoryTree(db::valueText(r.rows.at(0).value(0)));
      widgets::FillCategoryTree(TreeView1, read.roots);
      error = read.error;
    }
  }
  setWindowTitle(CaptionOf(CategoryKind) + kHint);
  Memo1->clear();
  const QIcon icon = nodeIcon(style());
  // Tree items aren't editable by default; without the flag the name editor would not open.
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
    (*it)->setIcon(0, icon);
    (*it)->setFlags((*it)->flags() | Qt::ItemIsEditable);
  }
  if (TreeView1->topLevelItemCount() > 0) TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
  TreeView1->setFocus();
  // Thrown last, so a tree with a read error still gets its title, icons and first selection, and
  // setVisible goes on to show the window.
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
}

void TFcchoose::SpeedButton4Click() {
  const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
  if (selected.isEmpty()) return;
  // The namespace is needed here: inside the class, plain CategoryPath means the member that
  // carries the result.
  Memo1->setText(widgets::CategoryPath(selected.first()));
  Memo1->setFocus();
}

void TFcchoose::SpeedButton7Click() { Memo1->clear(); }

void TFcchoose::SpeedButton5Click() {
  // The results are set before accept ends the modal loop. An empty Memo1 is a valid answer, so
  // the opener must look at Chosen and not at the path to know whether the user confirmed.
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
    // The press is not consumed, so the tree still handles it in the usual way.
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  // A key the name editor left over (its Enter) is no key of the tree.
  if (static_cast<CategoryTreeView*>(TreeView1)->editing()) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  switch (key->key()) {
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_Left:
      // The arrows fold or unfold the whole tree and are then passed on, so the focused widget
      // reacts to them too.
      TreeView1->collapseAll();
      break;
    case Qt::Key_Right:
      TreeView1->expandAll();
      break;
    default:
      break;
  }
  if (enter && watched == TreeView1) {
    // The first Enter copies the selected path and moves the focus to Memo1, where a second Enter
    // confirms it.
    SpeedButton4Click();
    return true;
  }
  if (enter && watched == Memo1) {
    SpeedButton5Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFcchoose::registerCommand() {
  // 类别信息 opens the editor on its kind without a rights test: saving tests the tree right.
  client::registerCommandWindow(QStringLiteral("TFcchoose"), [](client::Shell& main, const client::Command& c) {
    TFcchoose w(main.mainWidget());
    // The kind has to be set before exec, whose first show loads the tree.
    w.CategoryKind = c.kind;
    w.exec();
  });
}

bool TFcchoose::HasUnsavedChanges() const {
  // Only the presence of entries matters here, not their text, since a save writes the whole tree
  // and not the single changes.
  return !ChangedPaths.isEmpty() || !DeletedPaths.isEmpty() || !NewNames.isEmpty() || Moved;
}

QTreeWidgetItem* TFcchoose::selectedNode() const {
  const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

// Inserts a node without a name and opens its editor at once; the empty text is what tells
// TreeView1Editing that the node is new. The parent is expanded so that the new row is visible for
// the editor.
void TFcchoose::addNode(QTreeWidgetItem* parent, int index) {
  auto* node = new QTreeWidgetItem;
  node->setIcon(0, nodeIcon(style()));
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  putNode(TreeView1, parent, index, node);
  if (parent) parent->setExpanded(true);
  TreeView1->setCurrentItem(node);
  startEdit(node);
}

// editItem comes back through CategoryTreeView::edit, so approved is raised just for that call;
// otherwise the same test would run twice. It is lowered straight after, so the next edit begun by
// a click is tested again.
void TFcchoose::startEdit(QTreeWidgetItem* node) {
  if (!TreeView1Editing(node)) return;
  auto* view = static_cast<CategoryTreeView*>(TreeView1);
  view->approved = true;
  view->editItem(node);
  view->approved = false;
}

void TFcchoose::SpeedButton19Click() {
  // An empty tree takes its first root whatever the kind, ahead of the refusals below.
  if (TreeView1->topLevelItemCount() == 0) return addNode(nullptr, 0);
  QTreeWidgetItem* node = selectedNode();
  if (!node) return;
  if (!node->parent()) {
    const QString tree = TreeName(CategoryKind);
    if (CategoryKind == QStringLiteral("科目类别"))
      return ui::information(QStringLiteral("会计科目共分五大类，不能再添加新的类别。"), this);
    if (tree == QStringLiteral("客商类别"))
      return ui::information(QStringLiteral("往来客商共分三大类，不能再添加新的类别。"), this);
  }
  // The new sibling goes to the end of the list, not beside the selected node: under a parent with
  // three children it gets index 3.
  addNode(node->parent(), countIn(TreeView1, node->parent()));
}

void TFcchoose::SpeedButton1Click() {
  if (QTreeWidgetItem* node = selectedNode()) addNode(node, node->childCount());
}

void TFcchoose::SpeedButton2Click() {
  if (QTreeWidgetItem* node = selectedNode()) startEdit(node);
}

bool TFcchoose::TreeView1Editing(QTreeWidgetItem* node) {
  if (!node) return false;
  if (renameRefused(CategoryKind, node->text(0))) {
    ui::information(QStringLiteral("此节点不能修改。"), this);
    return false;
  }
  // Keeps the path from before the edit. Empty stands for a node without a name yet, and
  // TreeView1Edited tells new nodes from renamed ones by it.
  EditPath = node->text(0).isEmpty() ? QString() : widgets::CategoryPath(node);
  return true;
}

void TFcchoose::TreeView1Edited(QTreeWidgetItem* node, const QString& name) {
  if (!node) return;
  if (EditPath.isEmpty()) NewNames << name;
  for (int i = 0, n = countIn(TreeView1, node->parent()); i < n; ++i) {
    const QTreeWidgetItem* sibling = nodeAt(TreeView1, node->parent(), i);
    // The node itself is left out, so confirming an unchanged name is not taken for a duplicate.
    if (sibling != node && sibling->text(0) == name) {
      ui::information(QStringLiteral("同一层的节点名称不能相同。"), this);
      return;
    }
  }
  node->setText(0, name);
  const QString path = widgets::CategoryPath(node);
  // An unchanged name gives the same path and is not recorded; for a new node the old path is
  // empty, so its entry starts with the equals sign.
  if (path != EditPath) ChangedPaths << EditPath + QLatin1Char('=') + path;
}

void TFcchoose::SpeedButton3Click() {
  QTreeWidgetItem* node = selectedNode();
  if (!node) return ui::information(QStringLiteral("请先选择需要删除的节点。"), this);
  if (deleteRefused(node)) return ui::information(QStringLiteral("此节点不能删除。"), this);
  if (!ui::messages().question(this, QStringLiteral("提示"),
                               QStringLiteral("删除此节点，将同时删除其下级节点，是否真的删除？")))
    return;
  // The path has to be taken while the node still hangs under its parents.
  DeletedPaths << widgets::CategoryPath(node);
  takeNode(TreeView1, node);
  // takeNode left the node without an owner; deleting it deletes its children as well.
  delete node;
}

// Moves the selected node up (0), down (1), left (2) or right (3); false when it finds no place.
bool TFcchoose::moveSelected(int direction) {
  QTreeWidgetItem* node = selectedNode();
  if (!node) {
    ui::messages().message(this, QStringLiteral("提示"), QStringLiteral("请先选中一个节点。"), ui::Icon::None);
    return false;
  }
  QTreeWidgetItem* parent = node->parent();
  QTreeWidgetItem* grandparent = parent ? parent->parent() : nullptr;
  // Places are worked out before the node is taken out, because its removal shifts the siblings
  // after it.
  const int index = indexIn(TreeView1, node);
  const int last = countIn(TreeView1, parent) - 1;
  QTreeWidgetItem* newParent = parent;
  // Stays -1 when no case finds a place, as for a first root moved up or a root moved left; the
  // tree is then left untouched.
  int newIndex = -1;
  switch (direction) {
    case 0:  // up: a first child goes to the end of its parent's previous sibling
      if (parent && index == 0) {
        const int p = indexIn(TreeView1, parent);
        if (p == 0) return false;
        newParent = nodeAt(TreeView1, grandparent, p - 1);
        newIndex = newParent->childCount();
      } else if (index > 0) {
        newIndex = index - 1;
      }
      break;
    case 1:  // down: a last child goes to the front of its parent's next sibling
      if (parent && index == last) {
        const int p = indexIn(TreeView1, parent);
        if (p == countIn(TreeView1, grandparent) - 1) return false;
        newParent = nodeAt(TreeView1, grandparent, p + 1);
        newIndex = 0;
      } else if (index < last) {
        // The index applies once the node is out: B in A, B, C goes from 1 to 2, its removal
        // leaves A, C, and it lands after C.
        newIndex = index + 1;
      }
      break;
    case 2:  // left: just before its former parent
      if (parent) {
        newParent = grandparent;
        // Taking the node out doesn't shift its parent, so the parent's own index is the slot just
        // before it.
        newIndex = indexIn(TreeView1, parent);
      }
      break;
    default:  // right: the first child of its next sibling
      if (index < last) {
        newParent = nodeAt(TreeView1, parent, index + 1);
        newIndex = 0;
      }
      break;
  }
  if (newIndex < 0) return false;
  // The view forgets an item's expanded state when it leaves the tree, so it is kept here and
  // restored after the insertion.
  const bool expanded = node->isExpanded();
  takeNode(TreeView1, node);
  putNode(TreeView1, newParent, newIndex, node);
  node->setExpanded(expanded);
  // Opening the ancestors keeps the node in view, even when it moved into a folded one.
  for (QTreeWidgetItem* up = newParent; up; up = up->parent()) up->setExpanded(true);
  TreeView1->setCurrentItem(node);
  Moved = true;
  return true;
}

void TFcchoose::SpeedButton10Click() { moveSelected(0); }
void TFcchoose::SpeedButton11Click() { moveSelected(1); }
void TFcchoose::SpeedButton12Click() { moveSelected(2); }
void TFcchoose::SpeedButton13Click() { moveSelected(3); }

void TFcchoose::SpeedButton8Click() { SaveTree(); }

bool TFcchoose::SaveTree() {
  // True also covers the cases where nothing is written, such as a missing right or a declined
  // question, so done lets the window close then.
  if (client::sessionRefuses(QStringLiteral("类别树管理权限"), true)) return true;
  if (!HasUnsavedChanges()) return true;
  if (!ui::confirm(QStringLiteral("类别树保存后，将覆盖以前的类别树，是否真的保存？"), this)) return true;
  const QString tree = TreeName(CategoryKind);
  if (tree.isEmpty()) return true;  // an unknown kind has no tree to write
  // The row is read anew just before the write: the last save replaces what another saved meanwhile.
  const bool written = client::guarded([&] {
    transport::ClientDataset row;
    row.open(client::connection(), 3, QStringLiteral("select * from t_blob where f_name=?"), {tree});
    int r = 0;
    if (row.rowCount() == 0) {  // a tree without its row gets one
      r = row.appendRow();
      row.setValue(r, QStringLiteral("f_name"), tree);
    }
    // r is 0 for the row that was found, or the index of the one just appended.
    row.setValue(r, QStringLiteral("f_value"), widgets::WriteCategoryTree(widgets::CategoryTreeNodes(TreeView1)));
    row.applyTo(client::connection(), QStringLiteral("t_blob"), {QStringLiteral("f_name")});
  });
  // After a failed write the change lists stay filled, so closing the window asks about them
  // again.
  if (!written) return false;
  ChangedPaths.clear();
  DeletedPaths.clear();
  NewNames.clear();
  Moved = false;
  return true;
}

void TFcchoose::done(int result) {
  // A hidden window closes without asking. Answering no drops the edits; answering yes runs
  // SaveTree, which checks the right and asks its own question.
  if (isVisible() && HasUnsavedChanges() &&
      ui::confirm(QStringLiteral("您修改了类别树，但没有保存，现在是否保存?"), this) && !SaveTree())
    return;  // the write failed: the window stays open with its changes
  QDialog::done(result);
}
