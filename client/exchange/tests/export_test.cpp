// The export windows against a real server holding the small demo shop, the client on a root of its
// own: the choices they show and store, the request they send, and the export run from the checks
// through the lease to the package on this client and the last-id rows on the server.
#include "client/tests/clientfixture.h"

#include "client/dialogs/backupfile.h"
#include "client/dialogs/tfchoose.h"
#include "client/exchange/exportrun.h"
#include "client/exchange/tfdcalldata.h"
#include "client/exchange/tffdtozb.h"
#include "client/widgets/stringgrid.h"
#include "common/exchange.h"
#include "platform/archive/archive.h"
#include "server/demo/tests/demoshopcache.h"
#include "server/host/fileops.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <map>

namespace {

const QString kDate = "2024-03-05";
const QString kBranch = "分店导出数据到总部";
const QString kHead = "导出公司数据";
const QString kLease = "其他用户正在进行数据交换，请稍候再试。";

using Rows = std::map<QString, QString>;

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

class ExportTest : public ClientTest {
 protected:
  testsupport::TempDir clientRoot;
  testsupport::TempDir scratch;

  void SetUp() override {
    ClientTest::SetUp();
    host::registerFolderOps();
    demotest::makeSmallShop(root.path(), 7);
    records::registerMethods();
    // Exports refuse while a document waits for posting; the demo's drafts go.
    accountSetExec("DELETE FROM detailcheck WHERE checkid IN (SELECT id FROM maincheck WHERE ifcheck = 'false')");
    accountSetExec("DELETE FROM maincheck WHERE ifcheck = 'false'");
    startServer();
    rootgen::ensureRoot(clientRoot.path());
    logIn("超级用户");
  }

  // The client on its own root, user logged in on the business date.
  void logIn(const QString& user) {
    session.reset();
    makeSessionAt(server->port(), clientRoot.path(), user, kDate);
  }
  // Another workstation, logged in as user.
  std::unique_ptr<transport::ClientConnection> otherClient(const QString& user = "超级用户") {
    auto c = std::make_unique<transport::ClientConnection>();
    c->connectTo("127.0.0.1", server->port());
    QCborMap login;
    login.insert(QStringLiteral("name"), user);
    login.insert(QStringLiteral("password"), QString());
    c->request(QStringLiteral("login"), login);
    c->call("setparam", {user + "|" + kDate});
    return c;
  }
  // The books, read beside the server.
  QString scalar(const QString& sql, const QVariantList& params = {}) {
    return db::valueText(db::Connection(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly).scalar(sql, params));
  }
  Rows optionRows(const QString& group) {
    Rows out;
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    for (const db::Row& r : c.query("SELECT name, f_value FROM systemset WHERE mkey = ?", {group}))
      out[r.text("name")] = r.text("f_value");
    return out;
  }
  QString counter(const QString& table) {
    return scalar("SELECT f_value FROM systemset WHERE mkey = '标识' AND name = ?", {table});
  }
  void setOption(const QString& group, const QString& name, const QString& value) {
    auto c = otherClient();
    ASSERT_EQ(c->call("writeinfo", {"系统配置信息录入", "", group + "|" + name + "|" + value}).value_or(""), "true");
  }
  QString serverFolder(const QString& word) const { return QDir(root.path()).filePath(word); }

  // The save dialog: checks the proposed name, then accepts path.
  void chooseArchive(const QString& suggested, const QString& path) {
    script.then([=](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr) << w->windowTitle().toStdString();
      EXPECT_EQ(QFileInfo(d->selectedFiles().value(0)).fileName(), suggested + ".bck");
      d->selectFile(path);
      QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->accept(); });
    });
  }
  void cancelDialog() {
    script.then([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  }
  // Restores a package into a new folder; answers it, empty on failure.
  QString restore(const QString& archivePath) {
    const QString target = QDir(scratch.path()).filePath(QString("restored%1").arg(++restores_));
    QDir().mkpath(target);
    return archive::restore(archivePath, target, common::PackageTableFiles()) ? target : QString();
  }
  static int rowCount(const QString& file, const QString& table) {
    return db::Connection(file, db::OpenMode::ReadOnly).scalar("SELECT count(*) FROM " + table).toInt();
  }
  // Nothing of the run lands in this client's own exchange folders.
  void expectClientFoldersUntouched() {
    for (const char* word : {"outtemp", "intemp"}) EXPECT_TRUE(filesIn(QDir(clientRoot.path()).filePath(word)).isEmpty()) << word;
  }
  static QString path(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

 private:
  int restores_ = 0;
};

// What the two windows show on their first opening, and the rows their close creates.
TEST_F(ExportTest, FirstOpeningShowsTheDefaultsAndTheCloseCreatesEveryChoiceRow) {
  {
    TFfdtozb w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "导出数据到总部");
    EXPECT_EQ(w.Label2->text(), "注意：如果您是使用电话线进行数据导出，请先使用拨号连接接通线路。");
    EXPECT_TRUE(w.RadioButton1->isChecked());
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{w.CheckBox1, w.RadioButton4, w.RadioButton5, w.CheckBox6,
                                                                     w.RadioButton12, w.RadioButton13, w.RadioButton14,
                                                                     w.RadioButton2, w.RadioButton3})
      EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    for (const char* name : {"Edit1", "Edit2", "Edit4", "Edit5"}) {
      auto* e = w.findChild<QLineEdit*>(name);
      ASSERT_NE(e, nullptr) << name;
      EXPECT_EQ(e->text(), kDate) << name;
      EXPECT_FALSE(e->isEnabled()) << name;
      EXPECT_TRUE(e->isReadOnly()) << name;
    }
    for (const char* name : {"DateTimePicker1", "DateTimePicker2", "DateTimePicker3", "DateTimePicker4"})
      EXPECT_FALSE(w.findChild<QWidget*>(name)->isEnabled()) << name;
    EXPECT_EQ(w.Edit3->text(), "");
    // The dial-up panel works, its list empty until it drops down.
    for (QWidget* c : std::initializer_list<QWidget*>{w.ComboBox1, w.SpeedButton1, w.SpeedButton2, w.SpeedButton7, w.SpeedButton3})
      EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(w.ComboBox1->count(), 0);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
  }
  EXPECT_EQ(optionRows(kBranch), (Rows{{"是否导出往来客商", "false"},
                                      {"导出哪些客商", ""},
                                      {"是否导出客户病历", "false"},
                                      {"导出哪些客户病历", ""},
                                      {"导出哪些业务单据", "新增单据"}}));
  // The server gave the new rows their ids, in the close's order.
  EXPECT_EQ(scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM systemset WHERE mkey = ? ORDER BY id)", {kBranch}),
            "是否导出往来客商,导出哪些客商,是否导出客户病历,导出哪些客户病历,导出哪些业务单据");

  {
    TFdcalldata w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "导出总部的数据");
    EXPECT_TRUE(w.RadioButton9->isChecked());
    EXPECT_FALSE(w.SpeedButton6->isVisible());
    for (QLineEdit* e : {w.documents.from, w.documents.to, w.records.from, w.records.to}) {
      EXPECT_EQ(e->text(), kDate);
      EXPECT_FALSE(e->isEnabled());
    }
    w.SpeedButton5->click();
  }
  EXPECT_EQ(optionRows(kHead), (Rows{{"是否导出往来客商", "false"},
                                    {"导出哪些客商", ""},
                                    {"导出哪些业务单据", "新增单据"},
                                    {"是否导出库存商品", "false"},
                                    {"导出哪些商品", ""},
                                    {"是否导出内部职员", "false"},
                                    {"导出哪些职员", ""},
                                    {"是否导出会计科目", "false"},
                                    {"导出哪些科目", ""},
                                    {"是否导出客户病历", "false"},
                                    {"导出哪些客户病历", ""},
                                    {"是否导出用户权限及密码", "false"}}));
}

// Stored choices come back with their date fields; a box unchecked keeps its radio choice, stored and
// sent; the request carries every item and the four dates in the window's order.
TEST_F(ExportTest, RestoredChoicesEnableTheirDatesAndTheRequestCarriesEveryItem) {
  setOption(kBranch, "导出哪些客户病历", "某段时期的病历");
  setOption(kBranch, "导出哪些业务单据", "一段时期内的单据");
  setOption(kBranch, "是否导出往来客商", "true");
  setOption(kBranch, "导出哪些客商", "新增客商");
  {
    TFfdtozb w;
    w.show();
    EXPECT_TRUE(w.RadioButton14->isChecked());
    EXPECT_TRUE(w.RadioButton3->isChecked());
    EXPECT_TRUE(w.CheckBox1->isChecked());
    EXPECT_TRUE(w.RadioButton5->isChecked());
    for (QWidget* c : std::initializer_list<QWidget*>{w.documents.from, w.documents.to, w.documents.fromPicker, w.documents.toPicker,
                                                      w.records.from, w.records.to, w.records.fromPicker, w.records.toPicker})
      EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    // A picked date is written as stored; the field cannot be typed into.
    w.documents.fromPicker->setDate(QDate(2024, 1, 2));
    EXPECT_EQ(w.documents.from->text(), "2024-01-02");
    w.records.toPicker->setDate(QDate(2024, 2, 29));
    QTest::mouseClick(w.RadioButton2, Qt::LeftButton);
    EXPECT_FALSE(w.documents.from->isEnabled());
    QTest::mouseClick(w.CheckBox1, Qt::LeftButton);  // off; its radio choice stays
    EXPECT_EQ(w.requestText(),
              "|RadioButton1=false|RadioButton2=true|RadioButton3=false|CheckBox1=false|RadioButton4=false|"
              "RadioButton5=true|CheckBox6=false|RadioButton12=false|RadioButton13=false|RadioButton14=true|"
              "edit1=2024-01-02|edit2=2024-03-05|edit4=2024-03-05|edit5=2024-02-29");
    w.close();
  }
  const Rows stored = optionRows(kBranch);
  EXPECT_EQ(stored.at("是否导出往来客商"), "false");
  EXPECT_EQ(stored.at("导出哪些客商"), "新增客商");
  EXPECT_EQ(stored.at("导出哪些客户病历"), "某段时期的病历");
  EXPECT_EQ(stored.at("导出哪些业务单据"), "全部单据");

  // Each head-office group answers from its own radio buttons.
  {
    TFdcalldata w;
    w.show();
    w.CheckBox3->setChecked(true);
    w.RadioButton6->setChecked(true);  // 新增职员
    w.CheckBox4->setChecked(true);
    w.RadioButton7->setChecked(true);  // 全部科目
    w.RadioButton1->setChecked(true);  // 全部客商, its box unchecked
    w.RadioButton11->setChecked(true);
    EXPECT_TRUE(w.documents.from->isEnabled());
    EXPECT_EQ(w.requestText(),
              "CheckBox1=false|RadioButton1=true|RadioButton2=false|CheckBox2=false|RadioButton3=false|"
              "RadioButton4=false|CheckBox3=true|RadioButton5=false|RadioButton6=true|CheckBox4=true|"
              "RadioButton7=true|RadioButton8=false|CheckBox5=false|RadioButton9=false|RadioButton10=false|"
              "RadioButton11=true|CheckBox6=false|RadioButton12=false|RadioButton13=false|RadioButton14=false|"
              "edit1=2024-03-05|edit2=2024-03-05|edit3=2024-03-05|edit4=2024-03-05");
    w.close();
  }
  const Rows head = optionRows(kHead);
  EXPECT_EQ(head.at("导出哪些职员"), "新增职员");
  EXPECT_EQ(head.at("导出哪些科目"), "全部科目");
  EXPECT_EQ(head.at("导出哪些客商"), "全部客商");
  EXPECT_EQ(head.at("是否导出往来客商"), "false");
  EXPECT_EQ(head.at("导出哪些业务单据"), "一段时期内的单据");
}

// The branch store: a cancelled picker changes nothing; a pick stores the store's id and shows its
// name, which the next opening reads back.
TEST_F(ExportTest, BranchStorePickStoresTheStoreAndCancelChangesNothing) {
  const QString storeId = scalar("SELECT min(id) FROM store");
  const QString storeName = scalar("SELECT name FROM store WHERE id = ?", {storeId});
  {
    TFfdtozb w;
    w.show();
    script.then([](QWidget* p) {
      EXPECT_EQ(p->windowTitle().left(6), "分店仓库选择");
      static_cast<QDialog*>(p)->reject();
    });
    w.SpeedButton6->click();
    EXPECT_EQ(w.Edit3->text(), "");
    EXPECT_EQ(optionRows(kBranch).count("本分店标识"), 0u);

    script.then([storeId](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_NE(p, nullptr);
      for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
        if (p->StringGrid1->cell(0, r) == storeId) {
          p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), r);
          return p->SpeedButton4->click();
        }
      FAIL() << "store not listed";
    });
    w.SpeedButton6->click();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(w.Edit3->text(), storeName);
    EXPECT_EQ(optionRows(kBranch).at("本分店标识"), storeId);
  }
  TFfdtozb again;
  again.show();
  EXPECT_EQ(again.Edit3->text(), storeName);
}

// The runs that stop before anything is exported: no last-id row appears, nothing is packed.
TEST_F(ExportTest, ExportRefusalsStopBeforeTheServerExports) {
  const QString store = scalar("SELECT min(id) FROM store");
  const QString documentId = counter("maincheck");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool branch;
    QStringList shown;
    Rows rows;  // the branch group's rows afterwards, besides the close's
  };
  const QString customerId = scalar("SELECT min(id) FROM customer WHERE class LIKE '/零售客户%'");
  const QString customerName = scalar("SELECT name FROM customer WHERE id = ?", {customerId});
  const QString unposted = "还有些单据没有审核，请审核所有单据后再进行数据导出。";
  QStringList many{unposted, "未审核的单据（共 22 张）："};
  for (int i = 1; i <= 20; ++i) many << QStringLiteral("零售单 ZB9%1 %2").arg(i, 5, 10, QLatin1Char('0')).arg(kDate);
  many << "……";
  const QList<Case> cases{
      // Each draft named; one whose number lacks the site's own prefix came in another site's package.
      {"unposted documents",
       [&] {
         accountSetExec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, customerid) VALUES (?, '零售单', 'ZB000901', ?, 'false', ?), "
                        "(?, '批发单', 'B2000003', ?, 'false', NULL)",
                        {documentId.toLongLong() + 1, kDate, customerId, documentId.toLongLong() + 2, "2024-03-06"});
       },
       false,
       {QStringList{unposted, "未审核的单据（共 2 张）：", "零售单 ZB000901 " + kDate + " " + customerName,
                    "批发单 B2000003 2024-03-06（从别的店的数据包导入）", "从别的店的数据包导入的单据也要审核或删除后才能导出。"}
            .join('\n')},
       {}},
      {"more drafts than are named",
       [&] {
         for (int i = 1; i <= 22; ++i)
           accountSetExec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck) VALUES (?, '零售单', ?, ?, 'false')",
                          {documentId.toLongLong() + i, QStringLiteral("ZB9%1").arg(i, 5, 10, QLatin1Char('0')), kDate});
       },
       false,
       {many.join('\n')},
       {}},
      {"no branch name", [] {}, true, {"请先选择本分店的全名，以便总部导入数据时加以区分。"}, {}},
      {"a cancelled save dialog",
       [&] {
         setOption(kBranch, "本分店标识", store);
         cancelDialog();
       },
       true,
       {},
       {{"本分店标识", store}, {"导出目录", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accountSetExec("DELETE FROM systemset WHERE mkey IN (?, ?)", {kBranch, kHead});
    accountSetExec("DELETE FROM maincheck WHERE ifcheck = 'false'");
    c.arrange();
    messages->clear();
    std::unique_ptr<exchange::ExportWindow> w;
    if (c.branch)
      w = std::make_unique<TFfdtozb>();
    else
      w = std::make_unique<TFdcalldata>();
    w->show();
    w->SpeedButton4->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), c.shown);
    EXPECT_EQ(optionRows(c.branch ? kBranch : kHead), c.rows);
    EXPECT_TRUE(w->isEnabled());
    // With LUMORA_PICTURES set, the refusal in a real message box, as the clerk sees it.
    const QString out = qEnvironmentVariable("LUMORA_PICTURES");
    if (!out.isEmpty() && !messages->texts().isEmpty()) {
      QMessageBox box(QMessageBox::Information, "提示", messages->texts().front(), QMessageBox::Ok, w.get());
      box.show();
      QApplication::processEvents();
      const QImage image = box.grab().toImage();
      EXPECT_LE(image.height(), 768);
      image.save(QDir(out).filePath(QStringLiteral("export-refusal-%1.png").arg(&c - cases.data())));
    }
  }
  // Templates and orders waiting for posting do not block an export.
  accountSetExec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck) VALUES (?, '零售单模板', 'M1', ?, 'false'), "
                 "(?, '采购订单', 'O1', ?, 'false')",
                 {documentId.toLongLong() + 2, kDate, documentId.toLongLong() + 3, kDate});
  messages->clear();
  TFdcalldata w;
  w.show();
  cancelDialog();
  w.SpeedButton4->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty());
}

// A head-office export: the package on this client holds the tables the server wrote, outtemp is
// cleared, the last-id rows stand at the counters of the kinds exported, and the folder is kept.
TEST_F(ExportTest, HeadOfficeExportPacksTheServersTablesAndSetsTheLastIds) {
  const QString target = path(scratch.path(), "总部.bck");
  TFdcalldata w;
  w.show();
  w.CheckBox1->setChecked(true);
  w.RadioButton2->setChecked(true);  // 新增客商: all, the first time
  w.CheckBox2->setChecked(true);
  w.RadioButton3->setChecked(true);
  w.RadioButton10->setChecked(true);
  w.CheckBox3->setChecked(false);
  w.RadioButton5->setChecked(true);  // staff chosen, its box off: not exported, no last id
  chooseArchive("总部导出的数据" + kDate, target);
  w.SpeedButton4->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"数据导出完成。"});
  EXPECT_TRUE(w.isEnabled());

  const QString restored = restore(target);
  ASSERT_FALSE(restored.isEmpty());
  EXPECT_EQ(filesIn(restored), (QStringList{"customer.db", "detailcheck.db", "goods.db", "maincheck.db", "store.db",
                                             "storegoods.db", "t_blob.db"}));
  for (const char* table : {"customer", "goods", "store", "storegoods", "maincheck", "detailcheck", "t_blob"})
    EXPECT_EQ(QString::number(rowCount(path(restored, QString(table) + ".db"), table)), scalar(QString("SELECT count(*) FROM ") + table))
        << table;
  EXPECT_TRUE(filesIn(serverFolder("outtemp")).isEmpty());

  const Rows rows = optionRows(kHead);
  EXPECT_EQ(rows.at("最后一个客商的标识"), counter("customer"));
  EXPECT_EQ(rows.at("最后一个商品的标识"), counter("goods"));
  EXPECT_EQ(rows.at("最后一个库存商品的标识"), counter("storegoods"));
  EXPECT_EQ(rows.at("最后一张业务单据的标识"), counter("maincheck"));
  EXPECT_EQ(rows.at("最后一个职员的标识"), "0");
  EXPECT_EQ(rows.at("最后一个科目的标识"), "0");
  EXPECT_EQ(rows.at("导出目录"), scratch.path() + "/");
  expectClientFoldersUntouched();

  // The next export starts in that folder.
  script.then([&](QWidget* d) {
    EXPECT_EQ(qobject_cast<QFileDialog*>(d)->directory().absolutePath(), scratch.path());
    static_cast<QDialog*>(d)->reject();
  });
  w.SpeedButton4->click();
  EXPECT_TRUE(script.done());
}

// A branch export keeps its tables in outtemp; the package holds exactly those files. The store's
// name becomes the proposed file name with the characters a file name cannot hold replaced.
TEST_F(ExportTest, BranchExportPacksExactlyWhatTheServerWroteAndKeepsOuttemp) {
  const QString store = scalar("SELECT min(id) FROM store");
  accountSetExec("UPDATE store SET name = '东区/一店' WHERE id = ?", {store});
  setOption(kBranch, "本分店标识", store);
  const QString target = path(scratch.path(), "分店.bck");
  TFfdtozb w;
  w.show();
  ASSERT_EQ(w.Edit3->text(), "东区/一店");
  w.CheckBox1->setChecked(true);
  w.RadioButton4->setChecked(true);
  w.CheckBox6->setChecked(true);
  w.RadioButton14->setChecked(true);  // a period: its last id stays
  w.RadioButton2->setChecked(true);
  chooseArchive("东区_一店导出的数据" + kDate, target);
  w.SpeedButton4->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"数据导出完成。"});

  const QString restored = restore(target);
  ASSERT_FALSE(restored.isEmpty());
  const QStringList written = filesIn(serverFolder("outtemp"));
  EXPECT_EQ(written, (QStringList{"customer.db", "customerbl.db", "detailcheck.db", "maincheck.db", "systemset.db"}));
  EXPECT_EQ(filesIn(restored), written);
  for (const QString& f : written) EXPECT_EQ(readAll(path(restored, f)), readAll(path(serverFolder("outtemp"), f))) << f.toStdString();

  const Rows rows = optionRows(kBranch);
  EXPECT_EQ(rows.at("最后一张业务单据的标识"), counter("maincheck"));
  EXPECT_EQ(rows.at("最后一个客商的标识"), counter("customer"));
  EXPECT_EQ(rows.at("最后一个客户病历的标识"), "0");
  expectClientFoldersUntouched();
}

// A sale stored as a draft after the window's own test (while the save dialog is open) stops the
// branch export at the server, with the window's text: nothing is packed and no mark moves, so the
// next 新增 export still carries it.
TEST_F(ExportTest, ADraftStoredWhileTheSaveDialogIsOpenStopsTheBranchExport) {
  const QString store = scalar("SELECT min(id) FROM store");
  setOption(kBranch, "本分店标识", store);
  accountSetExec("UPDATE maincheck SET ifcheck = 'true' WHERE ifcheck = 'false'");
  const QString target = path(scratch.path(), "分店.bck");
  TFfdtozb w;
  w.show();
  w.RadioButton1->setChecked(true);
  script.then([&](QWidget* d) {
    accountSetExec("INSERT INTO maincheck (id, number, djtype, rq, ifcheck, ifrollback) VALUES "
                   "((SELECT max(id) + 1 FROM maincheck), 'ZZ000001', '零售单', ?, 'false', 'false')",
                   {kDate});
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(target);
    QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
  });
  w.SpeedButton4->click();
  ASSERT_TRUE(script.done());
  ASSERT_EQ(messages->texts().size(), 1);
  const QStringList lines = messages->texts().front().split('\n');
  EXPECT_EQ(lines.value(0), "还有些单据没有审核，请审核所有单据后再进行数据导出。");
  EXPECT_EQ(lines.value(1), "未审核的单据（共 1 张）：");
  EXPECT_TRUE(lines.value(2).startsWith("零售单 ZZ000001 " + kDate)) << lines.join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(filesIn(serverFolder("outtemp")), QStringList());
  const Rows rows = optionRows(kBranch);
  EXPECT_EQ(rows.count("最后一张业务单据的标识") ? rows.at("最后一张业务单据的标识") : QString("0"), "0");
}

// The server's "false" is answered with the failure message and nothing is packed or advanced; another
// workstation holding the lease stops the run with its message.
TEST_F(ExportTest, FailedExportAndABusyLeasePackNothing) {
  // A folder where the category trees' table goes: the head-office export cannot write it.
  ASSERT_TRUE(QDir().mkpath(path(serverFolder("outtemp"), "t_blob.db")));
  const QString target = path(scratch.path(), "失败.bck");
  {
    TFdcalldata w;
    w.show();
    w.RadioButton10->setChecked(true);
    chooseArchive("总部导出的数据" + kDate, target);
    w.SpeedButton4->click();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), QStringList{"操作失败。"});
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(optionRows(kHead).at("最后一张业务单据的标识"), "0");
    EXPECT_TRUE(w.isEnabled());
    // The tables written before the failure do not stay in outtemp.
    EXPECT_EQ(filesIn(serverFolder("outtemp")), QStringList());
  }
  ASSERT_TRUE(QDir(path(serverFolder("outtemp"), "t_blob.db")).removeRecursively());

  // The lease was given back: another workstation takes it, and this one is refused meanwhile.
  auto other = otherClient();
  other->request("exchangebegin");
  messages->clear();
  TFdcalldata w;
  w.show();
  chooseArchive("总部导出的数据" + kDate, target);
  w.SpeedButton4->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{kLease});
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(optionRows(kHead).count("最后一张业务单据的标识"), 1u);
  EXPECT_EQ(optionRows(kHead).at("最后一张业务单据的标识"), "0");
  other->request("exchangeend");
}

// A package written into the removable disk's folder is split into volumes; each further disk is asked
// for while the lease stays with this workstation.
TEST_F(ExportTest, VolumeRunAsksForEachDiskAndKeepsTheLease) {
  // Category trees too large for one disk, and not compressible.
  QByteArray noise(3'200'000, '\0');
  quint32 x = 7;
  for (char& ch : noise) {
    x = x * 1664525u + 1013904223u;
    ch = char('A' + (x >> 24) % 26);
  }
  accountSetExec("INSERT INTO t_blob (f_name, f_value) VALUES ('噪声', ?)", {QString::fromLatin1(noise)});
  const QString disk = path(scratch.path(), "floppy");
  QDir().mkpath(disk);
  QSettings(client::ClientIni(clientRoot.path()).path(), QSettings::IniFormat).setValue("floppy", disk);

  // Answers each disk question after trying the lease from another workstation.
  class LeaseProbe : public ui::ScriptedMessages {
   public:
    transport::ClientConnection* other = nullptr;
    QStringList probes;
    ui::Button ask(QWidget* parent, const QString& title, const QString& text, const QList<ui::Button>& buttons,
                   ui::Button defaultButton) override {
      try {
        other->request("exchangebegin");
        probes << "taken";
      } catch (const transport::ServerError& e) {
        probes << e.message();
      }
      return ScriptedMessages::ask(parent, title, text, buttons, defaultButton);
    }
  };
  auto other = otherClient();
  messages.reset();
  auto probe = std::make_unique<LeaseProbe>();
  probe->other = other.get();
  LeaseProbe* seen = probe.get();
  messages = std::move(probe);

  const QString target = path(disk, "总部.bck");
  TFdcalldata w;
  w.show();
  w.RadioButton10->setChecked(true);
  // Cancelled at the second disk: no package, so the last ids stay where they were.
  messages->answerButtons({ui::Button::Cancel});
  chooseArchive("总部导出的数据" + kDate, target);
  w.SpeedButton4->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"请插入第2张软盘"});
  EXPECT_EQ(seen->probes, QStringList{kLease});
  EXPECT_EQ(optionRows(kHead).at("最后一张业务单据的标识"), "0");
  EXPECT_TRUE(w.isEnabled());
  EXPECT_EQ(filesIn(serverFolder("outtemp")), QStringList());  // a cancelled run leaves no tables either
  messages->clear();
  seen->probes.clear();

  chooseArchive("总部导出的数据" + kDate, target);
  w.SpeedButton4->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(optionRows(kHead).at("最后一张业务单据的标识"), counter("maincheck"));
  const QStringList volumes = archive::volumeFiles(target);
  ASSERT_GE(volumes.size(), 2);
  QStringList asked;
  QStringList refused;
  for (int disk = 2; disk <= volumes.size(); ++disk) {
    asked << QString("请插入第%1张软盘").arg(disk);
    refused << kLease;
  }
  EXPECT_EQ(messages->texts(), asked + QStringList{"数据导出完成。"});
  EXPECT_EQ(seen->probes, refused);
  EXPECT_EQ(QFileInfo(volumes[0]).size(), client::kRemovableVolumeBytes);
  const QString restored = restore(target);
  ASSERT_FALSE(restored.isEmpty());
  EXPECT_EQ(rowCount(path(restored, "t_blob.db"), "t_blob"), scalar("SELECT count(*) FROM t_blob").toInt());
  // Once done the lease is free again.
  EXPECT_NO_THROW(other->request("exchangebegin"));
}

// Both windows as pictures.
TEST_F(ExportTest, WindowsAsPictures) {
  const QString out = qEnvironmentVariable("LUMORA_PICTURES");
  TFfdtozb branch;
  branch.show();
  TFdcalldata head;
  head.show();
  for (QWidget* w : std::initializer_list<QWidget*>{&branch, &head}) {
    const QImage image = w->grab().toImage();
    EXPECT_GE(image.width(), 596);
    EXPECT_LE(image.width(), 1366);
    EXPECT_LE(image.height(), 768);
    if (!out.isEmpty()) image.save(QDir(out).filePath(w->objectName() + ".png"));
  }
}

}  // namespace
