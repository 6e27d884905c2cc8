// The users window and the rights window on a real server: users are made through the server's
// requests, pickers and dialogs are driven by the modal script.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/forms/entrylayout.h"
#include "client/commands/commandtable.h"
#include "client/shell/tfqxdefine.h"
#include "client/shell/tfuserinfo.h"
#include "client/widgets/stringgrid.h"
#include "platform/transport/errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Drives the users window TFuserinfo and the rights window TFqxdefine against the demo shop's
// server, and checks results in the grid as well as in the server's rows. Tests usually turn staff
// members into users first, then select a grid row and call a button handler. A modal picker or
// dialog blocks that call, so its steps are queued with script.then beforehand, and questions are
// answered through messages in the same way. The placement test needs no server, as it only
// computes rectangles. This helper saves a picture when LUMORA_PICTURES is set and otherwise does
// nothing.
void keepPicture(QWidget& w, const QString& name) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(name + ".png"));
}

class UsersTest : public DemoShopTest {
 protected:
  struct Staff {
    QString id, number, name;
  };
  // Ordered by id, so people[0] and people[1] name the same staff members however often the list
  // is read within a test.
  std::vector<Staff> staff() {
    std::vector<Staff> out;
    for (const QVariantList& r : connection().open(1, "select id, number, name from employee order by id").rows)
      out.push_back({db::valueText(r.value(0)), db::valueText(r.value(1)), db::valueText(r.value(2))});
    return out;
  }
  // Makes a user of a staff member through the server; answers the new user's id.
  QString addUser(const Staff& s) {
    // The request takes number and name as one text joined by '|'. A missing reply turns into
    // empty text and fails the comparison like a wrong one.
    EXPECT_EQ(connection().call("writeuserinfo", {"添加", s.number + "|" + s.name}).value_or(""), "true");
    return userRow(s.name).value(0);
  }
  // Reads the stored row past the window. The order is id, name, store, sell, customer, so mid(1)
  // drops the id and mid(2) leaves the three scopes. An unknown name is expected to give an empty
  // list.
  QStringList userRow(const QString& name) {
    return serverRow("select id, name, store, sell, customer from userinfo where name=?", {name});
  }
  // The user's rights rows as "right=ifhave:param", by right id.
  QStringList rights(const QString& userId) {
    QStringList out;
    for (const QVariantList& r : connection()
                                     .open(1,
                                           "select rightinfo.name, ifhave, f_param from userright, rightinfo where "
                                           "userright.rightid=rightinfo.id and userid=? order by rightinfo.id",
                                           {userId})
                                     .rows)
      out << db::valueText(r.value(0)) + "=" + db::valueText(r.value(1)) + ":" + db::valueText(r.value(2));
    return out;
  }
  // A login over a connection of its own.
  bool logsIn(const QString& name, const QString& password) {
    transport::ClientConnection other;
    other.connectTo("127.0.0.1", server->port());
    QCborMap login;
    login.insert(QStringLiteral("name"), name);
    login.insert(QStringLiteral("password"), password);
    try {
      other.request("login", login);
      return true;
    } catch (const transport::ServerError&) {
      return false;
    }
  }
  // Searches column 3, the full name. Row 0 holds the headers and is skipped, which leaves 0 free
  // to mean that the name is not listed.
  static int rowOfName(TFuserinfo& w, const QString& name) {
    for (int r = 1; r < w.StringGrid1->rowCount(); ++r)
      if (w.StringGrid1->cell(3, r) == name) return r;
    return 0;
  }
  static void select(TFuserinfo& w, const QString& name) {
    // A failed assertion leaves only this helper, not the test that called it.
    const int r = rowOfName(w, name);
    ASSERT_GT(r, 0) << name.toStdString();
    w.StringGrid1->setCurrent(2, r);
  }
  // A script step that picks the staff member in the staff picker.
  ModalScript::Step pickStaff(const QString& id) {
    return [id](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_NE(p, nullptr) << w->metaObject()->className();
      EXPECT_EQ(p->ChooseKind, "员工选择");
      for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
        if (p->StringGrid1->cell(0, r) == id) {
          p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), r);
          return p->SpeedButton4->click();
        }
      ADD_FAILURE() << "no staff " << id.toStdString();
      // Closes the picker when the staff member is missing, so that the click waiting on it
      // returns and the test can go on to report.
      p->reject();
    };
  }
  // A script step that fills the dialog's controls and confirms.
  static ModalScript::Step answer(const QString& kind, std::vector<std::pair<QString, QString>> typed) {
    return [kind, typed](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr) << w->metaObject()->className();
      EXPECT_EQ(d->DialogKind, kind);
      for (const auto& [name, text] : typed) {
        // A control is either a line edit or a combo box, so at most one of the two casts
        // succeeds. For a combo box the text must be one of its entries, as findText answers -1
        // otherwise and that clears the selection.
        if (auto* e = qobject_cast<QLineEdit*>(d->control(name))) e->setText(text);
        if (auto* c = qobject_cast<QComboBox*>(d->control(name))) c->setCurrentIndex(c->findText(text));
      }
      d->OkClick();
    };
  }
};

TEST_F(UsersTest, TheListFollowsTheLayoutCutsFiguresAndKeepsItsWidths) {
  const auto people = staff();
  ASSERT_GE(people.size(), 2);
  const QString id = addUser(people[0]);
  // A figure column of the shop's own.
  accountSetExec("ALTER TABLE userinfo ADD COLUMN rate REAL");
  accountSetExec("UPDATE userinfo SET rate = 12.3456 WHERE id = ?", {id});
  {
    db::Connection writeset(forms::writesetPath(root.path()));
    // The layout row names the column, its title and its width. With ord 6 it becomes the last
    // column of the list, 提成 with width 60. It has to be stored before the window is built.
    writeset.exec("INSERT INTO writeset (wname, setname, ord, efname, cfname, width, wkind, wobject, ifw) VALUES "
                  "('用户信息录入', '主表字段', 6, 'rate', '提成', 60, '手填', 'dbedit', 'true')");
  }
  {
    TFuserinfo w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "用户信息");
    QStringList headers;
    QList<int> widths;
    for (int c = 1; c < w.StringGrid1->colCount(); ++c) {
      headers << w.StringGrid1->cell(c, 0);
      widths << w.StringGrid1->colWidth(c);
    }
    EXPECT_EQ(headers, QStringList({"行号", "用户编号", "用户全名", "分店权限范围", "客商权限范围", "销售权限范围", "提成"}));
    EXPECT_EQ(widths, QList<int>({37, 80, 100, 200, 200, 90, 60}));
    // Column 0 is not meant to be seen. It carries the user's id, which is compared with the
    // server's id below.
    EXPECT_EQ(w.StringGrid1->colWidth(0), -1);
    EXPECT_EQ(w.StringGrid1->rowCount(), 17);
    const int r = rowOfName(w, people[0].name);
    ASSERT_GT(r, 0);
    EXPECT_EQ(w.StringGrid1->cell(0, r), id);
    EXPECT_EQ(w.StringGrid1->cell(2, r), people[0].number);
    // Figures are cut after two decimals, not rounded: 12.3456 would round to 12.35.
    EXPECT_EQ(w.StringGrid1->cell(7, r), "12.34");
    EXPECT_EQ(w.StringGrid1->cell(3, 1), "超级用户");
    EXPECT_EQ(w.StringGrid1->cell(1, 1), "1");
    keepPicture(w, "users");
    // Column 4 starts at 200 and is narrowed to 150. Escape closes the window, and the next window
    // must show 150 there while column 3 keeps the 100 from the layout.
    w.StringGrid1->setColWidth(4, 150);
    QTest::keyClick(w.StringGrid1, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
  }
  TFuserinfo again;
  again.show();
  EXPECT_EQ(again.StringGrid1->colWidth(4), 150);
  EXPECT_EQ(again.StringGrid1->colWidth(3), 100);
}

TEST_F(UsersTest, StaffBecomeUsersOnceAndDeletedUsersLoseTheirRights) {
  const auto people = staff();
  ASSERT_GE(people.size(), 2);
  TFuserinfo w;
  w.show();
  // The step is queued first because SpeedButton1Click does not return until the picker is closed.
  script.then(pickStaff(people[1].id));
  w.SpeedButton1Click();
  const QStringList user = userRow(people[1].name);
  ASSERT_FALSE(user.isEmpty());
  EXPECT_GT(rowOfName(w, people[1].name), 0);
  script.then(pickStaff(people[1].id));
  w.SpeedButton1Click();
  // The list covers both attempts, so a single message also shows that the first one passed
  // without any.
  EXPECT_EQ(messages->texts(), QStringList({"此用户已经存在。"}));

  ASSERT_EQ(connection().call("userright", {user[0], "销售单录入权限=true|用户管理权限=true", "", ""}).value_or(""), "true");
  // Confirms that there are rights to lose; without this the empty list after the deletion would
  // prove nothing.
  ASSERT_EQ(rights(user[0]).size(), 2);
  select(w, people[1].name);
  // Drops the message of the second attempt, so that the list below holds the delete question
  // alone.
  messages->clear();
  messages->answer({true});
  w.SpeedButton3Click();
  EXPECT_EQ(messages->texts(), QStringList({"用户删除后，将不可恢复，是否真的删除？"}));
  EXPECT_TRUE(userRow(people[1].name).isEmpty());
  // Asked by the id kept from before, since the user's row can no longer be found by name.
  EXPECT_TRUE(rights(user[0]).isEmpty());
  EXPECT_EQ(rowOfName(w, people[1].name), 0);
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(UsersTest, TheSuperUserRefusesDeleteRightsAndScopesButTakesAPassword) {
  TFuserinfo w;
  w.show();
  select(w, "超级用户");
  // Delete, rights and scopes are tried in turn. No step is queued, as each one has to stop at its
  // message before a window opens.
  w.SpeedButton3Click();
  w.SpeedButton7Click();
  w.SpeedButton2Click();
  EXPECT_EQ(messages->texts(), QStringList({"超级用户不能被删除。", "超级用户具有所有的权限。", "超级用户具有所有的权限。"}));
  EXPECT_FALSE(userRow("超级用户").isEmpty());
  // The greyed name is never sent, so the password is set.
  script.then([](QWidget* win) {
    auto* d = qobject_cast<TFdialog*>(win);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->control("edit1")->isEnabled());
    // The password field opens empty; a stored password is not shown.
    EXPECT_EQ(qobject_cast<QLineEdit*>(d->control("edit2"))->text(), "");
    qobject_cast<QLineEdit*>(d->control("edit2"))->setText("root-pw");
    d->OkClick();
  });
  // Enter in the grid opens the same dialog as SpeedButton5Click, here for the selected super
  // user.
  QTest::keyClick(w.StringGrid1, Qt::Key_Return);
  // Still the three refusals from above, so setting the password raised no message.
  EXPECT_EQ(messages->texts().size(), 3);
  EXPECT_TRUE(logsIn("超级用户", "root-pw"));
  // Shows that the login before it succeeded because of the password and not because any password
  // is taken.
  EXPECT_FALSE(logsIn("超级用户", ""));
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(UsersTest, PasswordsAndNamesChangeThroughTheServer) {
  const auto people = staff();
  ASSERT_GE(people.size(), 2);
  const QString id = addUser(people[0]);
  addUser(people[1]);
  TFuserinfo w;
  w.show();
  select(w, people[0].name);
  // Only edit2, the password, is filled; the name in edit1 stays as the dialog opened it.
  script.then(answer("用户密码", {{"edit2", "new-pw"}}));
  w.SpeedButton5Click();
  EXPECT_TRUE(logsIn(people[0].name, "new-pw"));
  EXPECT_FALSE(logsIn(people[0].name, ""));
  // An empty entry keeps the password.
  script.then(answer("用户密码", {}));
  w.SpeedButton5Click();
  EXPECT_TRUE(logsIn(people[0].name, "new-pw"));
  // A new name; then another user's name is refused with the server's reply and sets no password.
  script.then(answer("用户密码", {{"edit1", "新名字"}}));
  w.SpeedButton5Click();
  // The same id under the new name means the row was renamed and not replaced by a new user.
  EXPECT_EQ(userRow("新名字").value(0), id);
  EXPECT_EQ(w.StringGrid1->cell(3, w.StringGrid1->row()), "新名字");
  // Sends a taken name together with a password. The refusal of the name has to stop the password
  // too, which the login with new-pw at the end confirms.
  script.then(answer("用户密码", {{"edit1", people[1].name}, {"edit2", "other-pw"}}));
  w.SpeedButton5Click();
  EXPECT_EQ(messages->texts(), QStringList({"此用户已经存在。"}));
  EXPECT_EQ(userRow("新名字").value(0), id);
  EXPECT_TRUE(logsIn("新名字", "new-pw"));
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(UsersTest, RefusedNamesChangeNothing) {
  const auto people = staff();
  ASSERT_GE(people.size(), 2);
  const QString id = addUser(people[0]);
  addUser(people[1]);
  // Sends the request straight to the server, past the checks of the window, and answers "ok" or
  // the server's message, so each case below is one comparison.
  const auto rename = [&](const QString& userId, const QString& name) -> QString {
    QCborMap r;
    r.insert(QStringLiteral("userid"), userId);
    r.insert(QStringLiteral("name"), name);
    try {
      connection().request("setusername", r);
      return "ok";
    } catch (const transport::ServerError& e) {
      return e.message();
    }
  };
  EXPECT_EQ(rename(id, "超级用户"), "此用户已经存在。");
  EXPECT_EQ(rename(id, people[1].name), "此用户已经存在。");
  EXPECT_EQ(rename(id, ""), "请输入用户名称。");
  EXPECT_EQ(rename("1", "管理员"), "超级用户的名称不能修改。");
  EXPECT_EQ(rename("1", "超级用户"), "ok");  // its own name, unchanged
  EXPECT_EQ(rename(id, people[0].name), "ok");
  // An id with no user behind it gets the general failure text instead of a silent success.
  EXPECT_EQ(rename("9999", "无人"), "操作失败。");
  EXPECT_EQ(userRow(people[0].name).value(0), id);
  EXPECT_FALSE(userRow("超级用户").isEmpty());
  EXPECT_TRUE(userRow("管理员").isEmpty());

  // Without 用户管理权限 the ops refuse.
  ASSERT_EQ(connection().call("userright", {id, "销售单录入权限=true", "", ""}).value_or(""), "true");
  transport::ClientConnection other;
  other.connectTo("127.0.0.1", server->port());
  QCborMap login;
  login.insert(QStringLiteral("name"), people[0].name);
  login.insert(QStringLiteral("password"), QString());
  other.request("login", login);
  for (const QString op : {"setusername", "setuserscope", "setpassword"}) {
    // One map carries the fields of the three requests, so that none of them can fail for a
    // missing field.
    QCborMap r;
    r.insert(QStringLiteral("userid"), id);
    r.insert(QStringLiteral("name"), "x");
    r.insert(QStringLiteral("password"), "x");
    r.insert(QStringLiteral("store"), "x");
    r.insert(QStringLiteral("sell"), "x");
    r.insert(QStringLiteral("customer"), "x");
    try {
      other.request(op, r);
      ADD_FAILURE() << op.toStdString() << " was answered";
    } catch (const transport::ServerError& e) {
      // The kind tells a refusal for lack of rights from other server errors, which would also
      // arrive as ServerError.
      EXPECT_EQ(e.kind(), transport::kind::Refused) << op.toStdString();
    }
  }
  // The requests named the user's own id, so the name must still be the old one and the three
  // scopes still empty.
  EXPECT_EQ(userRow(people[0].name).mid(1), QStringList({people[0].name, "", "", ""}));
}

TEST_F(UsersTest, ScopesAppendPicksAndShowAtOnce) {
  const auto people = staff();
  const QString id = addUser(people[0]);
  // A flat list of id and name in turn: stores[0] and stores[2] are the ids of the first two
  // stores, stores[1] and stores[3] their names. Two stores therefore need at least 4 entries.
  QStringList stores;
  for (const QVariantList& r : connection().open(1, "select id, name from store order by id").rows)
    stores << db::valueText(r.value(0)) << db::valueText(r.value(1));
  ASSERT_GE(stores.size(), 4);
  TFuserinfo w;
  w.show();
  select(w, people[0].name);
  // The dialog's picker button opens its picker once the step has returned to the dialog's loop.
  const auto clickStores = [](QWidget* win) {
    auto* d = qobject_cast<TFdialog*>(win);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DialogKind, "权限范围");
    for (QToolButton* b : d->findChildren<QToolButton*>())
      if (b->property("tag").toInt() == 7) QTimer::singleShot(0, b, &QToolButton::click);
  };
  // Builds a picker step for one store id. The id is matched in column 0, and the choice is
  // confirmed through the picker's own button.
  const auto pickStore = [&](const QString& storeId) {
    return [storeId](QWidget* p) {
      auto* picker = qobject_cast<TFchoose*>(p);
      ASSERT_NE(picker, nullptr) << p->metaObject()->className();
      for (int r = 1; r < picker->StringGrid1->rowCount(); ++r)
        if (picker->StringGrid1->cell(0, r) == storeId) picker->StringGrid1->setCurrent(picker->StringGrid1->fixedCols(), r);
      picker->SpeedButton4->click();
    };
  };
  // The scope dialog stays open while its pickers come and go, so it takes a step before each
  // picker and one more at the end to set the combo box and confirm.
  script.then(clickStores);
  script.then(pickStore(stores[0]));
  script.then(clickStores);
  script.then(pickStore(stores[2]));
  script.then([](QWidget* win) {
    auto* d = qobject_cast<TFdialog*>(win);
    ASSERT_NE(d, nullptr);
    // Entry 2 of the combo box is the one stored as 批发.
    qobject_cast<QComboBox*>(d->control("ComboBox1"))->setCurrentIndex(2);
    d->OkClick();
  });
  w.SpeedButton2Click();
  // The second pick is added behind the first with '|' and does not replace it.
  const QString both = stores[1] + "|" + stores[3];
  EXPECT_EQ(userRow(people[0].name).mid(2), QStringList({both, "批发", ""}));
  const int r = w.StringGrid1->row();
  // The grid shows store, customer, sell, while the table holds store, sell, customer. That is why
  // 批发 stands last here and in the middle of the row above.
  EXPECT_EQ(QStringList({w.StringGrid1->cell(4, r), w.StringGrid1->cell(5, r), w.StringGrid1->cell(6, r)}),
            QStringList({both, "", "批发"}));
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" ").toStdString();
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(UsersTest, CopyingRightsNeedsAUserAsTheSource) {
  const auto people = staff();
  ASSERT_GE(people.size(), 3);
  const QString source = addUser(people[0]);
  const QString target = addUser(people[1]);
  // The source gets a right set to false and a discount floor as well, so the comparison after the
  // copy also covers these two kinds of row.
  ASSERT_EQ(connection().call("userright", {source, "销售单录入权限=true|销售打折权限=true|进货单录入权限=false", "0.8", ""})
                .value_or(""),
            "true");
  // The target starts with a right the source lacks. It has to survive the failed copy and vanish
  // with the successful one.
  ASSERT_EQ(connection().call("userright", {target, "用户管理权限=true", "", ""}).value_or(""), "true");
  QCborMap scope;
  scope.insert(QStringLiteral("userid"), source);
  scope.insert(QStringLiteral("store"), "总店");
  scope.insert(QStringLiteral("sell"), "零售");
  scope.insert(QStringLiteral("customer"), "/零售客户");
  connection().request("setuserscope", scope);

  TFuserinfo w;
  w.show();
  select(w, people[1].name);
  // A staff member who is no user: nothing is called.
  messages->answer({true});
  script.then(pickStaff(people[2].id));
  w.SpeedButton4Click();
  // Only the last message is compared, because the question about copying comes before the
  // failure.
  EXPECT_EQ(messages->texts().last(), "权限复制失败。");
  EXPECT_EQ(rights(target), QStringList({"用户管理权限=true:"}));

  messages->clear();
  messages->answer({true});
  script.then(pickStaff(people[0].id));
  w.SpeedButton4Click();
  EXPECT_EQ(messages->texts(), QStringList({"复制权限将把另一个用户的权限复制给当前选中的用户，是否真的需要复制？", "权限复制完成。"}));
  // The copy replaces the target's rights and does not merge them: its former 用户管理权限 is gone, and
  // false rows and parameters match too.
  EXPECT_EQ(rights(target), rights(source));
  // The store, sell and customer scopes come along with the rights.
  EXPECT_EQ(userRow(people[1].name).mid(2), QStringList({"总店", "零售", "/零售客户"}));
  EXPECT_EQ(script.strays(), 0);
}

class RightsWindowTest : public UsersTest {
 protected:
  // Finds a box by its caption, which is the name of the right. A missing caption is reported by
  // name, so that a changed catalogue is easy to spot.
  QCheckBox* box(TFqxdefine& w, const QString& name) {
    for (QCheckBox* b : w.boxes)
      if (b->text() == name) return b;
    ADD_FAILURE() << "no box " << name.toStdString();
    return nullptr;
  }
  // Counts the server's rights, so the window test does not depend on a fixed number.
  int catalogueSize() { return serverRow("select count(*) from rightinfo").value(0).toInt(); }
};

TEST_F(RightsWindowTest, EveryRightIsSentAndTheParametersAreChecked) {
  const auto people = staff();
  const QString id = addUser(people[0]);
  TFqxdefine w;
  // The constructor takes no user, so the id is set before the window is shown.
  w.UserId = id.toLongLong();
  w.show();
  EXPECT_EQ(w.windowTitle(), "权限定义");
  ASSERT_EQ(w.boxes.size(), catalogueSize());
  for (QCheckBox* b : w.boxes) EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
  EXPECT_EQ(w.discountEdit->text(), "");
  EXPECT_EQ(w.smallChangeEdit->text(), "");
  QStringList tabs;
  for (int i = 0; i < w.PageControl1->count(); ++i) tabs << w.PageControl1->tabText(i);
  EXPECT_EQ(tabs, TFqxdefine::classes());
  EXPECT_EQ(w.PageControl1->currentIndex(), 0);

  box(w, "销售打折权限")->setChecked(true);
  box(w, "收款去零头权限")->setChecked(true);
  // A valid limit, so that the discount is the only wrong entry in the loop below.
  w.smallChangeEdit->setText("5");
  // The discount must be a number from 0 to 1. The values lie just above it, just below it, are no
  // number, or are missing.
  for (const QString bad : {"1.01", "-0.1", "abc", ""}) {
    w.discountEdit->setText(bad);
    w.SpeedButton12Click();
    EXPECT_EQ(messages->texts().last(), "折扣率输入不正确。") << bad.toStdString();
    EXPECT_TRUE(w.isVisible());
  }
  // The checks come before anything is sent: after four refused attempts the user has no rights
  // row.
  EXPECT_TRUE(rights(id).isEmpty());
  w.discountEdit->setText("0.5");
  // The discount is now valid at 0.5, so the check moves on to the limit and its own message
  // appears.
  w.smallChangeEdit->setText("五元");
  w.SpeedButton12Click();
  EXPECT_EQ(messages->texts().last(), "收款去零头上限输入不正确。");
  EXPECT_TRUE(rights(id).isEmpty());
  // Both ends of the range are allowed. Each round opens a new window because a successful save
  // closes it, and the second round overwrites the floor 0 with 1.
  for (const QString good : {"0", "1"}) {
    messages->clear();
    TFqxdefine again;
    again.UserId = id.toLongLong();
    again.show();
    box(again, "销售打折权限")->setChecked(true);
    box(again, "销售单录入权限")->setChecked(true);
    again.discountEdit->setText(good);
    again.SpeedButton12Click();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" ").toStdString();
    EXPECT_FALSE(again.isVisible());
    // Just two rows: an unticked right that had no row before does not get one.
    EXPECT_EQ(rights(id), QStringList({"销售单录入权限=true:", "销售打折权限=true:" + good}));
  }
  // Unticked: the rows say false and the stored floor stays.
  TFqxdefine last;
  last.UserId = id.toLongLong();
  last.show();
  EXPECT_TRUE(box(last, "销售打折权限")->isChecked());
  EXPECT_EQ(last.discountEdit->text(), "1");
  box(last, "销售打折权限")->setChecked(false);
  // The edit is checked only while its box is ticked, so this text neither blocks the save nor
  // replaces the stored 1.
  last.discountEdit->setText("abc");
  last.SpeedButton12Click();
  EXPECT_FALSE(last.isVisible());
  // The right that already had a row keeps it with false, unlike the unticked rights that never
  // had one.
  EXPECT_EQ(rights(id), QStringList({"销售单录入权限=true:", "销售打折权限=false:1"}));
}

TEST_F(RightsWindowTest, SelectAllAndClearAllActOnTheShownTabOnly) {
  const QString id = addUser(staff()[0]);
  TFqxdefine w;
  w.UserId = id.toLongLong();
  w.show();
  w.SpeedButton2Click();  // the first tab
  w.PageControl1->setCurrentIndex(5);
  // Tab 5 is filled and then cleared, while the first tab stays ticked. Had the clearing reached
  // the other tabs, the count below would be 0.
  w.SpeedButton2Click();
  w.SpeedButton3Click();
  int ticked = 0;
  for (QCheckBox* b : w.boxes) ticked += b->isChecked();
  // 基本信息权限 is the class shown on the first tab, so its size is the number of ticks that must
  // remain.
  const int firstTab = serverRow("select count(*) from rightinfo where class='基本信息权限'").value(0).toInt();
  EXPECT_GT(firstTab, 0);
  EXPECT_EQ(ticked, firstTab);
  w.PageControl1->setCurrentIndex(0);
  keepPicture(w, "rights");
  w.PageControl1->setCurrentIndex(5);
  // Lets pending layout and paint events run after the change of tab, before the window is
  // grabbed.
  QCoreApplication::processEvents();
  keepPicture(w, "rights-other");
}

// Every right's caption is read whole: no box is narrower than its text.
TEST_F(RightsWindowTest, EveryRightsCaptionFitsItsBox) {
  TFqxdefine w;
  w.UserId = addUser(staff()[0]).toLongLong();
  w.show();
  ASSERT_FALSE(w.boxes.isEmpty());
  // The size hint includes the tick mark and the spacing, not just the text.
  for (QCheckBox* b : w.boxes) EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
}

TEST(RightsPlacement, BoxesFlowInLinesAsWideAsTheScreenAllows) {
  // Stands in for the font with 12 a character, so the expected figures do not depend on the
  // machine's fonts.
  const auto labelWidth = [](const QString& t) { return int(t.size()) * 12; };
  const QStringList plain = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"};
  struct Case {
    int screen;
    int perLine;  // boxes of 170 a line
  };
  for (const Case& c : {Case{1024, 5}, Case{800, 3}}) {
    SCOPED_TRACE(c.screen);
    // Screen 1024 leaves 1006 and screen 800 leaves 782. Boxes start 200 apart and need 10 free
    // behind them. The fifth ends at 807 + 170 + 10 = 987 and fits in 1006; on the small screen
    // the fourth would need 607 + 170 + 10 = 787, more than 782, so three stand on a line.
    const int width = c.screen - 10 - TFqxdefine::kPageFrame;
    const auto places = TFqxdefine::placeRights(width, "基本信息权限", plain, labelWidth, 17);
    for (int i = 0; i < plain.size(); ++i) {
      // The column comes from the remainder and the line from the quotient: with five a line, box
      // 5 starts the second line at 7, 42.
      EXPECT_EQ(places[i].box, QRect(7 + (i % c.perLine) * 200, 12 + (i / c.perLine) * 30, 170, 17)) << i;
      EXPECT_LE(places[i].box.right(), width);
    }
  }
  // The parameters follow their boxes; the next box 30 after the edit.
  const auto others = TFqxdefine::placeRights(1014 - TFqxdefine::kPageFrame, "其它权限",
                                              {"销售打折权限", "收款去零头权限", "用户管理权限"}, labelWidth, 17);
  // On this tab the width follows the caption: six characters of 12 plus 20 make 92, and the seven
  // of the next caption make 104.
  EXPECT_EQ(others[0].box, QRect(7, 12, 92, 17));
  EXPECT_EQ(others[0].label.left(), 7 + 92);
  EXPECT_EQ(others[0].label.width(), 12 * 16);
  // QRect::right() is left + width - 1, so 1 is added to reach the true edge before the gap of 3.
  EXPECT_EQ(others[0].edit.left(), others[0].label.right() + 1 + 3);
  EXPECT_EQ(others[0].edit.width(), 37);
  EXPECT_EQ(others[1].box.left(), others[0].edit.right() + 1 + 30);
  EXPECT_EQ(others[1].box.width(), 104);
  // 7+92+192+3+37+30 = 361; +104+96+3+37+30 = 631; a box of 173 at 631 fits in 1006 but not in 782.
  EXPECT_EQ(others[2].box, QRect(631, 12, 173, 17));
  const auto narrow = TFqxdefine::placeRights(790 - TFqxdefine::kPageFrame, "其它权限",
                                              {"销售打折权限", "收款去零头权限", "用户管理权限"}, labelWidth, 17);
  // On the narrow page the third box would end at 631 + 173 = 804, past 782, so it moves to the
  // start of the second line.
  EXPECT_EQ(narrow[2].box, QRect(7, 42, 173, 17));
  // The query tab measures the box itself: 193 for the business figures.
  const auto query = TFqxdefine::placeRights(600, "业务查询权限", {"经营情况查询权限", "资产负债表查询权限", "库存查询权限"},
                                             labelWidth, 17);
  EXPECT_EQ(query[0].box, QRect(7, 12, 193, 17));
  // The captions have eight and nine characters yet both boxes measure 193, so the width does not
  // come from the text here. The start is 7 + 193 + 30 = 230.
  EXPECT_EQ(query[1].box, QRect(230, 12, 193, 17));
  EXPECT_EQ(query[2].box, QRect(7, 42, 170, 17));  // 453 + 170 + 10 > 600
}

TEST_F(UsersTest, TheCommandOpensTheUsersWindow) {
  shell::registerUserWindows();
  EXPECT_NE(client::commandWindow("TFuserinfo"), nullptr);
  // The table of command windows outlives the test, so the entry is taken out again for the tests
  // that follow.
  client::unregisterCommandWindow("TFuserinfo");
}

}  // namespace
