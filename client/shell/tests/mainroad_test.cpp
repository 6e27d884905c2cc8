// The road of a retail sale through the real programs: the demo shop made by mkdemo, the server
// program as a child process, and the client started up in this process as the program starts it.
// The sale is entered from the navigator with the pickers, printed to PDF, posted, checked in the
// books and seen in the stock query.
#include "client/tests/clientfixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/documents/documentcommands.h"
#include "client/documents/tfwcheck.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/query/querycommands.h"
#include "client/query/querypresets.h"
#include "client/query/tfquery.h"
#include "client/commands/commandtable.h"
#include "client/shell/navigator.h"
#include "client/widgets/categorytree.h"
#include "client/widgets/stringgrid.h"
#include "common/settings.h"
#include "platform/db/numbers.h"
#include "server/posting/ledgercheck.h"
#include "server/tests/serverprocess.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <csignal>

namespace {

const QString kDate = QStringLiteral("2024-03-05");

struct Goods {
  QString id, number, name;
  double stock = 0;  // in the chosen store before the sale
};

class MainRoadTest : public ClientTest {
 protected:
  std::unique_ptr<servertest::ServerProcess> program;
  QString setFile = QDir(dataDir).filePath("darevar.gdb");
  QString pdf = QDir(root.path()).filePath("sale.pdf");
  QString storeId, storeName;
  QStringList customer;  // id, name
  QList<Goods> goods;    // two goods of one category with stock in the store

  void SetUp() override {
    ClientTest::SetUp();
    QProcess mkdemo;
    mkdemo.setProcessChannelMode(QProcess::ForwardedChannels);
    mkdemo.start(QStringLiteral(MKDEMO_BINARY), {"--root", root.path(), "--size", "small", "--seed", "7"});
    ASSERT_TRUE(mkdemo.waitForFinished(600000));
    ASSERT_EQ(mkdemo.exitCode(), 0);
    pickShopData();

    program = std::make_unique<servertest::ServerProcess>(root.path());
    ASSERT_TRUE(program->start()) << program->output().toStdString();
    {
      QSettings ini(client::ClientIni(root.path()).path(), QSettings::IniFormat);
      ini.setValue("port", QString::number(program->port()));
    }
    {
      // The workstation has met this server before: its certificate is on record.
      transport::ClientConnection probe;
      probe.connectTo("127.0.0.1", program->port());
      client::ClientIni(root.path()).recordFingerprint("127.0.0.1", program->port(), probe.serverFingerprint());
    }
    // This workstation prints into a PDF file.
    db::Connection local(QDir(dataDir).filePath("systemset.db"));
    db::Transaction t(local);
    common::WriteSetting(local, "打印设置", "打印到PDF文件", pdf);
    t.commit();

    // As the program registers its windows.
    query::registerQueryWindow();
    query::registerQueryPresets();
    documents::registerDocumentCommands();
    makeClient();
    startUpAsSuperUser(kDate);
    ASSERT_TRUE(script.done());
    ASSERT_EQ(main->UserName, "超级用户");
  }
  void TearDown() override {
    ClientTest::TearDown();
    // The entry window opened the print store on this root; the next test has a root of its own.
    printing::setStore(nullptr);
    query::unregisterQueryPresets();
    client::unregisterCommandWindow("TFwcheck");
    client::unregisterCommandWindow("TFquery");
    if (program) { EXPECT_TRUE(program->stop()); }
  }

  void pickShopData() {
    db::Connection c(setFile, db::OpenMode::ReadOnly);
    const db::Row store = *c.queryOne("SELECT id, name FROM store ORDER BY id LIMIT 1");
    storeId = store.text("id");
    storeName = store.text("name");
    const db::Row who = *c.queryOne("SELECT id, name FROM customer WHERE class = '/零售客户' ORDER BY id LIMIT 1");
    customer = {who.text("id"), who.text("name")};
    // Short names, so that the printed column holds them on one line.
    for (const db::Row& r : c.query("SELECT g.id, g.number, g.name, s.kcnumber FROM goods g JOIN storegoods s ON s.goodsid = g.id "
                                    "WHERE s.storeid = ? AND s.kcnumber >= 3 AND g.lsprice > 0 AND g.class = '/其它' "
                                    "ORDER BY length(g.name), g.id LIMIT 2",
                                    {store.integer("id")}))
      goods << Goods{r.text("id"), r.text("number"), r.text("name"), r.real("kcnumber")};
    ASSERT_EQ(goods.size(), 2);
  }
  void shopSetting(const QString& group, const QString& name, const QString& value) {
    db::Connection c(setFile);
    db::Transaction t(c);
    common::WriteSetting(c, group, name, value);
    t.commit();
  }

  // --- steps on the windows ---

  static QLineEdit* after(TFwcheck* w, const QString& caption) {
    const auto& built = w->builtControls();
    for (int i = 0; i + 1 < built.size(); ++i)
      if (auto* l = qobject_cast<QLabel*>(built[i]); l && l->text() == caption) return qobject_cast<QLineEdit*>(built[i + 1]);
    return nullptr;
  }
  // The picker button of the head field captioned caption.
  static QToolButton* pickerOf(TFwcheck* w, const QString& caption) {
    QLineEdit* e = after(w, caption);
    if (!e) return nullptr;
    const int tag = TFwcheck::tagOf(e);
    for (QWidget* c : w->builtControls())
      if (auto* b = qobject_cast<QToolButton*>(c); b && TFwcheck::tagOf(b) == tag) return b;
    return nullptr;
  }
  // The button is pressed once the step has returned, so that the next step drives the window it opens.
  static void pressLater(QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
  }
  static void selectNode(TFchoose* p, const QString& path) {
    for (QTreeWidgetItemIterator it(p->TreeView1); *it; ++it)
      if (widgets::CategoryPath(*it) == path) return p->TreeView1->setCurrentItem(*it);
    FAIL() << "no node " << path.toStdString();
  }
  static int rowOf(TFchoose* p, const QString& id) {
    for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
      if (p->StringGrid1->cell(0, r) == id) return r;
    return 0;
  }
  // Chooses the record of the id, on the category node when one is given.
  static void choose(QWidget* w, const QString& kind, const QString& id, const QString& node = {}) {
    auto* p = qobject_cast<TFchoose*>(w);
    ASSERT_NE(p, nullptr) << w->metaObject()->className();
    EXPECT_EQ(p->ChooseKind, kind);
    if (!node.isEmpty()) selectNode(p, node);
    const int row = rowOf(p, id);
    ASSERT_GT(row, 0) << "record " << id.toStdString() << " not listed";
    p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), row);
    p->SpeedButton4->click();
  }
  static void tickAndChoose(QWidget* w, const QString& node, const QStringList& ids) {
    auto* p = qobject_cast<TFchoose*>(w);
    ASSERT_NE(p, nullptr) << w->metaObject()->className();
    EXPECT_EQ(p->ChooseKind, "商品选择");
    selectNode(p, node);
    for (const QString& id : ids) {
      const int row = rowOf(p, id);
      ASSERT_GT(row, 0) << "goods " << id.toStdString() << " not listed";
      p->StringGrid1->setCurrent(3, row);
      p->SpeedButton1->click();
    }
    p->SpeedButton4->click();
  }
  static TFwcheck* entry(QWidget* w) {
    auto* e = qobject_cast<TFwcheck*>(w);
    EXPECT_NE(e, nullptr) << w->metaObject()->className();
    return e;
  }

  // The sale as a newcomer enters it: 零售单 from the navigator, the store, the customer and two goods
  // from the pickers, two pieces of the first, the amount received typed, then 打印(&P). Leaves the
  // document number and the entry window in the out parameters.
  void enterSaleAndPrint(QString& number, QPointer<TFwcheck>& window) {
    script.then([&](QWidget* w) {
      TFwcheck* e = entry(w);
      ASSERT_NE(e, nullptr);
      window = e;
      EXPECT_EQ(e->WriteName, "零售单录入");
      EXPECT_EQ(e->DoType, "添加");
      pressLater(pickerOf(e, "出货仓库"));
    });
    script.then([&](QWidget* w) { choose(w, "仓库选择", storeId); });
    script.then([&](QWidget* w) {
      TFwcheck* e = entry(w);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(after(e, "出货仓库")->text(), storeName);
      pressLater(pickerOf(e, "客户全名"));
    });
    script.then([&](QWidget* w) { choose(w, "零售客户选择", customer[0], "/零售客户"); });
    script.then([&](QWidget* w) {
      TFwcheck* e = entry(w);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(after(e, "客户全名")->text(), customer[1]);
      widgets::StringGrid* g = e->grid();
      ASSERT_NE(g, nullptr);
      g->setFocus();
      g->setCurrent(2, 1);
      pressLater(qobject_cast<QToolButton*>(e->builtControl("mySpeedButton1")));
    });
    script.then([&](QWidget* w) { tickAndChoose(w, "/其它", {goods[0].id, goods[1].id}); });
    script.then([&](QWidget* w) {
      TFwcheck* e = entry(w);
      ASSERT_NE(e, nullptr);
      widgets::StringGrid* g = e->grid();
      EXPECT_EQ(g->cell(0, 1), goods[0].id);
      EXPECT_EQ(g->cell(0, 2), goods[1].id);
      // Two pieces of the first goods; leaving the cell recalculates the line and the totals.
      g->setCurrent(e->QtyCol, 1);
      g->setCell(e->QtyCol, 1, "2");
      g->setCurrent(e->QtyCol, 2);
      g->setCurrent(e->QtyCol, 3);
      const double price0 = db::parseNumber(g->cell(e->PriceCol, 1)).value_or(-1);
      const double price1 = db::parseNumber(g->cell(e->PriceCol, 2)).value_or(-1);
      EXPECT_DOUBLE_EQ(db::parseNumber(g->cell(e->AmountCol, 1)).value_or(-1), 2 * price0);
      const QString total = qobject_cast<QLabel*>(e->builtControl("hjmoney"))->text();
      EXPECT_DOUBLE_EQ(db::parseNumber(total).value_or(-1), 2 * price0 + price1);
      // The customer hands over 80 more than the total in cash, the clerk Tabs on to 找零 without
      // ever entering 成交金额: the change is worked out from the goods total.
      QLineEdit* received = after(e, "收款");
      ASSERT_NE(received, nullptr);
      QApplication::setActiveWindow(e);
      received->setFocus();
      QTest::keyClicks(received, QString::number(2 * price0 + price1 + 80, 'f', 2));
      QLineEdit* change = after(e, "找零");
      ASSERT_NE(change, nullptr);
      for (int i = 0; i < 10 && QApplication::focusWidget() && QApplication::focusWidget() != change; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_EQ(QApplication::focusWidget(), change);
      EXPECT_DOUBLE_EQ(db::parseNumber(change->text()).value_or(-1), 80);
      number = after(e, "单据编号")->text();
      EXPECT_FALSE(number.isEmpty());
      // A picture for a look by eye, when asked for.
      if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
        e->grab().save(QDir(dir).filePath("mainroad-sale.png"));
      pressLater(e->SpeedButton3);  // 打印(&P)
    });
    script.then([](QWidget* w) {
      auto* p = qobject_cast<TFprintset*>(w);
      ASSERT_NE(p, nullptr) << w->metaObject()->className();
      EXPECT_EQ(p->LayoutName, "零售单打印");
      p->SpeedButton11->click();  // 打印
      p->close();
    });
  }

  void openRetailSale() {
    main->navigator->showArea(1);
    QToolButton* b = main->navigator->button("OutlookBtn14");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), "零售单");
    b->click();
  }

  // The stock of each goods in the store, as the stock query (库存查询) shows it.
  QList<double> stockQuery() {
    QList<double> out;
    script.then([&](QWidget* w) {
      auto* q = qobject_cast<TFquery*>(w);
      ASSERT_NE(q, nullptr) << w->metaObject()->className();
      EXPECT_EQ(q->QueryKind, "库存查询");
      q->SpeedButton1Click();
      widgets::StringGrid* g = q->StringGrid1;
      int numberCol = 0, storeCol = 0, qtyCol = 0;
      for (int c = 0; c < g->colCount(); ++c) {
        const QString caption = g->cell(c, 0);
        if (caption == "商品编号") numberCol = c;
        if (caption == "仓库名称" || caption == "仓库") storeCol = c;
        if (caption == "库存数量" || caption == "数量") qtyCol = c;
      }
      ASSERT_TRUE(numberCol && storeCol && qtyCol) << "columns: " << [&] {
        QStringList h;
        for (int c = 0; c < g->colCount(); ++c) h << g->cell(c, 0);
        return h.join('|').toStdString();
      }();
      for (const Goods& goodsRow : goods) {
        double qty = -1;
        for (int r = 1; r < g->rowCount(); ++r)
          if (g->cell(numberCol, r) == goodsRow.number && g->cell(storeCol, r) == storeName)
            qty = db::parseNumber(g->cell(qtyCol, r)).value_or(-1);
        out << qty;
      }
      q->findChild<QToolButton*>("CloseButton")->click();
    });
    main->PerformClick("N72");
    EXPECT_TRUE(script.done());
    return out;
  }

  // What the server stored and posted, read from the account set afterwards.
  void expectPostedSale(const QString& number) {
    db::Connection c(setFile, db::OpenMode::ReadOnly);
    const auto head = c.queryOne("SELECT * FROM maincheck WHERE number = ? AND djtype = '零售单'", {number});
    ASSERT_TRUE(head.has_value()) << number.toStdString();
    EXPECT_EQ(head->text("ifcheck"), "true");
    EXPECT_EQ(head->text("ifrollback"), "false");
    EXPECT_EQ(head->text("customerid"), customer[0]);
    EXPECT_EQ(head->text("chstoreid"), storeId);
    EXPECT_EQ(head->text("runner"), "超级用户");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM maincheck WHERE djtype = '零售单'").toLongLong(), 1);
    const double quantities[] = {2, 1};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(goods[i].name.toStdString());
      EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT SUM(number) FROM detailcheck WHERE checkid = ? AND goodsid = ?",
                                              {head->integer("id"), goods[i].id.toLongLong()})),
                       quantities[i]);
      EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT kcnumber FROM storegoods WHERE storeid = ? AND goodsid = ?",
                                              {storeId.toLongLong(), goods[i].id.toLongLong()})),
                       goods[i].stock - quantities[i]);
    }
    // Paid in full: nothing owed.
    EXPECT_DOUBLE_EQ(head->real("sfmoney"), head->real("cjmoney"));
    EXPECT_GT(head->real("cjmoney"), 0);
    EXPECT_DOUBLE_EQ(head->real("skmoney"), head->real("cjmoney") + 80);
    EXPECT_DOUBLE_EQ(head->real("zbmoney"), 80);
    EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT ysmoney FROM customer WHERE id = ?", {customer[0].toLongLong()})), 0);
    EXPECT_EQ(posting::ledger::CheckLedger(c), QStringList());
  }

  void expectPrinted(const QString& number) {
    ASSERT_TRUE(QFile::exists(pdf));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) return;  // the file is there; its text needs poppler-utils
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
      QFile::copy(pdf, QDir(dir).filePath("mainroad-sale.pdf"));
    for (const QString& expected : {number, goods[0].name, goods[1].name, customer[1]})
      EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // 成交金额 was never entered: the receipt shows the amount the sale is booked at, and what was received.
    db::Connection c(setFile, db::OpenMode::ReadOnly);
    const auto head = c.queryOne("SELECT cjmoney, sfmoney FROM maincheck WHERE number = ? AND djtype = '零售单'", {number});
    ASSERT_TRUE(head.has_value());
    for (const auto& [caption, column] : {std::pair{"成交金额", "cjmoney"}, std::pair{"实收金额", "sfmoney"}}) {
      const QString amount = db::formatNumber(head->real(column));
      EXPECT_GT(head->real(column), 0) << caption;
      EXPECT_TRUE(QRegularExpression(QString::fromUtf8(caption) + "[：:\\s]*" + QRegularExpression::escape(amount)).match(text).hasMatch())
          << caption << " " << amount.toStdString() << "\n" << text.toStdString();
    }
  }
};

TEST_F(MainRoadTest, RetailSalePrintedThenPostedFromTheEntryWindow) {
  shopSetting("单据打印配置", "打印单据时先保存单据", "true");
  const QList<double> before = stockQuery();
  EXPECT_EQ(before, (QList<double>{goods[0].stock, goods[1].stock}));

  QString number;
  QPointer<TFwcheck> window;
  enterSaleAndPrint(number, window);
  // The print saved the document: it stays open on the stored, unposted document. Then 审核入帐(&A).
  script.then([&](QWidget* w) {
    TFwcheck* e = entry(w);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->DoType, "修改");
    EXPECT_GT(e->DocId, 0);
    EXPECT_TRUE(e->Changed);
    EXPECT_EQ(after(e, "单据编号")->text(), number);
    {
      db::Connection c(setFile, db::OpenMode::ReadOnly);
      EXPECT_EQ(c.scalar("SELECT ifcheck FROM maincheck WHERE id = ?", {e->DocId}).toString(), "false");
      // The window shows the amounts the sale is stored with.
      const auto head = c.queryOne("SELECT cjmoney, sfmoney FROM maincheck WHERE id = ?", {e->DocId});
      ASSERT_TRUE(head.has_value());
      EXPECT_DOUBLE_EQ(db::parseNumber(after(e, "成交金额")->text()).value_or(-1), head->real("cjmoney"));
      EXPECT_DOUBLE_EQ(db::parseNumber(after(e, "实收金额")->text()).value_or(-1), head->real("sfmoney"));
    }
    expectPrinted(number);
    messages->clear();
    messages->answer({true, true});  // post it; and yes, the books leave their opening stage
    pressLater(e->SpeedButton4);
  });
  openRetailSale();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  EXPECT_TRUE(messages->scriptUsedUp());
  ASSERT_EQ(messages->texts().size(), 2) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(messages->texts()[0], "请再次确认是否让此单据过帐？");
  EXPECT_TRUE(messages->texts()[1].contains("本单据审核后，就意味着您已经进入了正轨"));

  expectPostedSale(number);
  EXPECT_EQ(stockQuery(), (QList<double>{goods[0].stock - 2, goods[1].stock - 1}));
}

TEST_F(MainRoadTest, PrintingPostsTheSaleWhenTheShopSaysSo) {
  shopSetting("单据打印配置", "打印单据时先保存单据", "true");
  shopSetting("单据打印配置", "零售单打印后审核入帐", "true");
  QString number;
  QPointer<TFwcheck> window;
  messages->answer({true});  // the books leave their opening stage
  enterSaleAndPrint(number, window);
  openRetailSale();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  // Printed, posted and closed.
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  EXPECT_TRUE(messages->scriptUsedUp());
  ASSERT_EQ(messages->texts().size(), 2) << messages->texts().join(" / ").toStdString();
  EXPECT_TRUE(messages->texts()[0].contains("本单据审核后，就意味着您已经进入了正轨"));
  EXPECT_EQ(messages->texts()[1], "已打印到文件：" + QDir::toNativeSeparators(pdf));  // printed to a file: said where
  expectPrinted(number);
  expectPostedSale(number);
  EXPECT_EQ(stockQuery(), (QList<double>{goods[0].stock - 2, goods[1].stock - 1}));
}

// The demo is stopped with Ctrl+C: the client program ends on SIGINT and SIGTERM even while its first
// window waits for an answer, without asking the exit question that nobody is there to answer.
TEST_F(ClientTest, ClientProgramEndsOnATerminationSignal) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  const QString ini = client::ClientIni(root.path()).path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(ini);
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(QStringLiteral(PVEXLO_BINARY), {"--root", root.path()});
    ASSERT_TRUE(client.waitForStarted(30000));
    // The settings file gets its start values just before the address window opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ini) || client.state() != QProcess::Running; }, 60000));
    ASSERT_EQ(client.state(), QProcess::Running);
    ::kill(pid_t(client.processId()), c.signal);
    const bool ended = client.waitForFinished(60000);
    if (!ended) client.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
  }
}

// Asking for the options prints them and ends, with no display, no window and no file made in the root.
TEST_F(ClientTest, ClientProgramPrintsItsOptions) {
  const auto listing = [&] { return QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name); };
  const QStringList before = listing();
  QProcess client;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  client.setProcessEnvironment(env);
  client.start(QStringLiteral(PVEXLO_BINARY), {"--root", root.path(), "--help"});
  ASSERT_TRUE(client.waitForFinished(30000));
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(client.exitCode(), 0);
  const QString out = QString::fromUtf8(client.readAllStandardOutput());
  EXPECT_TRUE(out.contains("--root")) << out.toStdString();
  EXPECT_TRUE(out.contains("--help")) << out.toStdString();
  EXPECT_EQ(listing(), before);
}

}  // namespace
