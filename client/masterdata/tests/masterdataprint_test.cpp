// The list window's printing on the demo shop: the listed rows as a table, envelopes to partners,
// goods labels of the last search, the pay sheet with its salary sheet and pay stubs, and the
// command 工资录入. What the print window receives (its layout's parts and the print table) and the
// PDF it prints are checked; LUMORA_PICTURES=<folder> keeps the PDFs and a page of each as PNG.
#include "client/tests/masterdatafixture.h"

#include "client/dialogs/tfdialog.h"
#include "client/masterdata/masterdatacommands.h"
#include "client/printing/envelopes.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/printing/tmprintset.h"
#include "common/ean.h"
#include "common/settings.h"

#include <QAction>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// What one print handed to the print window.
struct Printed {
  bool shown = false;
  QString layoutName;
  printing::DataSet data;
  QStringList table, top, bottom;  // the parts' rows as the print window received them
};

class MasterDataPrintTest : public MasterDataTest {
 protected:
  std::unique_ptr<db::Connection> books;
  QString pdf;

  void SetUp() override {
    MasterDataTest::SetUp();
    books = std::make_unique<db::Connection>(QDir(dataDir).filePath("darevar.gdb"));
    pdf = QDir(root.path()).filePath("list.pdf");
    db::Connection local(QDir(dataDir).filePath("systemset.db"));
    setting(local, "打印设置", "打印到PDF文件", pdf);
  }
  static void setting(db::Connection& c, const QString& group, const QString& name, const QString& value) {
    db::Transaction t(c);
    common::WriteSetting(c, group, name, value);
    t.commit();
  }
  void TearDown() override {
    printing::PrintEnvelopeDirectly = nullptr;
    books.reset();
    printing::setStore(nullptr);
    MasterDataTest::TearDown();
  }

  // The 主表字段 rows of a kind: the hidden id, then one shown row per caption and column.
  void layout(const QString& kind, const QList<std::pair<QString, QString>>& items) {
    db::Connection c(QDir(dataDir).filePath("writeset.db"));
    c.exec("DELETE FROM writeset WHERE wname=? AND setname='主表字段'", {kind});
    c.exec("INSERT INTO writeset (wname, setname, ord, efname, idstring, wkind, wobject, width, ifw) "
           "VALUES (?, '主表字段', 0, 'id', 'id', '手填', 'dbedit', 0, 'true')",
           {kind});
    for (int i = 0; i < items.size(); ++i)
      c.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, wkind, wobject, width, ifw, readonly, ifcanw) "
             "VALUES (?, '主表字段', ?, ?, ?, ?, '手填', 'dbedit', 80, 'true', 'false', 'true')",
             {kind, i + 1, items[i].first, items[i].second, items[i].second});
  }
  void showColumn(const QString& kind, const QString& column, bool shown) {
    db::Connection c(QDir(dataDir).filePath("writeset.db"));
    c.exec("UPDATE writeset SET ifw=? WHERE wname=? AND setname='主表字段' AND efname=?", {shown ? "true" : "false", kind, column});
  }
  qint64 addPartner(const QString& cls, const QString& name, const QString& postcode, const QString& address,
                    const QString& contact = {}, const QString& phone = {}) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "customer");
    books->exec("INSERT INTO customer (id, number, name, class, bj, txaddress, Business, lxphone) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {id, QString("P%1").arg(id, 5, 10, QChar('0')), name, cls, postcode, address, contact, phone});
    t.commit();
    return id;
  }
  // Only the partners a test adds are listed.
  void noPartners(const QString& cls) { books->exec("DELETE FROM customer WHERE class LIKE ?", {QString(cls + "%")}); }
  qint64 addGoods(const QString& cls, const QString& number, const QString& name) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "goods");
    books->exec("INSERT INTO goods (id, number, name, class, lsprice) VALUES (?, ?, ?, ?, 10)", {id, number, name, cls});
    t.commit();
    return id;
  }
  QString goodsNumber(qint64 id) { return serverRow("select number from goods where id=?", {id}).value(0); }

  db::Connection& layouts() { return printing::sessionStore().layouts(); }
  // A part's rows as "cfname/efname/content/ord/ifp/width", in stored order.
  QStringList part(const QString& layout, const QString& setname) {
    QStringList out;
    for (const db::Row& r : layouts().query("SELECT cfname, efname, content, ord, ifp, width FROM printset WHERE pname = ? AND "
                                            "setname = ? ORDER BY rowid",
                                            {layout, setname}))
      out << QStringList{r.text("cfname"), r.text("efname"), r.text("content"), r.text("ord"), r.text("ifp"), r.text("width")}
                 .join('/');
    return out;
  }
  QString content(const QString& layout, const QString& cfname) {
    return db::valueText(layouts().scalar("SELECT content FROM printset WHERE pname = ? AND setname = '上部' AND cfname = ?",
                                          {layout, cfname}));
  }
  // Presses a print button and reads what the print window received; print: it prints to the PDF.
  Printed press(QToolButton* button, bool print = true) {
    Printed out;
    QFile::remove(pdf);
    script.then([this, &out, print](QWidget* m) {
      auto* p = qobject_cast<TFprintset*>(m);
      ASSERT_NE(p, nullptr) << m->windowTitle().toStdString();
      out.shown = true;
      out.layoutName = p->LayoutName;
      if (!p->DataTable.isEmpty()) out.data = printing::readTable(printing::store().tables(), p->DataTable);
      out.table = part(p->LayoutName, printing::kTable);
      out.top = part(p->LayoutName, printing::kTop);
      out.bottom = part(p->LayoutName, printing::kBottom);
      if (print) p->SpeedButton11Click();
      p->close();
    });
    button->click();
    EXPECT_TRUE(script.done()) << "the print window did not open";
    EXPECT_EQ(script.strays(), 0);
    if (out.shown) { EXPECT_FALSE(printing::store().tables().hasTable(printing::kDataTable)); }
    return out;
  }
  // The printed PDF's text; empty without poppler-utils.
  QString pdfText() {
    if (!QFile::exists(pdf) || QStandardPaths::findExecutable("pdftotext").isEmpty()) return {};
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // Keeps the printed PDF and its first page as a picture.
  void keepPdf(const QString& name) {
    const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
    if (dir.isEmpty() || !QFile::exists(pdf)) return;
    const QString target = QDir(dir).filePath(name + ".pdf");
    QFile::remove(target);
    QFile::copy(pdf, target);
    if (!QStandardPaths::findExecutable("pdftoppm").isEmpty())
      QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, QDir(dir).filePath(name)});
  }
  static void picture(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
    if (dir.isEmpty()) return;
    w->resize(1366, 768);
    w->grab().save(QDir(dir).filePath(name));
  }
};

}  // namespace

// 打印(&P): one record per listed row numbered from 1, one table row per shown column; a hidden
// column's row goes and comes back fresh; the partner lists need 客商打印权限.
TEST_F(MasterDataPrintTest, TheListPrintsItsRowsAndFollowsTheShownColumns) {
  noPartners("/批发客户");
  layout("批发客户录入", {{"客户编号", "number"}, {"全名", "name"}});
  const qint64 a = addPartner("/批发客户", "甲眼镜公司", "100081", "北京市海淀区一号");
  addPartner("/批发客户", "乙眼镜公司", "", "");
  addPartner("/批发客户", "丙眼镜公司", "", "");
  auto w = list("批发客户录入");
  ASSERT_EQ(ids(*w).size(), 3);
  ASSERT_TRUE(w->SpeedButton5->isEnabled());
  picture(w.get(), "wholesale-list.png");

  Printed p = press(w->SpeedButton5);
  ASSERT_TRUE(p.shown);
  EXPECT_EQ(p.layoutName, "批发客户打印");
  EXPECT_EQ(p.data.columns, QStringList({"AB1", "AB2", "AB3"}));
  ASSERT_EQ(p.data.rows.size(), 3u);
  EXPECT_EQ(p.data.rows[0], QStringList({"1", QString("P%1").arg(a, 5, 10, QChar('0')), "甲眼镜公司"}));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(p.data.rows[size_t(r)].value(0), QString::number(r + 1));
  // The shipped rows of the list's columns keep their widths.
  EXPECT_EQ(p.table, QStringList({"行号/AB1//1/true/10", "客户编号/AB2//2/true/21", "全名/AB3//3/true/42"}));
  const QString text = pdfText();
  if (!text.isEmpty()) {
    for (const char* t : {"批发客户信息", "客户编号", "甲眼镜公司", "丙眼镜公司", "操作员：超级用户"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
  }
  keepPdf("wholesale-list");

  // The user widened the name column in the print window; hiding the column drops its row.
  layouts().exec("UPDATE printset SET width = 60 WHERE pname = '批发客户打印' AND cfname = '全名'");
  showColumn("批发客户录入", "name", false);
  w->FormShow();
  p = press(w->SpeedButton5, false);
  EXPECT_EQ(p.table, QStringList({"行号/AB1//1/true/10", "客户编号/AB2//2/true/21"}));
  EXPECT_EQ(p.data.columns.size(), 2);
  // Shown again, it starts with a fresh row.
  showColumn("批发客户录入", "name", true);
  w->FormShow();
  p = press(w->SpeedButton5, false);
  EXPECT_EQ(p.table, QStringList({"行号/AB1//1/true/10", "客户编号/AB2//2/true/21", "全名/AB3//3/true/"}));

  // Without 客商打印权限 nothing is printed.
  main->session().UserName = "无权用户";
  messages->clear();
  w->SpeedButton5->click();
  EXPECT_EQ(messages->texts(), QStringList{kNoRight});
  EXPECT_EQ(script.strays(), 0);
  // Staff lists need no such right; an empty list prints nothing.
  main->session().UserName = "超级用户";
  books->exec("DELETE FROM employee");
  auto staff = list("员工录入");
  messages->clear();
  staff->SpeedButton5->click();
  EXPECT_TRUE(messages->texts().isEmpty());
  EXPECT_EQ(script.strays(), 0);
}

class EnvelopeTest : public MasterDataPrintTest {
 protected:
  const QString layoutName = QStringLiteral("批发客户信封打印");
  void SetUp() override {
    MasterDataPrintTest::SetUp();
    noPartners("/批发客户");
    // The postcode and the contact person are fields the shop added to its layout.
    layout("批发客户录入", {{"客户编号", "number"}, {"全名", "name"}, {"邮编", "bj"}, {"通信地址", "txaddress"},
                            {"联系人", "Business"}, {"联系电话", "lxphone"}});
  }
  void continuous(bool on) {
    setting(*books, "单据打印配置", "打印信封时使用连续打印", on ? "true" : "false");
  }
  // The envelope items as written for the current row: the six postcode boxes, then the addressee's
  // and the sender's items.
  QStringList envelope() {
    QStringList out;
    for (const char* item : {"第1位邮编", "第2位邮编", "第3位邮编", "第4位邮编", "第5位邮编", "第6位邮编", "通信地址", "收信人",
                             "收信人电话", "本单位地址", "本单位名称", "本单位电话", "本单位邮编"})
      out << content(layoutName, QString::fromUtf8(item));
    return out;
  }
};

TEST_F(EnvelopeTest, OneEnvelopeIsShownWithThePostcodeBoxesTheAddresseeAndTheShop) {
  addPartner("/批发客户", "甲眼镜公司", "100081", "北京市海淀区学院路一号", "张经理", "010-62345678");
  addPartner("/批发客户", "乙眼镜公司", "10008", "天津市和平区二号");
  addPartner("/批发客户", "丙眼镜公司", "300000", "");
  books->exec("DELETE FROM systemset WHERE mkey = '本单位信息'");
  auto w = list("批发客户录入");
  ASSERT_EQ(ids(*w).size(), 3);
  ASSERT_TRUE(w->SpeedButton7->isEnabled());
  EXPECT_EQ(w->SpeedButton7->text(), "打印信封(&X)");
  // No shop address yet: the layout's sender stays as shipped (empty).
  w->StringGrid1->setCurrent(2, 1);
  Printed p = press(w->SpeedButton7);
  ASSERT_TRUE(p.shown);
  EXPECT_EQ(p.layoutName, layoutName);
  EXPECT_EQ(envelope(), QStringList({"1", "0", "0", "0", "8", "1", "北京市海淀区学院路一号", "甲眼镜公司 张经理 〈收〉",
                                     "电话：010-62345678", "", "", "", ""}));
  const QString text = pdfText();
  if (!text.isEmpty()) {
    for (const char* t : {"北京市海淀区学院路一号", "甲眼镜公司 张经理 〈收〉", "电话：010-62345678"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
  }
  keepPdf("envelope");

  // The shop's address: the sender items take it; a postcode of five characters leaves the boxes empty.
  for (const auto& [name, value] : {std::pair{"单位地址", "上海市南京路100号"}, {"单位全名", "明亮眼镜店"}, {"单位电话", "021-1234567"}})
    setting(*books, "本单位信息", name, value);
  w->StringGrid1->setCurrent(2, 2);
  p = press(w->SpeedButton7);
  EXPECT_EQ(envelope(), QStringList({"", "", "", "", "", "", "天津市和平区二号", "乙眼镜公司  〈收〉", "电话：", "上海市南京路100号",
                                     "明亮眼镜店", "021-1234567", ""}));
  keepPdf("envelope-sender");

  // No address: said, nothing printed.
  w->StringGrid1->setCurrent(2, 3);
  messages->clear();
  w->SpeedButton7->click();
  EXPECT_EQ(messages->texts(), QStringList{"请先录入收信人的地址。"});
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(EnvelopeTest, EachRequiredColumnIsAskedForAndTheContactIsOptional) {
  addPartner("/批发客户", "甲眼镜公司", "100081", "北京市海淀区学院路一号", "张经理");
  struct Case {
    QList<std::pair<QString, QString>> columns;
    QString message;
  } cases[] = {
      {{{"全名", "name"}, {"通信地址", "txaddress"}}, "请点击设置按钮，然后选中邮编项目。"},
      {{{"全名", "name"}, {"邮编", "bj"}}, "请点击设置按钮，然后选中通信地址项目。"},
      {{{"客户编号", "number"}, {"邮编", "bj"}, {"通信地址", "txaddress"}}, "请点击设置按钮，然后选中全名项目。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    layout("批发客户录入", c.columns);
    auto w = list("批发客户录入");
    messages->clear();
    w->SpeedButton7->click();
    EXPECT_EQ(messages->texts(), QStringList{c.message});
    EXPECT_EQ(script.strays(), 0);
  }
  // Without the contact column the addressee is the full name alone.
  layout("批发客户录入", {{"全名", "name"}, {"邮编", "bj"}, {"通信地址", "txaddress"}});
  auto w = list("批发客户录入");
  const Printed p = press(w->SpeedButton7, false);
  ASSERT_TRUE(p.shown);
  EXPECT_EQ(content(layoutName, "收信人"), "甲眼镜公司  〈收〉");
  EXPECT_EQ(content(layoutName, "收信人电话"), "电话：");
}

TEST_F(EnvelopeTest, AContinuousRunPrintsEveryRowWithAnAddressWithoutAWord) {
  for (int i = 1; i <= 10; ++i)
    addPartner("/批发客户", QString("客户%1").arg(i, 2, 10, QChar('0')), "200000", i == 4 ? QString() : QString("地址%1").arg(i));
  continuous(true);
  QStringList printed;
  printing::PrintEnvelopeDirectly = [&](QWidget*, const QString& name) {
    EXPECT_EQ(name, layoutName);
    printed << content(name, "通信地址");
  };
  auto w = list("批发客户录入");
  ASSERT_EQ(ids(*w).size(), 10);
  messages->clear();
  w->SpeedButton7->click();
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('|').toStdString();
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(printed, QStringList({"地址1", "地址2", "地址3", "地址5", "地址6", "地址7", "地址8", "地址9", "地址10"}));
  EXPECT_EQ(w->StringGrid1->row(), 10);
  EXPECT_TRUE(w->ContinuousEnvelopes);

  // The setting is read at every press: off again, the current row's envelope is shown.
  continuous(false);
  w->StringGrid1->setCurrent(2, 2);
  const Printed p = press(w->SpeedButton7, false);
  EXPECT_TRUE(p.shown);
  EXPECT_EQ(printed.size(), 9);
  EXPECT_FALSE(w->ContinuousEnvelopes);
}

TEST_F(EnvelopeTest, SuppliersUseTheirOwnEnvelope) {
  noPartners("/供货商");
  layout("供货商录入", {{"全名", "name"}, {"邮编", "bj"}, {"通信地址", "txaddress"}});
  addPartner("/供货商", "视康镜片厂", "510000", "广州市天河路8号");
  const QString before = content(layoutName, "通信地址");
  auto w = list("供货商录入");
  const Printed p = press(w->SpeedButton7, false);
  EXPECT_EQ(p.layoutName, "供货商信封打印");
  EXPECT_EQ(content("供货商信封打印", "通信地址"), "广州市天河路8号");
  EXPECT_EQ(content(layoutName, "通信地址"), before);
}

// The shipped layouts on the demo shop, as a shop meets them on its first day: the retail list shows
// 邮编 and 通信地址, so a customer's envelope prints as it comes; the frame list prints on its first
// use, the columns its layout ticks fitting the paper.
TEST_F(MasterDataPrintTest, TheShippedListsPrintAnEnvelopeAndATableOnTheDemoShop) {
  const auto searchAll = [this](TFbaseinfo& w) {
    script.then([](QWidget* d) { clickOk(d); });  // the search dialog, no condition
    w.SpeedButton8Click();
    ASSERT_TRUE(script.done());
  };
  auto retail = list("零售客户录入");
  searchAll(*retail);
  const QStringList listed = ids(*retail);
  ASSERT_FALSE(listed.isEmpty());
  EXPECT_GT(retail->StringGrid1->columnHeaded("邮编"), retail->StringGrid1->columnHeaded("通信地址"));
  retail->StringGrid1->setCurrent(2, 1);
  const QStringList customer = serverRow("select yb, txaddress, name from customer where id=?", {listed[0].toLongLong()});
  ASSERT_EQ(customer.value(0).size(), 6) << customer.join('|').toStdString();
  messages->clear();
  const Printed p = press(retail->SpeedButton7);
  ASSERT_TRUE(p.shown) << messages->texts().join('|').toStdString();
  EXPECT_EQ(p.layoutName, "零售客户信封打印");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(content(p.layoutName, QString("第%1位邮编").arg(i + 1)), customer[0].mid(i, 1));
  EXPECT_EQ(content(p.layoutName, "通信地址"), customer[1]);
  EXPECT_EQ(content(p.layoutName, "收信人"), customer[2] + "  〈收〉");
  const QString text = pdfText();
  if (!text.isEmpty()) {
    for (const QString& t : {customer[1], customer[2]}) EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
  }
  keepPdf("envelope-demo");

  auto frames = list("镜架录入");
  searchAll(*frames);
  ASSERT_FALSE(ids(*frames).isEmpty());
  messages->clear();
  const Printed table = press(frames->SpeedButton5);
  ASSERT_TRUE(table.shown);
  // Printed (to the PDF the workstation names), not refused as wider than the paper.
  EXPECT_EQ(messages->texts(), QStringList{"已打印到文件：" + pdf});
  EXPECT_TRUE(QFile::exists(pdf));
  // Every shown column has its row; the ticked ones are the shipped choice and fit A4 across.
  EXPECT_EQ(table.table.size(), frames->StringGrid1->colCount() - 1);
  double ticked = 0;
  for (const db::Row& r : layouts().query("SELECT width FROM printset WHERE pname = '镜架打印' AND setname = '表格' AND ifp = 'true'"))
    ticked += r.real("width");
  EXPECT_GT(ticked, 200);
  EXPECT_LE(ticked, 277);
  const QString listText = pdfText();
  if (!listText.isEmpty()) {
    for (const char* t : {"镜架信息", "商品编号", "商品全名", "零售价"})
      EXPECT_TRUE(listText.contains(QString::fromUtf8(t))) << t << "\n" << listText.toStdString();
  }
  keepPdf("frame-list");
}

class GoodsLabelTest : public MasterDataPrintTest {
 protected:
  qint64 lensA = 0, lensB = 0, frame = 0, other = 0;
  void SetUp() override {
    MasterDataPrintTest::SetUp();
    layout("镜片录入", {{"商品编号", "number"}, {"商品全名", "name"}});
    lensA = addGoods("/镜片/树脂", "123", "标签镜片甲");
    lensB = addGoods("/镜片/树脂", "4560000", "标签镜片乙");
    frame = addGoods("/镜架", "789", "标签镜架丙");
  }
  // The 商品查询 dialog answered with a part of the goods name.
  void search(TFbaseinfo& w, const QString& name) {
    script.then([name](QWidget* d) {
      auto* dialog = qobject_cast<TFdialog*>(d);
      ASSERT_NE(dialog, nullptr);
      qobject_cast<QLineEdit*>(dialog->control("edit3"))->setText(name);
      clickOk(d);
    });
    w.SpeedButton8->click();
    ASSERT_TRUE(script.done());
  }
  // Presses 打印标签 and reads what the label window received.
  struct Labels {
    bool shown = false;
    int codeLength = 0;
    QStringList numbers, names;
  };
  Labels pressLabels(TFbaseinfo& w) {
    Labels out;
    script.then([&out](QWidget* m) {
      auto* labels = qobject_cast<TFtmprintset*>(m);
      ASSERT_NE(labels, nullptr) << m->windowTitle().toStdString();
      out.shown = true;
      out.codeLength = labels->CodeLength;
      EXPECT_EQ(labels->LayoutName, "商品标签打印");
      if (labels->GoodsData) {
        for (const QStringList& row : labels->GoodsData->rows) {
          out.numbers << labels->GoodsData->cell(row, "number");
          out.names << labels->GoodsData->cell(row, "name");
        }
      }
      labels->close();
    });
    w.SpeedButton7->click();
    EXPECT_TRUE(script.done()) << "the label window did not open";
    return out;
  }
  QString labelItem(const QString& efname) {
    return db::valueText(layouts().scalar("SELECT content FROM printset WHERE pname = '商品标签打印' AND efname = ?", {efname}));
  }
};

TEST_F(GoodsLabelTest, TheLastSearchsGoodsReachTheLabelWindowWithTheirNumbersMadeEan) {
  auto w = list("镜片录入");
  EXPECT_EQ(w->SpeedButton7->text(), "打印标签(&B)");
  ASSERT_TRUE(w->SpeedButton7->isEnabled());
  // No search yet.
  w->StringGrid1->setCurrent(2, 1);
  messages->clear();
  w->SpeedButton7->click();
  EXPECT_TRUE(messages->texts().isEmpty());  // no current goods: nothing at all
  search(*w, "标签");
  ASSERT_EQ(ids(*w), QStringList({QString::number(lensA), QString::number(lensB)}));
  picture(w.get(), "lens-list-labels.png");

  // No to the first or to the second question: printed with the numbers as they are.
  for (const std::initializer_list<bool>& answers : {std::initializer_list<bool>{false}, {true, false}}) {
    messages->clear();
    messages->answer(answers);
    w->StringGrid1->setCurrent(2, 1);
    const Labels l = pressLabels(*w);
    ASSERT_TRUE(l.shown);
    EXPECT_EQ(l.names, QStringList({"标签镜片甲", "标签镜片乙"}));  // only the search's lenses, in its order
    EXPECT_EQ(l.numbers, QStringList({"123", "4560000"}));
    EXPECT_EQ(l.codeLength, 3);
    EXPECT_EQ(goodsNumber(lensA), "123");
  }
  // Both Yes: every number converted, stored and shown; the items take the current goods.
  messages->clear();
  messages->answer({true, true});
  w->StringGrid1->setCurrent(2, 2);
  const Labels l = pressLabels(*w);
  const QString a = common::ConvertToEan("123").number, b = common::ConvertToEan("4560000").number;
  EXPECT_EQ(a, "00001236");
  EXPECT_EQ(l.numbers, QStringList({a, b}));
  EXPECT_EQ(l.codeLength, 8);
  EXPECT_EQ(goodsNumber(lensA), a);
  EXPECT_EQ(goodsNumber(lensB), b);
  EXPECT_EQ(w->StringGrid1->cell(2, 1), a);
  EXPECT_EQ(w->StringGrid1->cell(2, 2), b);
  EXPECT_EQ(labelItem("name"), "标签镜片乙");
  EXPECT_EQ(labelItem("number"), b);
  EXPECT_EQ(db::valueText(layouts().scalar("SELECT content FROM printset WHERE pname = '商品标签打印' AND setname = '条码位置大小'")), b);
  EXPECT_EQ(db::valueText(layouts().scalar("SELECT cfname FROM printset WHERE pname = '商品标签打印' AND efname = 'pm'")), "品名");
}

TEST_F(GoodsLabelTest, ARefusedNumberStopsAtItsRowAndKeepsTheNumbersStoredBefore) {
  // Another goods holds the number the second lens would get.
  other = addGoods("/镜架", common::ConvertToEan("4560000").number, "别的镜架");
  auto w = list("镜片录入");
  search(*w, "标签");
  messages->clear();
  messages->answer({true, true});
  w->StringGrid1->setCurrent(2, 1);
  w->SpeedButton7->click();
  EXPECT_EQ(messages->texts().last(), common::kEanSevenOrTwelve);
  EXPECT_EQ(script.strays(), 0);  // nothing printed
  EXPECT_EQ(w->StringGrid1->row(), 2);
  EXPECT_EQ(goodsNumber(lensA), "00001236");
  EXPECT_EQ(goodsNumber(lensB), "4560000");
  EXPECT_EQ(w->StringGrid1->cell(2, 2), "4560000");

  // Without the 商品编号 column nothing is converted.
  books->exec("UPDATE goods SET number = '4560001' WHERE id = ?", {other});
  layout("镜片录入", {{"商品全名", "name"}});
  auto named = list("镜片录入");
  search(*named, "标签");
  messages->clear();
  messages->answer({true, true});
  named->StringGrid1->setCurrent(2, 2);
  named->SpeedButton7->click();
  EXPECT_EQ(messages->texts().last(), "请点击设置按钮，然后选中商品编号项目。");
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(goodsNumber(lensB), "4560000");
}

TEST_F(GoodsLabelTest, NoSearchYetIsSaid) {
  layout("镜架录入", {{"商品编号", "number"}, {"商品全名", "name"}});
  auto w = list("镜架录入");
  // A goods list shows rows only after a search; the row a test puts in stands for one.
  w->StringGrid1->setCell(0, 1, QString::number(frame));
  w->StringGrid1->setCell(1, 1, "1");
  w->StringGrid1->setCurrent(2, 1);
  messages->clear();
  w->SpeedButton7->click();
  EXPECT_EQ(messages->texts(), QStringList{"请先查询出需要打印标签的商品后再进行此项操作。"});
  EXPECT_EQ(script.strays(), 0);
}

class PaySheetTest : public MasterDataPrintTest {
 protected:
  void SetUp() override {
    MasterDataPrintTest::SetUp();
    // Two pay items, added as the metadata editor adds them: a column of the pay table and a field.
    accountSetExec("ALTER TABLE pay ADD COLUMN ABCYF6 REAL");
    accountSetExec("ALTER TABLE pay ADD COLUMN ABCYK7 REAL");
    db::Connection c(QDir(dataDir).filePath("writeset.db"));
    for (const auto& [ord, caption, column] : {std::tuple{7, "基本工资", "ABCYF6"}, {8, "扣款", "ABCYK7"}})
      c.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, wkind, wobject, width, ifw, readonly) "
             "VALUES ('工资录入', '主表字段', ?, ?, ?, ?, '手填', 'dbedit', 70, 'true', 'false')",
             {ord, QString::fromUtf8(caption), QString::fromLatin1(column), QString::fromLatin1(column)});
  }
  qint64 addPay(const QString& year, const QString& month, const QString& name, double pay, double cut) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "pay");
    books->exec("INSERT INTO pay (id, nf, yf, Employeename, ABCYF6, ABCYK7, yfmoney, ykmoney, sfmoney) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {id, year, month, name, pay, cut, pay, cut, pay - cut});
    t.commit();
    return id;
  }
  std::unique_ptr<TFbaseinfo> sheet(const QString& year, const QString& month) {
    auto w = std::make_unique<TFbaseinfo>();
    w->WriteName = "工资录入";
    w->PayYear = year;
    w->PayMonth = month;
    w->show();
    QApplication::processEvents();
    return w;
  }
  // The listed rows' employee names.
  static QStringList names(TFbaseinfo& w) {
    QStringList out;
    int column = -1;
    for (int c = 0; c < w.StringGrid1->colCount(); ++c)
      if (w.StringGrid1->cell(c, 0) == "姓名") column = c;
    for (int r = 1; r < w.StringGrid1->rowCount() && !w.StringGrid1->cell(0, r).isEmpty(); ++r) out << w.StringGrid1->cell(column, r);
    return out;
  }
};

TEST_F(PaySheetTest, ThePayPageListsOneMonthAndAnEmptyMonthPrintsNothing) {
  addPay("2009", "1", "张三", 3000, 200);
  addPay("2009", "2", "李四", 2500, 0);
  auto w = sheet("2009", "1");
  EXPECT_EQ(w->windowTitle(), "录入【2009年1月份的工资】");
  EXPECT_TRUE(w->PayPage->isVisible());
  EXPECT_FALSE(w->ListPage->isVisible());
  QStringList captions;
  for (QToolButton* b : {w->SpeedButton9, w->SpeedButton10, w->SpeedButton11, w->SpeedButton12, w->SpeedButton14, w->SpeedButton15,
                         w->SpeedButton13})
    captions << b->text();
  EXPECT_EQ(captions, QStringList({"添加(&I)", "修改(&E)", "删除(&D)", "设置(&S)", "打印工资表(&B)", "打印工资条(&T)", "退出(&C)"}));
  QStringList headings;
  for (int c = 1; c < w->StringGrid1->colCount(); ++c) headings << w->StringGrid1->cell(c, 0);
  EXPECT_EQ(headings, QStringList({"行号", "年份", "月份", "姓名", "应发工资", "应扣工资", "实发工资", "基本工资", "扣款"}));
  EXPECT_EQ(names(*w), QStringList{"张三"});
  picture(w.get(), "pay-sheet.png");

  // 添加 opens the record of this month; the totals are summed by the save, never typed.
  script.then([](QWidget* m) {
    auto* e = qobject_cast<TFwbaseinfo*>(m);
    ASSERT_NE(e, nullptr) << m->windowTitle().toStdString();
    EXPECT_EQ(e->WriteName, "工资录入");
    EXPECT_EQ(e->PayYear, "2009");
    EXPECT_EQ(e->PayMonth, "1");
    const auto& built = e->builtControls();
    QStringList readOnly, typed;
    for (int i = 0; i + 1 < built.size(); ++i)
      if (auto* l = qobject_cast<QLabel*>(built[i]))
        if (auto* edit = qobject_cast<QLineEdit*>(built[i + 1])) (edit->isReadOnly() ? readOnly : typed) << l->text();
    EXPECT_EQ(readOnly, QStringList({"年份", "月份", "应发工资", "应扣工资", "实发工资"}));
    EXPECT_EQ(typed, QStringList({"姓名", "基本工资", "扣款"}));
    // A clerk typing into a total changes nothing: the save sums it from the pay items.
    for (int i = 0; i + 1 < built.size(); ++i)
      if (auto* l = qobject_cast<QLabel*>(built[i]); l && (l->text() == "应发工资" || l->text() == "应扣工资"))
        if (auto* edit = qobject_cast<QLineEdit*>(built[i + 1])) {
          const QString before = edit->text();
          edit->setFocus();
          QTest::keyClicks(edit, "500");
          EXPECT_EQ(edit->text(), before) << l->text().toStdString();
        }
    picture(e, "pay-record.png");
    e->reject();
  });
  w->SpeedButton9->click();
  EXPECT_TRUE(script.done());

  auto empty = sheet("2009", "3");
  EXPECT_TRUE(names(*empty).isEmpty());
  empty->SpeedButton14->click();
  empty->SpeedButton15->click();
  EXPECT_EQ(script.strays(), 0);
  EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(PaySheetTest, TheSalarySheetSumsEveryRecordOfTheMonthFromTheServer) {
  addPay("2009", "1", "张三", 3000.5, 200);
  addPay("2009", "1", "李四", 2000, 150.25);
  addPay("2009", "2", "王五", 9999, 0);
  // 实发工资 is not shown; it is summed all the same.
  {
    db::Connection c(QDir(dataDir).filePath("writeset.db"));
    c.exec("UPDATE writeset SET ifw = 'false' WHERE wname = '工资录入' AND efname = 'sfmoney'");
  }
  auto w = sheet("2009", "1");
  const Printed p = press(w->SpeedButton14);
  ASSERT_TRUE(p.shown);
  EXPECT_EQ(p.layoutName, "工资表打印");
  // The sheet's month stands under the title.
  EXPECT_EQ(db::valueText(layouts().scalar("SELECT cfname FROM printset WHERE pname = '工资表打印' AND setname = '小标题'")), "2009年1月");
  EXPECT_EQ(p.bottom, QStringList({"应发合计//5000.5/1/true/50", "应扣合计//350.25/2/true/50", "实发合计//4650.25/3/true/50"}));
  ASSERT_EQ(p.data.rows.size(), 2u);
  EXPECT_EQ(p.table.size(), 8);  // 行号 and the seven shown columns
  EXPECT_FALSE(p.table.join('|').contains("实发工资"));
  const QString text = pdfText();
  if (!text.isEmpty()) {
    for (const char* t : {"工资表", "2009年1月", "应发合计", "5000.5", "实发合计", "4650.25", "张三", "3000.5"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
  }
  keepPdf("salary-sheet");

  // A sum of one record: 3000.5 is written so, not 3,000.50; a layout without the rows gets them.
  layouts().exec("DELETE FROM printset WHERE pname = '工资表打印' AND setname = '下部'");
  books->exec("DELETE FROM pay WHERE Employeename = '李四'");
  w->FormShow();
  const Printed one = press(w->SpeedButton14, false);
  EXPECT_EQ(one.bottom, QStringList({"应发合计//3000.5/1/true/50", "应扣合计//200/1/true/50", "实发合计//2800.5/1/true/50"}));
}

TEST_F(PaySheetTest, PayStubsPutATitleRecordWithTheSignatureBeforeEveryStubButTheFirst) {
  addPay("2009", "1", "张三", 3000, 200);
  addPay("2009", "1", "李四", 2000, 100);
  auto w = sheet("2009", "1");
  const Printed p = press(w->SpeedButton15);
  ASSERT_TRUE(p.shown);
  EXPECT_EQ(p.layoutName, "工资条打印");
  EXPECT_EQ(db::valueText(layouts().scalar("SELECT cfname FROM printset WHERE pname = '工资条打印' AND setname = '小标题'")), "2009年1月");
  ASSERT_EQ(p.data.columns.size(), 10);
  EXPECT_EQ(p.data.columns.last(), "AB177");
  ASSERT_EQ(p.data.rows.size(), 3u);
  EXPECT_EQ(p.data.rows[0].mid(0, 4), QStringList({"1", "2009", "1", "张三"}));
  EXPECT_EQ(p.data.rows[0].last(), "");
  EXPECT_EQ(p.data.rows[1], QStringList({"行号", "年份", "月份", "姓名", "应发工资", "应扣工资", "实发工资", "基本工资", "扣款", "签字"}));
  EXPECT_EQ(p.data.rows[2].mid(0, 4), QStringList({"2", "2009", "1", "李四"}));
  EXPECT_EQ(p.table.last(), "签字/AB177//10/true/20");
  const QString text = pdfText();
  if (!text.isEmpty()) {
    EXPECT_EQ(text.count("签字"), 2) << text.toStdString();
    EXPECT_EQ(text.count("基本工资"), 2);
  }
  keepPdf("pay-stubs");
}

TEST_F(PaySheetTest, DeletingGoesThroughTheWriterAndKeepsTheRowPosition) {
  QList<qint64> ids;
  for (int i = 1; i <= 20; ++i) ids << addPay("2009", "1", QString("职员%1").arg(i, 2, 10, QChar('0')), 1000 + i, 0);
  auto w = sheet("2009", "1");
  ASSERT_EQ(names(*w).size(), 20);
  // The last of twenty: the new last record, row 19, is current.
  w->StringGrid1->setCurrent(2, 20);
  messages->answer({true});
  w->SpeedButton11->click();
  EXPECT_EQ(messages->texts().last(), "数据删除后，将不可恢复，是否真的删除？");
  EXPECT_EQ(names(*w).size(), 19);
  EXPECT_EQ(w->StringGrid1->row(), 19);
  EXPECT_TRUE(serverRow("select id from pay where id=?", {ids.last()}).isEmpty());
  // Answered No: nothing goes.
  messages->answer({false});
  w->SpeedButton11->click();
  EXPECT_EQ(names(*w).size(), 19);
  // A row in the middle: the next record takes its place.
  w->StringGrid1->setCurrent(2, 5);
  messages->answer({true});
  w->SpeedButton11->click();
  EXPECT_EQ(w->StringGrid1->row(), 5);
  EXPECT_EQ(names(*w).value(4), "职员06");

  // Without 工资管理权限 the server refuses the delete.
  addUser("darevar", 50, "050", "出纳");
  transport::ClientConnection other;
  other.connectTo("127.0.0.1", server->port());
  QCborMap login;
  login.insert(QStringLiteral("name"), QStringLiteral("出纳"));
  login.insert(QStringLiteral("password"), QString());
  other.request("login", login);
  EXPECT_EQ(other.call("writeBaseinfo", {"工资录入", "删除", QString::number(ids.first()), "", ""}).value_or(""), kNoRight);
  EXPECT_FALSE(serverRow("select id from pay where id=?", {ids.first()}).isEmpty());
}

class PayCommandTest : public PaySheetTest {
 protected:
  void SetUp() override {
    PaySheetTest::SetUp();
    masterdata::registerMasterDataCommands();
    main->session().WorkDate = "2009-01-15";
    main->UpdateCommands();
    addPay("2008", "12", "张三", 3000, 200);
    addPay("2008", "12", "李四", 2000, 100);
  }
  // The year and month asked: the proposal read, then confirmed as it stands.
  void answerMonth(QStringList& proposed) {
    script.then([&proposed](QWidget* d) {
      auto* dialog = qobject_cast<TFdialog*>(d);
      ASSERT_NE(dialog, nullptr);
      ASSERT_EQ(dialog->DialogKind, "工资录入");
      proposed = {qobject_cast<QLineEdit*>(dialog->control("edit1"))->text(),
                  qobject_cast<QLineEdit*>(dialog->control("edit2"))->text()};
      clickOk(d);
    });
  }
  struct Opened {
    bool shown = false;
    QString caption;
    QStringList names;
  };
  void readSheet(Opened& out) {
    script.then([&out](QWidget* m) {
      auto* w = qobject_cast<TFbaseinfo*>(m);
      ASSERT_NE(w, nullptr) << m->windowTitle().toStdString();
      out.shown = true;
      out.caption = w->windowTitle();
      out.names = names(*w);
      w->reject();
    });
  }
  int monthCount(const QString& year, const QString& month) {
    return serverRow("select count(*) from pay where nf=? and yf=?", {year, month}).value(0).toInt();
  }
};

TEST_F(PayCommandTest, TheCommandAsksTheMonthOffersTheCopyAndOpensTheSheet) {
  ASSERT_TRUE(main->commandAvailable("N141"));
  QStringList proposed;
  Opened opened;
  // No: the sheet of January opens without copying.
  answerMonth(proposed);
  messages->answer({false});
  readSheet(opened);
  main->menuItem("N141")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(proposed, QStringList({"2009", "1"}));
  EXPECT_EQ(messages->texts(), QStringList{"是否复制上个月的工资？"});
  EXPECT_TRUE(opened.shown);
  EXPECT_EQ(opened.caption, "录入【2009年1月份的工资】");
  EXPECT_TRUE(opened.names.isEmpty());
  EXPECT_EQ(monthCount("2009", "1"), 0);

  // Yes: December of the year before is copied into January.
  opened = {};
  answerMonth(proposed);
  messages->answer({true});
  readSheet(opened);
  main->menuItem("N141")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(opened.names, QStringList({"张三", "李四"}));
  EXPECT_EQ(monthCount("2009", "1"), 2);
  EXPECT_EQ(monthCount("2008", "12"), 2);

  // The copy fails: said, and nothing opens.
  accountSetExec("CREATE TRIGGER pay_refused BEFORE INSERT ON pay BEGIN SELECT RAISE(ABORT, 'refused'); END");
  messages->clear();
  answerMonth(proposed);
  messages->answer({true});
  main->menuItem("N141")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList({"是否复制上个月的工资？", "操作失败。"}));
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(monthCount("2009", "1"), 2);
}
