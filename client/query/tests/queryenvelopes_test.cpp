// 打印信封 of 往来客商查询 and 回访客户查询 on the envelope printer of the master-data lists: the
// shipped definition's 邮编 (customer.yb), 通信地址 and 联系电话 with a 联系人 column the shop adds, one
// envelope shown and printed to PDF, the missing columns, and a continuous run over ten rows.
#include "querysmoke.h"

#include "../../printing/tests/printfixture.h"
#include "client/printing/envelopes.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "common/settings.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kLayout = QStringLiteral("零售客户信封打印");

class QueryEnvelopes : public querysmoke::QueryDemoSet {
 protected:
  QString pdf;

  void SetUp() override {
    printing::setStore(nullptr);  // the layouts of this test's root, not of an earlier one
    QueryDemoSet::SetUp();
    pdf = QDir(root.path()).filePath("envelope.pdf");
    db::Connection local(QDir(dataDir).filePath("systemset.db"));
    db::Transaction t(local);
    common::WriteSetting(local, "打印设置", "打印到PDF文件", pdf);
    t.commit();
    accountSetExec("DELETE FROM customer WHERE class LIKE '/零售客户%'");
  }
  void TearDown() override {
    printing::PrintEnvelopeDirectly = nullptr;
    QueryDemoSet::TearDown();
    printing::setStore(nullptr);
  }

  // The partner list shows (or hides) its shipped postcode column and the contact person the shop
  // keeps in Business.
  void showAddressColumns(bool postcode = true, bool contact = true) {
    db::Connection local(TFquery::readsetPath());
    ASSERT_EQ(db::valueText(local.scalar("SELECT efname FROM readset WHERE rname='往来客商自定义查询' AND setname='查询结果' AND cfname='邮编'")),
              "customer.yb");
    local.exec("UPDATE readset SET ifr=? WHERE rname='往来客商自定义查询' AND setname='查询结果' AND cfname='邮编'",
               {postcode ? "true" : "false"});
    local.exec("DELETE FROM readset WHERE rname='往来客商自定义查询' AND setname='查询结果' AND cfname='联系人'");
    if (contact)
      local.exec("INSERT INTO readset (rname, setname, ord, efname, cfname, width, ifr, idstring) "
                 "VALUES ('往来客商自定义查询', '查询结果', 13, 'customer.Business', '联系人', 60, 'true', 'Business')");
  }
  QString addCustomer(const QString& name, const QString& postcode, const QString& address, const QString& contact = {},
                      const QString& phone = {}) {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    const qint64 id = common::NextId(books, "customer");
    books.exec("INSERT INTO customer (id, number, name, class, yb, txaddress, Business, lxphone) VALUES (?, ?, ?, '/零售客户', ?, ?, ?, ?)",
               {id, QString("R%1").arg(id, 5, 10, QChar('0')), name, postcode, address, contact, phone});
    t.commit();
    return QString::number(id);
  }
  void continuous(bool on) {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    common::WriteSetting(books, "单据打印配置", "打印信封时使用连续打印", on ? "true" : "false");
    t.commit();
  }
  std::unique_ptr<TFquery> partners() {
    messages->clear();
    auto q = open("往来客商查询");
    q->Memo1->setPlainText("类别 [包含] '/零售客户'");
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    return q;
  }
  static QString item(const QString& cfname) {
    return db::valueText(printing::sessionStore().layouts().scalar(
        "SELECT content FROM printset WHERE pname=? AND setname='上部' AND cfname=?", {kLayout, cfname}));
  }
  static QStringList addressee() {
    QStringList out;
    for (const char* i : {"第1位邮编", "第2位邮编", "第3位邮编", "第4位邮编", "第5位邮编", "第6位邮编", "通信地址", "收信人", "收信人电话"})
      out << item(QString::fromUtf8(i));
    return out;
  }
  static bool select(TFquery& q, int row) {
    if (row >= q.StringGrid1->rowCount()) return false;
    q.StringGrid1->setCurrent(q.StringGrid1->fixedCols(), row);
    return true;
  }
  // Presses 打印信封 in single mode: the print window shows the layout, printed to the PDF when asked.
  QString pressShown(TFquery& q, bool print) {
    auto shown = std::make_shared<QString>();
    QFile::remove(pdf);
    script.then([shown, print](QWidget* w) {
      auto* p = qobject_cast<TFprintset*>(w);
      ASSERT_NE(p, nullptr) << w->metaObject()->className();
      *shown = p->LayoutName;
      EXPECT_TRUE(p->DataTable.isEmpty());
      if (print) p->SpeedButton11Click();
      p->close();
    });
    q.RunAction("PrintEnvelopesClick", nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.strays(), 0);
    EXPECT_EQ(messages->texts(), print ? QStringList{"已打印到文件：" + pdf} : QStringList());
    messages->clear();
    return *shown;
  }
  void keepPdf(const QString& name) {
    const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
    if (dir.isEmpty() || !QFile::exists(pdf)) return;
    QFile::remove(QDir(dir).filePath(name + ".pdf"));
    QFile::copy(pdf, QDir(dir).filePath(name + ".pdf"));
    if (!QStandardPaths::findExecutable("pdftoppm").isEmpty())
      QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, QDir(dir).filePath(name)});
  }
};

// One envelope per press: the postcode boxes for six characters only, the addressee with or without
// a contact, the shop as sender; printed to PDF.
TEST_F(QueryEnvelopes, TheCurrentRowsEnvelopeIsShownAndPrinted) {
  showAddressColumns();
  struct Case {
    const char* postcode;
    const char* contact;
    QStringList expected;
  } cases[] = {
      {"100081", "张先生", {"1", "0", "0", "0", "8", "1", "北京市海淀区学院路一号", "王小明 张先生 〈收〉", "电话：010-62345678"}},
      {"10008", "", {"", "", "", "", "", "", "北京市海淀区学院路一号", "王小明  〈收〉", "电话：010-62345678"}},
      {"1000812", "", {"", "", "", "", "", "", "北京市海淀区学院路一号", "王小明  〈收〉", "电话：010-62345678"}},
  };
  const QString id = addCustomer("王小明", "", "北京市海淀区学院路一号", "", "010-62345678");
  {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    for (const auto& [name, value] : {std::pair{"单位地址", "上海市南京路100号"}, {"单位全名", "明亮眼镜店"}, {"单位电话", "021-1234567"}, {"邮编", "200001"}})
      common::WriteSetting(books, "本单位信息", name, value);
    t.commit();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.postcode);
    accountSetExec("UPDATE customer SET yb=?, Business=? WHERE id=?", {c.postcode, c.contact, id});
    auto q = partners();
    ASSERT_TRUE(select(*q, 1));
    ASSERT_EQ(q->StringGrid1->cell(0, 1), id);
    EXPECT_EQ(pressShown(*q, c.postcode == QString("100081")), kLayout);
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(addressee(), c.expected);
    EXPECT_EQ(item("本单位名称"), "明亮眼镜店");
    EXPECT_EQ(item("本单位邮编"), "200001");
    EXPECT_FALSE(q->ContinuousEnvelopes);
    if (c.postcode == QString("100081")) {
      EXPECT_TRUE(QFile::exists(pdf));
      keepPdf("envelope-query");
    }
  }
  // Without the contact column: the full name, two blanks and the bracket.
  showAddressColumns(true, false);
  auto q = partners();
  ASSERT_TRUE(select(*q, 1));
  pressShown(*q, false);
  EXPECT_EQ(item("收信人"), "王小明  〈收〉");

  // No address: said, nothing shown.
  accountSetExec("UPDATE customer SET txaddress='' WHERE id=?", {id});
  q = partners();
  ASSERT_TRUE(select(*q, 1));
  q->RunAction("PrintEnvelopesClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList{"请先录入收信人的地址。"});
  EXPECT_EQ(script.strays(), 0);
}

// The shipped partner list's 联系电话 is the customer's 电话, or his 手机 when he has no 电话, so the
// envelope of a customer with a mobile only carries it.
TEST_F(QueryEnvelopes, TheTelephoneIsThePhoneOrElseTheMobile) {
  showAddressColumns();
  struct Case {
    const char* phone;
    const char* mobile;
    const char* printed;
  } cases[] = {
      {"010-62345678", "13900001111", "电话：010-62345678"},
      {"", "13900001111", "电话：13900001111"},
      {"", "", "电话："},
  };
  const QString id = addCustomer("王小明", "100081", "北京市海淀区学院路一号");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    accountSetExec("UPDATE customer SET lxphone=?, bp=? WHERE id=?", {c.phone, c.mobile, id});
    auto q = partners();
    ASSERT_TRUE(select(*q, 1));
    pressShown(*q, false);
    EXPECT_EQ(item("收信人电话"), c.printed);
  }
}

// Each missing column is named before anything is printed, in continuous mode too; with the postcode
// hidden the envelope stops at it.
TEST_F(QueryEnvelopes, MissingColumnsAreNamedBeforeAnyPrint) {
  addCustomer("王小明", "100081", "北京市海淀区学院路一号");
  continuous(true);
  RecordingOutput output;
  struct Case {
    bool postcode;
    const char* hide;  // a shipped column taken out of the result
    const char* message;
  } cases[] = {
      {false, "", "请点击设置按钮，然后选中邮编项目。"},
      {true, "通信地址", "请点击设置按钮，然后选中通信地址项目。"},
      {true, "全名", "请点击设置按钮，然后选中全名项目。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    showAddressColumns(c.postcode, true);
    {
      db::Connection local(TFquery::readsetPath());
      local.exec("UPDATE readset SET ifr='true' WHERE rname='往来客商自定义查询' AND setname='查询结果' AND cfname<>'邮编'");
      local.exec("UPDATE readset SET ifr='false' WHERE rname='往来客商自定义查询' AND setname='查询结果' AND cfname=?", {c.hide});
    }
    auto q = partners();
    ASSERT_TRUE(select(*q, 1));
    q->RunAction("PrintEnvelopesClick", nullptr);
    EXPECT_EQ(messages->texts(), QStringList{c.message});
    messages->clear();
    EXPECT_TRUE(output.jobs.empty());
    EXPECT_EQ(script.strays(), 0);
  }
}

// Continuous: every listed row in turn without a window, the current row moving along; the row
// without an address is passed over silently and the layout ends on the last row. 回访客户查询 prints
// on the same layout.
TEST_F(QueryEnvelopes, AContinuousRunPrintsEveryRowWithAnAddress) {
  showAddressColumns();
  for (int i = 1; i <= 10; ++i)
    addCustomer(QString("客户%1").arg(i, 2, 10, QChar('0')), "200000", i == 4 ? QString() : QString("地址%1").arg(i), "李", "1380000");
  continuous(true);
  RecordingOutput output;
  QStringList printed;
  QList<int> rows;
  auto q = partners();
  ASSERT_EQ(filledRows(*q).size(), 10);
  printing::PrintEnvelopeDirectly = [&](QWidget* parent, const QString& name) {
    EXPECT_EQ(name, kLayout);
    printed << item("通信地址");
    rows << q->StringGrid1->row();
    TFprintset w(parent);
    w.LayoutName = name;
    w.PrintDirectly();
  };
  ASSERT_TRUE(select(*q, 1));
  q->RunAction("PrintEnvelopesClick", nullptr);
  printing::PrintEnvelopeDirectly = nullptr;
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(printed, QStringList({"地址1", "地址2", "地址3", "地址5", "地址6", "地址7", "地址8", "地址9", "地址10"}));
  EXPECT_EQ(rows, QList<int>({1, 2, 3, 5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(output.jobs.size(), 9u);
  for (const auto& job : output.jobs) EXPECT_FALSE(job.preview);
  EXPECT_EQ(addressee(), QStringList({"2", "0", "0", "0", "0", "0", "地址10", "客户10 李 〈收〉", "电话：1380000"}));
  EXPECT_TRUE(q->ContinuousEnvelopes);

  // 回访客户查询 offers the same button on the same layout: its grid as a revisit run fills it.
  auto revisits = open("回访客户查询");
  widgets::StringGrid* g = revisits->StringGrid1;
  g->setColCount(6);
  g->setFixedCols(2);
  g->setRowCount(2);
  const QStringList captions{"", "行号", "全名", "邮编", "通信地址", "联系电话"};
  const QStringList cells{"1", "1", "赵回访", "300000", "天津市和平区二号", "022-1234"};
  for (int c = 0; c < 6; ++c) {
    g->setCell(c, 0, captions.at(c));
    g->setCell(c, 1, cells.at(c));
  }
  g->setCurrent(2, 1);
  continuous(false);
  EXPECT_EQ(pressShown(*revisits, false), kLayout);
  EXPECT_EQ(addressee(), QStringList({"3", "0", "0", "0", "0", "0", "天津市和平区二号", "赵回访  〈收〉", "电话：022-1234"}));
  EXPECT_FALSE(revisits->ContinuousEnvelopes);
}

}  // namespace
