// The category window as an editor against a real server: moves, names, deletions, the change record,
// saving under the tree right and closing with unsaved changes.
#include "client/tests/clientfixture.h"

#include "client/dialogs/tfcchoose.h"
#include "client/commands/commandtable.h"
#include "client/widgets/categorytree.h"
#include "common/textformats.h"
#include "platform/transport/dataset.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

// A small tree with two roots, two levels below the first.
const QString kFixture = "R1\r\n\ta\r\n\t\ta1\r\n\t\ta2\r\n\tb\r\n\t\tb1\r\nR2\r\n\tc\r\n\td\r\n";

// The tree as one line: a node, then its children in brackets.
QString outline(const QTreeWidgetItem* node);
QString outline(const QList<const QTreeWidgetItem*>& nodes) {
  QStringList out;
  for (const QTreeWidgetItem* n : nodes) out << outline(n);
  return out.join(' ');
}
QString outline(const QTreeWidgetItem* node) {
  QList<const QTreeWidgetItem*> children;
  for (int i = 0; i < node->childCount(); ++i) children << node->child(i);
  return node->text(0) + (children.isEmpty() ? QString() : "[" + outline(children) + "]");
}
QString outline(const QTreeWidget* tree) {
  QList<const QTreeWidgetItem*> roots;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) roots << tree->topLevelItem(i);
  return outline(roots);
}

class CategoryEditorTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    records::registerMethods();
    startServer();
  }
  void TearDown() override {
    client::unregisterCommandWindow("TFcchoose");
    ClientTest::TearDown();
  }
  void setTree(const QString& name, const QString& text) {
    accountSetExec("update t_blob set f_value=? where f_name=?", {text, name});
  }
  QString storedTree(const QString& name) {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    const auto row = c.queryOne("SELECT f_value FROM t_blob WHERE f_name = ?", {name});
    return row ? row->text("f_value") : "<no row>";
  }
  // The editor shown (not modal) on a kind, as the opener shows it.
  std::unique_ptr<TFcchoose> open(const QString& kind) {
    auto w = std::make_unique<TFcchoose>();
    w->CategoryKind = kind;
    w->show();
    return w;
  }
  static void select(TFcchoose* w, const QString& path) {
    for (QTreeWidgetItemIterator it(w->TreeView1); *it; ++it)
      if (widgets::CategoryPath(*it) == path) return w->TreeView1->setCurrentItem(*it);
    FAIL() << "no node " << path.toStdString();
  }
  static QLineEdit* nameEditor(TFcchoose* w) {
    for (QLineEdit* e : w->TreeView1->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  static void key(QWidget* target, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
  // Ends the running name edit with a name (Enter), or cancels it (Esc) when name is null.
  static void finishEdit(TFcchoose* w, const QString& name) {
    QLineEdit* e = nameEditor(w);
    ASSERT_NE(e, nullptr) << "no name edit running";
    if (name.isNull()) return key(e, Qt::Key_Escape);
    e->setText(name);
    key(e, Qt::Key_Return);
    QApplication::processEvents();  // the view commits the name after the key
  }
  static void rename(TFcchoose* w, const QString& path, const QString& name) {
    select(w, path);
    w->SpeedButton2Click();
    finishEdit(w, name);
  }
  static void picture(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }
};

const QString kNoRight = QStringLiteral("对不起，您没有此项操作的权限。");

}  // namespace

TEST_F(CategoryEditorTest, EveryMoveFollowsItsRuleAndAMoveWithoutPlaceRecordsNothing) {
  makeSession("超级用户", "2024-03-05");
  setTree("商品类别", kFixture);
  const QString unchanged = "R1[a[a1 a2] b[b1]] R2[c d]";
  struct Case {
    const char* node;
    void (TFcchoose::*move)();
    const char* after;  // empty: the node finds no place
  } cases[] = {
      {"/R2/c", &TFcchoose::SpeedButton10Click, "R1[a[a1 a2] b[b1] c] R2[d]"},  // first child of the second root up
      {"/R1/b/b1", &TFcchoose::SpeedButton10Click, "R1[a[a1 a2 b1] b] R2[c d]"},  // first child of a second-level node
      {"/R1/a/a1", &TFcchoose::SpeedButton10Click, ""},  // its parent has no previous sibling
      {"/R2/d", &TFcchoose::SpeedButton10Click, "R1[a[a1 a2] b[b1]] R2[d c]"},
      {"/R1", &TFcchoose::SpeedButton10Click, ""},  // the first root
      {"/R1/a/a2", &TFcchoose::SpeedButton11Click, "R1[a[a1] b[a2 b1]] R2[c d]"},  // last child down
      {"/R1/b", &TFcchoose::SpeedButton11Click, "R1[a[a1 a2]] R2[b[b1] c d]"},
      {"/R1/b/b1", &TFcchoose::SpeedButton11Click, ""},  // its parent is the last child
      {"/R2/c", &TFcchoose::SpeedButton11Click, "R1[a[a1 a2] b[b1]] R2[d c]"},
      {"/R2", &TFcchoose::SpeedButton11Click, ""},  // the last root
      {"/R1/a/a1", &TFcchoose::SpeedButton12Click, "R1[a1 a[a2] b[b1]] R2[c d]"},  // left on a child
      {"/R1/a", &TFcchoose::SpeedButton12Click, "a[a1 a2] R1[b[b1]] R2[c d]"},
      {"/R2", &TFcchoose::SpeedButton12Click, ""},  // left on a root
      {"/R1/a", &TFcchoose::SpeedButton13Click, "R1[b[a[a1 a2] b1]] R2[c d]"},
      {"/R1", &TFcchoose::SpeedButton13Click, "R2[R1[a[a1 a2] b[b1]] c d]"},
      {"/R1/b", &TFcchoose::SpeedButton13Click, ""},  // right on a last child
      {"/R2", &TFcchoose::SpeedButton13Click, ""},    // the last root
  };
  for (const Case& c : cases) {
    auto w = open("商品类别");
    ASSERT_EQ(outline(w->TreeView1), unchanged);
    select(w.get(), QString::fromUtf8(c.node));
    (w.get()->*c.move)();
    const QString expected = *c.after ? QString::fromUtf8(c.after) : unchanged;
    EXPECT_EQ(outline(w->TreeView1), expected) << c.node;
    EXPECT_EQ(w->HasUnsavedChanges(), *c.after != 0) << c.node;
    // The moved node stays selected, with its descendants.
    EXPECT_EQ(widgets::CategoryPath(w->TreeView1->currentItem()).section('/', -1), QString::fromUtf8(c.node).section('/', -1));
    w->reject();
    messages->clear();
  }
  // Without a selected node every move says so, in a box without icon.
  setTree("商品类别", "");
  auto w = open("商品类别");
  w->SpeedButton12Click();
  ASSERT_EQ(messages->shown().size(), 1u);
  EXPECT_EQ(messages->shown()[0].text, "请先选中一个节点。");
  EXPECT_EQ(messages->shown()[0].icon, ui::Icon::None);
  EXPECT_FALSE(w->HasUnsavedChanges());
}

TEST_F(CategoryEditorTest, AddingAndRenamingKeepTheFixedNamesAndSiblingNamesApart) {
  makeSession("超级用户", "2024-03-05");
  {  // The subject roots take no siblings, but children; the totals keep their names at any level.
    auto w = open("科目类别");
    select(w.get(), "/资产类");
    w->SpeedButton19Click();
    EXPECT_EQ(messages->texts(), QStringList{"会计科目共分五大类，不能再添加新的类别。"});
    EXPECT_EQ(nameEditor(w.get()), nullptr);
    w->SpeedButton1Click();
    finishEdit(w.get(), "存货合计");
    EXPECT_EQ(widgets::CategoryPath(w->TreeView1->currentItem()), "/资产类/存货合计");
    messages->clear();
    for (const char* path : {"/资产类/银行存款合计", "/收入成果类/其它收入合计", "/费用成本类/费用合计", "/负债类"}) {
      select(w.get(), QString::fromUtf8(path));
      w->SpeedButton2Click();
      EXPECT_EQ(nameEditor(w.get()), nullptr) << path;
    }
    EXPECT_EQ(messages->texts(), QStringList(4, "此节点不能修改。"));
    messages->clear();
    w->reject();
    messages->clear();
  }
  {  // The customer tree: its roots take no siblings and keep their names; their children may be renamed.
    setTree("客商类别", "零售客户\r\n\t会员\r\n\t散客\r\n批发客户\r\n供货商\r\n");
    auto w = open("供货商类别");
    select(w.get(), "/批发客户");
    w->SpeedButton19Click();
    select(w.get(), "/零售客户");
    w->SpeedButton2Click();
    EXPECT_EQ(nameEditor(w.get()), nullptr);
    EXPECT_EQ(messages->texts(), QStringList({"往来客商共分三大类，不能再添加新的类别。", "此节点不能修改。"}));
    messages->clear();
    rename(w.get(), "/零售客户/散客", "会员");  // a sibling's name
    EXPECT_EQ(messages->texts(), QStringList{"同一层的节点名称不能相同。"});
    EXPECT_EQ(outline(w->TreeView1), "零售客户[会员 散客] 批发客户 供货商");
    EXPECT_FALSE(w->HasUnsavedChanges());
    rename(w.get(), "/零售客户/散客", "批发客户");  // a name used on another level
    EXPECT_EQ(outline(w->TreeView1), "零售客户[会员 批发客户] 批发客户 供货商");
    EXPECT_TRUE(w->HasUnsavedChanges());
  }
  messages->clear();
  {  // The same names in the goods tree are plain names.
    setTree("商品类别", "零售客户\r\n");
    auto w = open("商品类别");
    rename(w.get(), "/零售客户", "镜架");
    EXPECT_EQ(outline(w->TreeView1), "镜架");
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
  }
}

TEST_F(CategoryEditorTest, DeletingTakesTheSubtreeButNeverARootOrASubjectTotal) {
  makeSession("超级用户", "2024-03-05");
  auto w = open("科目类别");
  w->TreeView1->setCurrentItem(nullptr);
  w->TreeView1->clearSelection();
  w->SpeedButton3Click();
  for (const char* path : {"/资产类", "/资产类/银行存款合计", "/资产类/固定资产合计", "/收入成果类/其它收入合计"}) {
    select(w.get(), QString::fromUtf8(path));
    w->SpeedButton3Click();
  }
  EXPECT_EQ(messages->texts(), QStringList({"请先选择需要删除的节点。", "此节点不能删除。", "此节点不能删除。",
                                            "此节点不能删除。", "此节点不能删除。"}));
  EXPECT_FALSE(w->HasUnsavedChanges());
  w->reject();

  setTree("商品类别", kFixture);
  w = open("商品类别");
  messages->clear();
  select(w.get(), "/R1/a");
  w->SpeedButton3Click();  // answered No
  EXPECT_EQ(outline(w->TreeView1), "R1[a[a1 a2] b[b1]] R2[c d]");
  ASSERT_EQ(messages->shown().size(), 1u);
  EXPECT_EQ(messages->shown()[0].title, "提示");
  EXPECT_EQ(messages->shown()[0].text, "删除此节点，将同时删除其下级节点，是否真的删除？");
  messages->answer({true, true});
  w->SpeedButton3Click();
  EXPECT_EQ(outline(w->TreeView1), "R1[b[b1]] R2[c d]");
  w->SpeedButton8Click();
  EXPECT_EQ(storedTree("商品类别"), "R1\r\n\tb\r\n\t\tb1\r\nR2\r\n\tc\r\n\td\r\n");
}

TEST_F(CategoryEditorTest, AnEditedTreeIsSavedWholeAndReadsBackTheSame) {
  makeSession("超级用户", "2024-03-05");
  auto w = open("商品类别");
  EXPECT_EQ(outline(w->TreeView1), "镜架 镜片 隐形眼镜 设备 服务项目 其它");
  w->SpeedButton8Click();  // nothing changed: nothing asked
  EXPECT_TRUE(messages->texts().isEmpty());
  select(w.get(), "/镜架");
  w->SpeedButton1Click();
  finishEdit(w.get(), "金属架 ");  // trailing blanks are part of the name
  w->SpeedButton19Click();
  finishEdit(w.get(), "塑料架");
  select(w.get(), "/其它");
  w->SpeedButton10Click();
  rename(w.get(), "/隐形眼镜", "隐形眼镜类");
  picture(w.get(), "category-editor.png");
  messages->answer({false});
  w->SpeedButton8Click();  // the overwrite question answered No
  EXPECT_EQ(messages->texts(), QStringList{"类别树保存后，将覆盖以前的类别树，是否真的保存？"});
  EXPECT_TRUE(w->HasUnsavedChanges());
  messages->answer({true});
  w->SpeedButton8Click();
  EXPECT_FALSE(w->HasUnsavedChanges());
  const QString saved = "镜架\r\n\t金属架 \r\n\t塑料架\r\n镜片\r\n隐形眼镜类\r\n设备\r\n其它\r\n服务项目\r\n";
  EXPECT_EQ(storedTree("商品类别"), saved);
  messages->clear();
  w->reject();  // saved: closing asks nothing
  EXPECT_TRUE(messages->texts().isEmpty());
  EXPECT_FALSE(w->isVisible());

  w = open("商品类别");
  EXPECT_EQ(outline(w->TreeView1), "镜架[金属架  塑料架] 镜片 隐形眼镜类 设备 其它 服务项目");
  EXPECT_EQ(widgets::WriteCategoryTree(widgets::CategoryTreeNodes(w->TreeView1)), saved);
}

TEST_F(CategoryEditorTest, ClosingAsksOnlyForRecordedChanges) {
  makeSession("超级用户", "2024-03-05");
  const QString shipped = storedTree("商品类别");
  {  // An add whose name edit was cancelled records nothing; the unnamed node is not stored.
    auto w = open("商品类别");
    select(w.get(), "/镜片");
    w->SpeedButton19Click();
    finishEdit(w.get(), QString());
    EXPECT_FALSE(w->HasUnsavedChanges());
    w->SpeedButton6Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(messages->texts().isEmpty());
  }
  {  // A rename cancelled with Esc records nothing either; 确定 closes at once.
    auto w = open("商品类别");
    select(w.get(), "/镜片");
    w->SpeedButton2Click();
    finishEdit(w.get(), QString());
    EXPECT_EQ(w->TreeView1->currentItem()->text(0), "镜片");
    w->SpeedButton5Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->Chosen);
    EXPECT_TRUE(messages->texts().isEmpty());
  }
  {  // A recorded change: No closes without saving; Yes saves after its own question.
    auto w = open("商品类别");
    select(w.get(), "/镜片");
    w->SpeedButton11Click();
    w->reject();
    EXPECT_EQ(messages->texts(), QStringList{"您修改了类别树，但没有保存，现在是否保存?"});
    EXPECT_EQ(messages->shown()[0].title, "确认");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(storedTree("商品类别"), shipped);
    messages->clear();
    w = open("商品类别");
    select(w.get(), "/镜片");
    w->SpeedButton11Click();
    messages->answer({true, true});
    w->close();  // the close box
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(storedTree("商品类别"), "镜架\r\n隐形眼镜\r\n镜片\r\n设备\r\n服务项目\r\n其它\r\n");
  }
}

TEST_F(CategoryEditorTest, SavingNeedsTheTreeRightOnTheClientAndOnTheServer) {
  addUser("darevar", 50, "01", "张三");
  makeSession("张三", "2024-03-05");
  setTree("商品类别", kFixture);
  auto w = open("商品类别");
  select(w.get(), "/R2/d");
  w->SpeedButton10Click();
  w->SpeedButton8Click();
  EXPECT_EQ(messages->texts(), QStringList{kNoRight});
  EXPECT_TRUE(w->HasUnsavedChanges());
  EXPECT_EQ(storedTree("商品类别"), kFixture);
  // Closing asks, the save is refused again, and the window closes without the write.
  messages->clear();
  messages->answer({true});
  w->reject();
  EXPECT_EQ(messages->texts(), QStringList({"您修改了类别树，但没有保存，现在是否保存?", kNoRight}));
  EXPECT_FALSE(w->isVisible());

  // The same write sent straight to the server is refused there.
  transport::ClientDataset row;
  row.open(module->SocketConnection1, 3, "select * from t_blob where f_name=?", {"商品类别"});
  ASSERT_EQ(row.rowCount(), 1);
  row.setValue(0, "f_value", "R2\r\n");
  EXPECT_ANY_THROW(row.applyTo(module->SocketConnection1, "t_blob", {"f_name"}));
  EXPECT_EQ(storedTree("商品类别"), kFixture);
}

TEST_F(CategoryEditorTest, TheLastSaveHoldsAFailedWriteKeepsTheWindowAndAMissingRowIsAdded) {
  makeSession("超级用户", "2024-03-05");
  setTree("商品类别", kFixture);
  auto w = open("商品类别");
  select(w.get(), "/R2/d");
  w->SpeedButton10Click();
  // Another workstation saves the same tree meanwhile; this save replaces it.
  setTree("商品类别", "别处\r\n");
  messages->answer({true});
  w->SpeedButton8Click();
  EXPECT_EQ(storedTree("商品类别"), "R1\r\n\ta\r\n\t\ta1\r\n\t\ta2\r\n\tb\r\n\t\tb1\r\nR2\r\n\td\r\n\tc\r\n");
  EXPECT_EQ(messages->texts(), QStringList{"类别树保存后，将覆盖以前的类别树，是否真的保存？"});

  // A write the database refuses: the failure is shown, the changes stay, the closing window stays open.
  accountSetExec("CREATE TRIGGER refuse_trees BEFORE UPDATE ON t_blob BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  select(w.get(), "/R2/c");
  w->SpeedButton10Click();
  messages->clear();
  messages->answer({true, true});
  w->reject();
  ASSERT_EQ(messages->texts().size(), 3) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(messages->texts().mid(0, 2), QStringList({"您修改了类别树，但没有保存，现在是否保存?",
                                                     "类别树保存后，将覆盖以前的类别树，是否真的保存？"}));
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->HasUnsavedChanges());
  EXPECT_EQ(storedTree("商品类别"), "R1\r\n\ta\r\n\t\ta1\r\n\t\ta2\r\n\tb\r\n\t\tb1\r\nR2\r\n\td\r\n\tc\r\n");
  accountSetExec("DROP TRIGGER refuse_trees");
  messages->answer({true, true});
  w->reject();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(storedTree("商品类别"), kFixture);  // c back before d

  // A tree without its row: the first save adds it.
  accountSetExec("DELETE FROM t_blob WHERE f_name = '职员类别'");
  w = open("员工类别");
  EXPECT_EQ(w->TreeView1->topLevelItemCount(), 0);
  w->SpeedButton19Click();
  finishEdit(w.get(), "店员");
  messages->answer({true});
  w->SpeedButton8Click();
  EXPECT_EQ(storedTree("职员类别"), "店员\r\n");
}

TEST_F(CategoryEditorTest, TheCategoryCommandOpensTheGoodsTreeFromTheMenuAndTheGoodsPopup) {
  makeClient();
  startUpAsSuperUser();
  ASSERT_TRUE(script.done());
  EXPECT_FALSE(main->commandAvailable("N119"));
  TFcchoose::registerCommand();
  main->UpdateCommands();
  EXPECT_TRUE(main->commandAvailable("N119"));
  int opened = 0;
  const auto expectGoodsTree = [&](QWidget* w) {
    auto* c = qobject_cast<TFcchoose*>(w);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->CategoryKind, "商品类别");
    EXPECT_EQ(w->windowTitle(), "商品类别选择" + TFcchoose::kHint);
    EXPECT_EQ(outline(c->TreeView1), "镜架 镜片 隐形眼镜 设备 服务项目 其它");
    EXPECT_TRUE(c->SpeedButton19->isEnabled());
    ++opened;
    c->SpeedButton6Click();
  };
  script.then(expectGoodsTree);
  main->menuItem("N119")->trigger();
  script.then(expectGoodsTree);
  main->PopupMenu1->actions().value(0)->trigger();
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
}
