// The master-data save on a real server with the demo shop: the checks of the shipped and of small
// fixture layouts, the completed record the server stores, the same-name question, 存盘继续, and the
// refusals that say why (a full disk, a set another writer holds).
#include "client/tests/masterdatafixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/widgets/stringgrid.h"
#include "common/diskfull.h"
#include "common/replies.h"
#include "common/settings.h"
#include "testsupport/fulldiskvfs.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>

namespace {

class MasterDataSaveTest : public MasterDataTest {
 protected:
  // Field rows (caption, column, extra flags) for a kind whose 主表名 row ships, or a new kind on table.
  void addFields(const QString& wname, const QList<std::array<QString, 3>>& fields, const QString& table = {}) {
    db::Connection c(QDir(dataDir).filePath("writeset.db"));
    if (!table.isEmpty()) c.exec("INSERT INTO writeset (wname, setname, etname) VALUES (?, '主表名', ?)", {wname, table});
    c.exec("DELETE FROM writeset WHERE wname=? AND setname='主表字段'", {wname});
    int ord = 0;
    for (const auto& [caption, column, flags] : fields)
      c.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, wkind, wobject, width, ifw, require, ifkey, xzname) "
             "VALUES (?, '主表字段', ?, ?, ?, ?, 'dbedit', 80, 'true', ?, 'false', ?)",
             {wname, ++ord, caption, column, flags == "date" ? "选择" : "手填", flags == "required" ? "true" : "false",
              flags == "date" ? "日期选择" : ""});
  }
  // Saves a record of the kind with the values given; answers the refusal shown, or "saved:<id>".
  QString save(const QString& kind, const QList<std::pair<QString, QString>>& values, const QString& mode = "添加", qint64 id = 0) {
    messages->clear();
    auto w = show(kind, mode, id);
    for (const auto& [column, value] : values) w->Qbaseinfo.setText(column, value);
    const bool saved = w->SaveRecord();
    if (saved) return "saved:" + QString::number(w->RecordId);
    return messages->texts().join(" / ");
  }
  QString stored(const QString& sql, const QString& id) { return serverRow(sql, {id.section(':', 1).toLongLong()}).value(0); }
};

}  // namespace

TEST_F(MasterDataSaveTest, TheShippedLayoutsCheckAndCompleteTheRecord) {
  const QStringList other = serverRow("select id from customer where class like '/零售客户%' order by id limit 1");
  const QStringList mine = serverRow("select id, hykh from customer where class like '/零售客户%' order by id desc limit 1");
  accountSetExec("UPDATE customer SET hykh='VIP-1' WHERE id=?", {other.value(0)});
  accountSetExec("UPDATE customer SET hykh='VIP-2' WHERE id=?", {mine.value(0)});
  struct Case {
    const char* kind;
    QList<std::pair<QString, QString>> values;
    const char* refusal;  // empty: saved
  } cases[] = {
      {"零售客户录入", {{"name", ""}}, "请输入全名"},
      {"零售客户录入", {{"name", "甲一"}, {"Birthday", "01-01"}}, ""},
      {"零售客户录入", {{"name", "甲二"}, {"Birthday", "2000-01-01"}}, ""},
      {"零售客户录入", {{"name", "甲三"}, {"Birthday", "2000/01/01"}},
       "生日的格式应为'xxxx-xx-xx'或'xx-xx',例如：'2000-01-01'或'01-01'。"},
      {"零售客户录入", {{"name", "甲四"}, {"ABC76", "-0.50"}}, "请录入左眼的轴向。"},
      {"零售客户录入", {{"name", "甲五"}, {"ABC142", "1"}}, "请录入右眼的基底。"},
      {"零售客户录入", {{"name", "甲六"}, {"class", "/零售客户/供货商"}}, "类别不能包含[供货商]。"},
      {"零售客户录入", {{"name", "甲七"}, {"class", "/批发客户/外地"}}, ""},
      {"供货商录入", {{"name", "乙一"}, {"class", "/供货商/零售客户"}}, "类别不能包含[客户]。"},
      {"科目录入", {{"number", "9901"}, {"name", "丙一"}, {"class", "/所有者权益类"}}, "会计科目所属类别有错，请检查。"},
      {"银行帐户录入", {{"number", "9902"}, {"name", "丙二"}, {"class", "/资产类"}}, "类别必需包含[/资产类/银行存款合计]"},
      {"银行帐户录入", {{"number", "9903"}, {"name", "丙三"}, {"class", "/资产类/银行存款合计"}}, ""},
      {"客户备注录入", {{"zt", "复查"}, {"rq", "2024-3-5"}}, "日期的格式应为'xxxx-xx-xx',例如：'2000-01-01'。"},
  };
  for (const Case& c : cases) {
    const QString got = save(QString::fromUtf8(c.kind), c.values);
    if (*c.refusal) EXPECT_EQ(got, QString::fromUtf8(c.refusal)) << c.kind;
    else EXPECT_TRUE(got.startsWith("saved:")) << c.kind << " " << got.toStdString();
  }
  // A retail customer without a class goes under /零售客户; the empty integer nationid is stored as 0.
  const QString saved = save("零售客户录入", {{"name", "甲八"}});
  ASSERT_TRUE(saved.startsWith("saved:")) << saved.toStdString();
  EXPECT_EQ(stored("select class || '|' || nationid from customer where id=?", saved), "/零售客户|0");
  // Keeping its own unique member card passes; taking another's is refused.
  const qint64 id = mine[0].toLongLong();
  EXPECT_EQ(save("零售客户录入", {{"lxphone", "5550100"}}, "修改", id), "saved:" + mine[0]);
  EXPECT_EQ(save("零售客户录入", {{"hykh", "VIP-1"}}, "修改", id), "此零售客户已经录入。");
  EXPECT_EQ(serverRow("select hykh, lxphone from customer where id=?", {id}), QStringList({"VIP-2", "5550100"}));
  // The staff number is the key of a member of staff.
  const QStringList staff = serverRow("select group_concat(number) from (select number from employee order by id limit 2)");
  const QStringList numbers = staff.value(0).split(',');
  ASSERT_EQ(numbers.size(), 2);
  const qint64 first = serverRow("select id from employee where number=?", {numbers[0]}).value(0).toLongLong();
  EXPECT_EQ(save("员工录入", {{"number", numbers[1]}}, "修改", first), "此员工已经录入。");
  EXPECT_EQ(save("员工录入", {{"number", numbers[0]}}, "修改", first), "saved:" + QString::number(first));
}

// A code typed by hand is refused when taken: goods codes in the goods table, customer codes within
// the customer's family. An automatic number is the server's to make unique, and the window proposes
// none that is taken.
TEST_F(MasterDataSaveTest, TakenCodesAreRefusedAndNeverProposed) {
  const QStringList frames = serverRow("select group_concat(id) from (select id from goods where class like '/镜架%' order by id limit 1)");
  const QString lensNumber = serverRow("select number from goods where class like '/镜片%' order by id limit 1").value(0);
  const QStringList retail = serverRow("select group_concat(id) from (select id from customer where class like '/零售客户%' order by id desc limit 2)")
                                 .value(0)
                                 .split(',');
  ASSERT_EQ(retail.size(), 2);
  const QString otherRetailNumber = serverRow("select number from customer where id=?", {retail[1]}).value(0);
  const QString supplierNumber = serverRow("select number from customer where class like '/供货商%' order by id limit 1").value(0);
  const qint64 frame = frames.value(0).toLongLong(), first = retail[0].toLongLong();
  struct Case {
    const char* name;
    QString kind;
    QString number;
    qint64 id;  // 0: a new record
    QString expected;
  };
  const qint64 goodsBefore = serverRow("select count(*) from goods").value(0).toLongLong();
  const QList<Case> cases{
      {"a lens's code on a frame", "镜架录入", lensNumber, frame, "此镜架已经录入。"},
      {"another retail customer's code", "零售客户录入", otherRetailNumber, first, "此零售客户已经录入。"},
      {"a supplier's code on a retail customer", "零售客户录入", supplierNumber, first, "saved:" + retail[0]},
      {"a free goods code", "镜架录入", "HAND-1", frame, "saved:" + QString::number(frame)},
      // Typed over the automatic number of a new frame: refused, not replaced by the next number.
      {"a taken code on a new frame", "镜架录入", lensNumber, 0, "此镜架已经录入。"},
      {"a taken code on a new lens", "镜片录入", "HAND-1", 0, "此镜片已经录入。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.id == 0) EXPECT_EQ(save(c.kind, {{"number", c.number}, {"name", "新镜架甲"}}), c.expected);
    else EXPECT_EQ(save(c.kind, {{"number", c.number}}, "修改", c.id), c.expected);
  }
  EXPECT_EQ(serverRow("select count(*) from goods").value(0).toLongLong(), goodsBefore);
  EXPECT_EQ(serverRow("select number from customer where id=?", {first}).value(0), supplierNumber);

  // The counter set back below numbers already taken: the window proposes the first free one and the
  // server stores a free one, whatever the preview said.
  accountSetExec("UPDATE systemset SET f_value = '0' WHERE mkey = '自动编号配置' AND name = '零售客户自动编号当前号码'");
  const QString prefix = serverRow("select f_value from systemset where mkey='自动编号配置' and name='零售客户自动编号前缀'").value(0);
  QStringList taken;
  for (int n = 1; n < 1000; ++n) {
    const QString number = common::FormatAutoNumber(prefix, n);
    if (serverRow("select count(*) from customer where number=? and class like '/零售客户%'", {number}).value(0) == "0") break;
    taken << number;
  }
  ASSERT_GE(taken.size(), 2);
  const QString next = common::FormatAutoNumber(prefix, taken.size() + 1);
  EXPECT_EQ(show("零售客户录入")->Qbaseinfo.text("number"), next);
  const QString saved = save("零售客户录入", {{"name", "编号新客"}, {"number", taken[0]}});
  ASSERT_TRUE(saved.startsWith("saved:")) << saved.toStdString();
  EXPECT_EQ(stored("select number from customer where id=?", saved), next);
}

TEST_F(MasterDataSaveTest, FixtureLayoutsOfLensesDictionariesAndSalaries) {
  addFields("镜片录入", {{"名称", "name", ""}, {"屈光度", "qgd", ""}, {"散光度", "sgd", ""}, {"类别", "class", ""}});
  struct Case {
    const char *sphere, *cylinder, *refusal;
  } lenses[] = {
      {"2.5", "0.50", "屈光度的格式不对，应为'0.00'"},
      {"2.10", "0.50", "屈光度的度数不对，应为'0.25'的倍数"},
      {"+2.00", "0.50", "屈光度前不能加正负号。"},
      {"2.50", "-0.50", "散光度前不能加正负号。"},
      {"2.50", "", "散光度的格式不对，应为'0.00'"},
      {"2.50", "0.50", ""},
  };
  for (const Case& c : lenses) {
    const QString got = save("镜片录入", {{"name", "非球"}, {"qgd", c.sphere}, {"sgd", c.cylinder}});
    if (*c.refusal) {
      EXPECT_EQ(got, QString::fromUtf8(c.refusal)) << c.sphere << " " << c.cylinder;
    } else {
      ASSERT_TRUE(got.startsWith("saved:")) << got.toStdString();
      // A new goods record with its integer column xzcs left empty, under its group's class.
      EXPECT_EQ(stored("select class || '|' || qgd || '|' || xzcs from goods where id=?", got), "/镜片|2.50|0");
    }
  }
  addFields("型号录入", {{"型号", "pvalue", "required"}});
  const QString model = save("型号录入", {{"pvalue", "X-1"}});
  ASSERT_TRUE(model.startsWith("saved:")) << model.toStdString();
  EXPECT_EQ(stored("select mkey || '|' || pname || '|' || pvalue from systemparam where id=?", model), "数据字典|型号|X-1");

  accountSetExec("ALTER TABLE pay ADD COLUMN ABCYF1 REAL");
  accountSetExec("ALTER TABLE pay ADD COLUMN ABCYF2 REAL");
  accountSetExec("ALTER TABLE pay ADD COLUMN ABCYK1 REAL");
  addFields("工资录入", {{"姓名", "Employeename", ""}, {"基本工资", "ABCYF1", ""}, {"奖金", "ABCYF2", ""}, {"扣款", "ABCYK1", ""}});
  const QString pay = save("工资录入", {{"Employeename", "张三"}, {"ABCYF1", "100"}, {"ABCYF2", "50"}, {"ABCYK1", "30"}});
  ASSERT_TRUE(pay.startsWith("saved:")) << pay.toStdString();
  EXPECT_EQ(stored("select yfmoney || '|' || ykmoney || '|' || sfmoney from pay where id=?", pay), "150.0|30.0|120.0");
}

TEST_F(MasterDataSaveTest, TheSameNameQuestionPicksSavesAnewOrCancels) {
  const QStringList known = serverRow("select id, name, number from customer where class like '/零售客户%' order by id limit 1");
  ASSERT_EQ(known.size(), 3);
  const auto customers = [&] { return serverRow("select count(*) from customer").value(0).toInt(); };
  const int before = customers();
  const QString question = "已存在名叫【" + known[1] + "】的客户。是否需要选择一个同名客户用于保存当前的客户资料？";
  const auto attempt = [&](ui::Answer answer, std::function<void(TFchoose*)> pick = {}) {
    messages->clear();
    messages->answer({answer});
    auto w = show("零售客户录入");
    w->Qbaseinfo.setText("name", known[1]);
    w->Qbaseinfo.setText("lxphone", "5550199");
    if (pick)
      script.then([&](QWidget* m) {
        auto* p = qobject_cast<TFchoose*>(m);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ChooseKind, "相同客户选择");
        pick(p);
      });
    const bool saved = w->SaveRecord();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(messages->texts().value(0), question);
    return saved ? w->RecordId : qint64(0);
  };
  // Cancel, and Yes with nobody picked: nothing saved.
  EXPECT_EQ(attempt(ui::Answer::Cancel), 0);
  EXPECT_EQ(attempt(ui::Answer::Yes, [](TFchoose* p) { p->reject(); }), 0);
  EXPECT_EQ(customers(), before);
  // Yes with a pick: the record goes onto that customer, its number kept.
  EXPECT_EQ(attempt(ui::Answer::Yes, [&](TFchoose* p) { chooseRow(p, known[0]); }), known[0].toLongLong());
  EXPECT_EQ(customers(), before);
  EXPECT_EQ(serverRow("select number, lxphone from customer where id=?", {known[0]}), QStringList({known[2], "5550199"}));
  // No: a second customer of the name.
  const qint64 added = attempt(ui::Answer::No);
  EXPECT_GT(added, 0);
  EXPECT_NE(added, known[0].toLongLong());
  EXPECT_EQ(customers(), before + 1);
}

TEST_F(MasterDataSaveTest, SaveAndContinueKeepsTheWindowOpenAndSaveAndCloseSetsSaved) {
  QList<qint64> reloaded;
  TFwbaseinfo::ReloadRowInList = [&](qint64 id) { reloaded << id; };
  const int before = serverRow("select count(*) from employee").value(0).toInt();
  auto w = show("员工录入");
  for (int i = 1; i <= 3; ++i) {
    auto* number = qobject_cast<QLineEdit*>(w->controlByTag(1));
    auto* name = qobject_cast<QLineEdit*>(w->controlByTag(2));
    ASSERT_TRUE(number && name);
    EXPECT_TRUE(number->text().isEmpty());  // a fresh record each time
    number->setText(QString("E9%1").arg(i));
    Q_EMIT number->textEdited(number->text());
    name->setText(QString("新员工%1").arg(i));
    Q_EMIT name->textEdited(name->text());
    w->SpeedButton2->click();
    EXPECT_TRUE(w->isVisible());
  }
  w->SpeedButton4->click();
  EXPECT_FALSE(w->Saved);
  EXPECT_EQ(reloaded.size(), 3);
  EXPECT_EQ(serverRow("select count(*) from employee").value(0).toInt(), before + 3);
  EXPECT_EQ(serverRow("select name from employee where id=?", {reloaded.value(2)}), QStringList{"新员工3"});
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();

  // Enter in the last field wraps to the first and saves and closes, as 存盘退出 does.
  w = show("员工录入");
  w->Qbaseinfo.setText("number", "E94");
  w->Qbaseinfo.setText("name", "新员工4");
  QWidget* last = w->controlByTag(5);
  last->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(last, &enter);
  EXPECT_TRUE(w->Saved);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(serverRow("select name from employee where id=?", {w->RecordId}), QStringList{"新员工4"});
  // A refused save keeps the window and the input: the same number again.
  w = show("员工录入");
  w->Qbaseinfo.setText("number", "E94");
  w->Qbaseinfo.setText("name", "重号");
  w->SpeedButton1->click();
  EXPECT_EQ(messages->texts(), QStringList{"此员工已经录入。"});
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->Saved);
  EXPECT_EQ(w->Qbaseinfo.text("name"), "重号");
}

TEST_F(MasterDataSaveTest, RightsRefusedByTheClientAndByTheServer) {
  const QStringList customer = serverRow("select id, lxphone from customer where class like '/零售客户%' order by id limit 1");
  accountSetExec("INSERT INTO userinfo (id, number, name, f_password) VALUES ((SELECT max(id) + 1 FROM userinfo), '77', '李四', '')");
  login("李四");
  main->N153Click();  // 重新登录
  ASSERT_TRUE(script.done());
  // The client asks for the change right of a retail customer before it sends anything.
  EXPECT_EQ(save("零售客户录入", {{"lxphone", "5550111"}}, "修改", customer[0].toLongLong()), "对不起，您没有此项操作的权限。");
  EXPECT_EQ(serverRow("select lxphone from customer where id=?", {customer[0]}), QStringList{customer[1]});
  // The staff kind has no client test: the server's refusal reaches the user as a failed save.
  const int staff = serverRow("select count(*) from employee").value(0).toInt();
  EXPECT_EQ(save("员工录入", {{"number", "E77"}, {"name", "无权"}}), "操作失败。");
  EXPECT_EQ(serverRow("select count(*) from employee").value(0).toInt(), staff);
}

namespace {

// The save on a server whose disk can be filled: the shim is the default before the server opens a file.
class MasterDataSaveRefusalTest : public MasterDataSaveTest {
 protected:
  void SetUp() override {
    fulldisk::Vfs::install();
    MasterDataSaveTest::SetUp();
  }
  int customers() { return serverRow("select count(*) from customer").value(0).toInt(); }
};

// The window on a 1366 x 768 screen with the message it shows over it, when LUMORA_PICTURES names a folder.
void keepPicture(QWidget& w, const QString& text, const QString& name) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) return;
  QPixmap screen(1366, 768);
  screen.fill(Qt::darkCyan);
  QPainter p(&screen);
  p.drawPixmap(w.pos().isNull() ? QPoint() : w.pos(), w.grab());
  QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, &w);
  box.show();
  QApplication::processEvents();
  p.drawPixmap((1366 - box.width()) / 2, (768 - box.height()) / 2, box.grab());
  p.end();
  screen.save(QDir(dir).filePath(name));
}

}  // namespace

// A numbered save the server refuses for its counter (not a whole number the numbering takes, or at
// 999999999, the largest it takes) shows the counter's instruction: 系统配置 → 自动编号配置 and what to
// put there, not "操作失败。"; the window keeps the input and nothing is stored.
TEST_F(MasterDataSaveRefusalTest, ABadCounterShowsWhereToMendIt) {
  const QString prefix = serverRow("select f_value from systemset where mkey='自动编号配置' and name='零售客户自动编号前缀'").value(0);
  for (const QString& counter : {QStringLiteral("abc"), QStringLiteral("999999999")}) {
    SCOPED_TRACE(counter.toStdString());
    accountSetExec("UPDATE systemset SET f_value=? WHERE mkey='自动编号配置' AND name='零售客户自动编号当前号码'", {counter});
    const int before = customers();
    messages->clear();
    auto w = show("零售客户录入");
    ASSERT_TRUE(w->AutoNumber);
    w->Qbaseinfo.setText("name", QStringLiteral("编号客户"));
    w->SpeedButton1->click();  // 存盘退出
    const QString instruction = counter == "abc" ? common::badAutoNumberCounter("零售客户", counter, prefix)
                                                 : common::usedUpAutoNumberCounter("零售客户");
    EXPECT_EQ(messages->texts(), QStringList{instruction});
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->Saved);
    EXPECT_EQ(w->Qbaseinfo.text("name"), QStringLiteral("编号客户"));
    EXPECT_EQ(customers(), before);
    EXPECT_EQ(serverRow("select f_value from systemset where mkey='自动编号配置' and name='零售客户自动编号当前号码'"), QStringList{counter});
    keepPicture(*w, instruction, "masterdata-counter-" + counter + ".png");
  }
}

// A save the server cannot store for a cause the clerk can act on says so: a full disk in the server's
// words, a set another writer holds in the busy text; the window keeps the input, and the same click
// saves once the cause is gone. Every other refusal of the server stays "操作失败。"
// (RightsRefusedByTheClientAndByTheServer).
TEST_F(MasterDataSaveRefusalTest, AFullDiskAndAHeldSetSayWhyAndTheWindowKeepsTheInput) {
  const int before = customers();
  auto w = show("零售客户录入");
  QLineEdit* name = nullptr;
  for (const forms::LayoutItem& f : std::as_const(w->Fields))
    if (f.efname.compare("name", Qt::CaseInsensitive) == 0) name = qobject_cast<QLineEdit*>(w->controlByTag(f.ord));
  ASSERT_TRUE(name);
  name->setFocus();
  QInputMethodEvent typed;  // the name as the input method hands it over
  typed.setCommitString(QStringLiteral("满盘客户"));
  QApplication::sendEvent(name, &typed);
  ASSERT_EQ(name->text(), QStringLiteral("满盘客户"));

  {
    fulldisk::Full full(QDir(dataDir).canonicalPath());
    w->SpeedButton1->click();  // 存盘退出
  }
  EXPECT_EQ(messages->texts(), QStringList{common::reply::kDiskFull});
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->Saved);
  EXPECT_EQ(name->text(), QStringLiteral("满盘客户"));
  EXPECT_EQ(customers(), before);
  keepPicture(*w, common::reply::kDiskFull, "masterdata-full-disk.png");

  messages->clear();
  {
    // Another program's write transaction on the set, past the server's busy timeout.
    db::Connection holder(QDir(dataDir).filePath("darevar.gdb"));
    holder.execScript("BEGIN IMMEDIATE");
    w->SpeedButton1->click();
    holder.execScript("ROLLBACK");
  }
  EXPECT_EQ(messages->texts(), QStringList{common::reply::kBusy});
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(customers(), before);

  messages->clear();
  w->SpeedButton1->click();
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
  EXPECT_TRUE(w->Saved);
  EXPECT_EQ(customers(), before + 1);
  EXPECT_EQ(serverRow("select name from customer where id=?", {w->RecordId}), QStringList{QStringLiteral("满盘客户")});
}
