// The shipped print layouts of the query and detail windows, over the posted demo set: every query kind
// the commands open and every detail kind with a print button prints its demo result through its own
// layout to a PDF, on the paper the layout names, without the print window's width refusal; the PDF
// holds the title and the first row's first cell; the first print leaves the shipped widths alone.
#include "pdfprintset.h"

#include "client/dialogs/tfdialog.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/query/ledgerdetail.h"
#include "client/query/monthlycompare.h"
#include "client/query/tfqdetail.h"
#include "data/detailcheck.h"
#include "data/printsetcheck.h"

#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

// What one print of a window left behind.
struct PrintedPage {
  bool printed = false;
  QString layoutName{};
  std::vector<QStringList> rows{};
  QStringList messages{};
  QString text{};      // the PDF's text
  QString pageSize{};  // pdfinfo's "Page size" line
};

// How a detail kind is reached: a row action of a query kind.
struct DetailRoute {
  QString detail{}, source{}, handler{};
  bool byCategory = false;  // the reconciliation by goods category
};

QToolButton* barButton(QWidget& bar, const QString& caption) {
  for (auto* b : bar.findChildren<QToolButton*>())
    if (b->text() == caption) return b;
  return nullptr;
}

QString output(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintLayouts : public querysmoke::PdfPrintSet {
 protected:
  static QMap<QString, double> widths(const QString& layout) {
    QMap<QString, double> out;
    // By identity: a matrix's captions change with the powers, its fields stay.
    for (const db::Row& r : layouts().query("SELECT idstring, width FROM printset WHERE pname = ? AND setname = '表格'", {layout}))
      out.insert(r.text("idstring"), r.real("width"));
    return out;
  }
  static QString setting(const QString& layout, const QString& setname, const QString& column) {
    const auto r = layouts().queryOne("SELECT * FROM printset WHERE pname = ? AND setname = ?", {layout, setname});
    return r ? r->text(column) : QString();
  }

  // The print window as a clerk uses it to print at once: 打印, then closed.
  ModalScript::Step printStep(PrintedPage& out) {
    return [this, &out](QWidget* m) {
      auto* p = qobject_cast<TFprintset*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      out.layoutName = p->LayoutName;
      out.rows = printing::readTable(printing::store().tables(), p->DataTable).rows;
      messages->clear();
      p->SpeedButton11Click();
      out.messages = messages->texts();
      out.printed = true;
      p->close();
    };
  }
  void readPdf(PrintedPage& out) {
    if (!out.printed || !QFile::exists(pdf) || QStandardPaths::findExecutable("pdftotext").isEmpty()) return;
    out.text = output("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    for (const QString& line : output("pdfinfo", {pdf}).split('\n'))
      if (line.startsWith("Page size:")) out.pageSize = line;
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
      QFile::copy(pdf, QDir(dir).filePath(QString(out.layoutName).replace('/', '-') + ".pdf"));
  }

  // What the page must show: its layout's own name, no refusal, the paper, the title and the first
  // row's first data cell; the shipped widths unchanged.
  void expectPage(const PrintedPage& p, const QString& layout, const QMap<QString, double>& shipped) {
    SCOPED_TRACE(layout.toStdString());
    ASSERT_TRUE(p.printed);
    EXPECT_EQ(p.layoutName, layout);
    // Printed to the file, never refused as wider than the paper.
    EXPECT_EQ(p.messages.filter("已打印到文件").size(), 1) << p.messages.join('|').toStdString();
    EXPECT_EQ(p.messages.filter("宽度").size(), 0) << p.messages.join('|').toStdString();
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) EXPECT_EQ(widths(layout).value(it.key()), it.value()) << it.key().toStdString();
    if (p.text.isEmpty() && QStandardPaths::findExecutable("pdftotext").isEmpty()) return;
    // The text layer may space out wide characters.
    const QString text = QString(p.text).remove(' ');
    EXPECT_TRUE(text.contains(setting(layout, "大标题", "cfname").remove(' '))) << p.text.toStdString();
    ASSERT_FALSE(p.rows.empty());
    QString first;
    for (int c = 1; c < p.rows.front().size() && first.isEmpty(); ++c) first = p.rows.front().at(c);
    EXPECT_TRUE(text.contains(QString(first).remove(' '))) << first.toStdString() << "\n" << p.text.toStdString();
    // A4 is 595 x 842 points; across, the longer side runs along the line.
    EXPECT_EQ(setting(layout, "打印纸", "pagesize"), "A4");
    static const QRegularExpression size(QStringLiteral("([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = size.match(p.pageSize);
    ASSERT_TRUE(m.hasMatch()) << p.pageSize.toStdString();
    const std::pair<int, int> page{qRound(m.captured(1).toDouble()), qRound(m.captured(2).toDouble())};
    EXPECT_EQ(page, setting(layout, "打印纸", "way") == "横向" ? std::pair(842, 595) : std::pair(595, 842)) << p.pageSize.toStdString();
  }
};

TEST(PrintLayoutNames, TheCheckerNamesTheLayoutsAsTheWindowsDo) {
  QFile f(":/client/commands.tsv");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList kinds = layoutcheck::commandQueryKinds(QString::fromUtf8(f.readAll()));
  EXPECT_GT(kinds.size(), 80);
  for (const QString& kind : kinds) EXPECT_EQ(layoutcheck::queryPrintLayoutName(kind), TFquery::printLayoutName(kind)) << kind.toStdString();
  for (const QString& kind : layoutcheck::printedDetailKinds())
    EXPECT_EQ(layoutcheck::detailPrintLayoutName(kind), TFqdetail::printLayoutName(kind)) << kind.toStdString();
}

// Every query kind of the commands prints its demo result through its shipped layout.
TEST_F(PrintLayouts, EveryQueryKindPrintsItsDemoResultOnItsPaper) {
  QFile f(":/client/commands.tsv");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QStringList empty;
  int printed = 0;
  for (const QString& kind : layoutcheck::commandQueryKinds(QString::fromUtf8(f.readAll()))) {
    SCOPED_TRACE(kind.toStdString());
    const QString layout = TFquery::printLayoutName(kind);
    const QMap<QString, double> shipped = widths(layout);
    ASSERT_FALSE(shipped.isEmpty()) << "no shipped columns";
    auto q = open(kind);
    if (kind == "库存盘点") querytest::setEdit(*q, "分店仓库", store1Name);  // a stocktake counts one store
    messages->clear();
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    widgets::StringGrid* g = q->StringGrid1;
    const int numberColumn = TFquery::isMatrixKind(kind) ? 0 : g->fixedCols() - 1;
    // A matrix always labels its rows: it has a result when a cell right of the labels holds a value.
    bool values = !TFquery::isMatrixKind(kind);
    for (int r = 1; r < g->rowCount() - 1 && !values; ++r)
      for (int c = 1; c < g->colCount() - 1 && !values; ++c) values = !g->cell(c, r).isEmpty();
    if (g->rowCount() < 2 || g->cell(numberColumn, 1).isEmpty() || !values) {
      // The demo set has nothing of the kind: one row of texts stands in, so that its page is seen.
      empty << kind;
      if (g->rowCount() < 2) g->setRowCount(2);
      if (g->cell(numberColumn, 1).isEmpty()) g->setCell(numberColumn, 1, "1");
      for (int c = numberColumn + 1; c < g->colCount(); ++c) g->setCell(c, 1, QString("例%1").arg(c));
    }
    // A lens matrix prints the sphere rows with a value; a cell of the first such row is current.
    if (TFquery::isMatrixKind(kind)) g->setCurrent(1, 1);
    PrintedPage page;
    QFile::remove(pdf);
    script.then(printStep(page));
    QToolButton* print = barButton(*q->Panel2, "打印(&P)");
    ASSERT_NE(print, nullptr);
    print->click();
    EXPECT_TRUE(script.done());
    readPdf(page);
    expectPage(page, layout, shipped);
    ++printed;
    if (kind == "进销存变动表" || kind == "镜片库存查询") querysmoke::QueryDemoSet::picture(q.get(), QString(layout) + ".png");
  }
  std::cout << printed << " kinds printed; on a row of stand-in texts: " << empty.join(' ').toStdString() << std::endl;
  EXPECT_GT(printed, 80);
}

// The row actions that open each printed detail kind: the ledgers of their source kinds, and the
// drill-downs, comparisons, analysis and statements of the others.
QList<DetailRoute> detailRoutes(const QStringList& queryKinds) {
  QList<DetailRoute> out;
  for (const QString& detail : layoutcheck::printedDetailKinds()) {
    for (const QString& source : queryKinds) {
      if (query::ledgerGroup(source) == query::LedgerGroup::Partner) continue;
      if (query::ledgerDetailKind(source) == detail) out.append({detail, source, "ShowLedgerDetail", false});
      if (query::monthlyDetailKind(source) == detail && detail.contains("每月比较"))
        out.append({detail, source, source == "资产负债表(平衡表)查询" ? "EquityMonthlyClick" : "MonthlyCompareClick", false});
    }
  }
  out.append({"应收明细查询", "应收应付查询", "ShowLedgerDetail", false});
  out.append({"应付明细查询", "应收应付查询", "ShowLedgerDetail", false});
  out.append({"应收对帐查询", "应收应付查询", "ReconcileClick", false});
  out.append({"应付对帐查询", "应收应付查询", "ReconcileClick", false});
  out.append({"应收对帐按类查询", "应收应付查询", "ReconcileClick", true});
  out.append({"应付对帐按类查询", "应收应付查询", "ReconcileClick", true});
  out.append({"进货渠道查询", "进货查询", "PurchaseChannelClick", false});
  out.append({"商品分布查询", "库存查询", "GoodsDistributionClick", false});
  out.append({"商品销售单品分析查询", "商品销售查询", "ItemAnalysisClick", false});
  out.append({"职员回款详情", "职员回款统计", "PaymentDetailClick", false});
  out.append({"客户回款详情", "客户回款统计", "PaymentDetailClick", false});
  return out;
}

// Every detail kind with a print button prints the detail of a demo row through its shipped layout.
TEST_F(PrintLayouts, EveryPrintedDetailKindPrintsADemoDetailOnItsPaper) {
  // Two closed months and the open one, for the comparisons and the analysis.
  accountSetExec("DELETE FROM monthtable");
  accountSetExec("INSERT INTO monthtable (id, yf, qsdate, zzdate) VALUES (1, '2024年02月', '2024-02-01', '2024-02-29'), "
                 "(2, '2024年03月', '2024-03-01', '2024-03-31'), (3, '本月', '2024-04-01', NULL)");
  client::session()->WorkDate = "2024-04-30";
  QFile f(":/client/commands.tsv");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<DetailRoute> routes = detailRoutes(layoutcheck::commandQueryKinds(QString::fromUtf8(f.readAll())));
  QMap<QString, PrintedPage> pages;
  QMap<QString, QMap<QString, double>> shipped;
  QMap<QString, QString> opened;  // kind: what its detail showed when nothing printed
  for (const QString& detail : layoutcheck::printedDetailKinds()) {
    shipped.insert(detail, widths(TFqdetail::printLayoutName(detail)));
    EXPECT_FALSE(shipped.value(detail).isEmpty()) << detail.toStdString() << ": no shipped columns";
  }

  // What any window a row action opens gets: the dates of a statement, the detail printed when it
  // is the kind sought and has rows, anything else closed.
  QString sought;
  std::function<void(QWidget*)> onModal = [&](QWidget* m) {
    if (auto* d = qobject_cast<TFdialog*>(m)) {
      script.then(onModal);
      if (auto* e = qobject_cast<QLineEdit*>(d->control("edit1"))) e->setText("2024-01-01");
      if (auto* e = qobject_cast<QLineEdit*>(d->control("edit2"))) e->setText("2024-12-31");
      d->OkClick();
      return;
    }
    auto* w = qobject_cast<TFqdetail*>(m);
    if (!w) {
      m->close();
      return;
    }
    widgets::StringGrid* g = w->StringGrid1;
    const bool rows = g->fixedCols() > 0 && g->rowCount() > 1 && !g->cell(g->fixedCols() - 1, 1).isEmpty();
    if (w->DetailKind != sought || !rows || pages.value(sought).printed) {
      opened.insert(sought, w->DetailKind + (rows ? " with rows" : " without rows"));
      w->close();
      return;
    }
    QToolButton* print = w->findChild<QToolButton*>("PrintClick");
    EXPECT_NE(print, nullptr) << sought.toStdString();
    if (!print) {
      w->close();
      return;
    }
    script.then(printStep(pages[sought]));
    QFile::remove(pdf);
    QTimer::singleShot(0, w, [this, w, print, &pages, &sought] {
      print->click();
      readPdf(pages[sought]);
      if (sought == "库存明细查询") {
        w->resize(1366, 768);
        querysmoke::QueryDemoSet::picture(w, "库存明细查询.png");
      }
      w->close();
    });
  };

  for (const DetailRoute& r : routes) {
    if (pages.value(r.detail).printed) continue;
    SCOPED_TRACE(QString(r.detail + " from " + r.source).toStdString());
    auto q = open(r.source);
    run(*q);
    q->ReconcileByCategory = r.byCategory;
    sought = r.detail;
    const QList<int> listed = filledRows(*q);
    for (int row : listed.mid(0, 12)) {
      if (pages.value(r.detail).printed) break;
      q->StringGrid1->setCurrent(q->StringGrid1->fixedCols(), row);
      script.then(onModal);
      q->RunAction(r.handler, nullptr);
      // An action that opened nothing leaves its step: a window of no kind takes it.
      if (!script.done()) {
        QDialog sink(main.get());
        QTimer::singleShot(2000, &sink, &QDialog::reject);
        sink.exec();
      }
    }
  }
  // The store limits of one goods item open from the whole-stock limits (a window of its own here).
  {
    sought = "单仓库上下限设置";
    auto w = std::make_unique<TFqdetail>(main.get());
    w->DetailKind = sought;
    w->DetailWhere = "where storeid=store.id and goodsid=" + goods[0];
    w->GoodsId = goods[0];
    w->show();
    QToolButton* print = w->findChild<QToolButton*>("PrintClick");
    ASSERT_NE(print, nullptr);
    script.then(printStep(pages[sought]));
    QFile::remove(pdf);
    print->click();
    EXPECT_TRUE(script.done());
    readPdf(pages[sought]);
  }

  // A kind the demo set reaches with no rows (nothing of its source kind, no sign-ins) prints a row of
  // stand-in texts in a window of its own, so that its page is seen as well.
  QStringList standIns;
  for (const QString& detail : layoutcheck::printedDetailKinds()) {
    if (pages.value(detail).printed) continue;
    SCOPED_TRACE(detail.toStdString());
    standIns << detail + " (" + opened.value(detail, "not opened") + ")";
    auto w = std::make_unique<TFqdetail>(main.get());
    w->DetailKind = detail;
    w->DetailWhere = "where 1=0";
    w->show();
    messages->clear();
    widgets::StringGrid* g = w->StringGrid1;
    const int numberColumn = g->fixedCols() - 1;
    ASSERT_GE(numberColumn, 0);
    if (g->rowCount() < 2) g->setRowCount(2);
    g->setCell(numberColumn, 1, "1");
    for (int c = numberColumn + 1; c < g->colCount(); ++c) g->setCell(c, 1, QString("例%1").arg(c));
    QToolButton* print = w->findChild<QToolButton*>("PrintClick");
    ASSERT_NE(print, nullptr);
    script.then(printStep(pages[detail]));
    QFile::remove(pdf);
    print->click();
    EXPECT_TRUE(script.done());
    readPdf(pages[detail]);
  }
  for (const QString& detail : layoutcheck::printedDetailKinds())
    expectPage(pages.value(detail), TFqdetail::printLayoutName(detail), shipped.value(detail));
  std::cout << pages.size() << " detail kinds printed; on a row of stand-in texts: " << standIns.join(", ").toStdString() << std::endl;
  EXPECT_LT(standIns.size(), 25);
}

// The kinds the checker holds to a layout are the detail kinds whose window shows 打印(&P).
TEST_F(PrintLayouts, TheCheckersDetailKindsAreThoseWithAPrintButton) {
  QStringList withButton;
  db::Connection readset(TFquery::readsetPath(), db::OpenMode::ReadOnly);
  for (const db::Row& r : readset.query("SELECT DISTINCT rname FROM readset ORDER BY rname")) {
    TFqdetail w(main.get());
    w.DetailKind = r.text("rname");
    w.BuildDetailWindow();
    if (w.findChild<QToolButton*>("PrintClick")) withButton << w.DetailKind;
  }
  messages->clear();
  QStringList listed = layoutcheck::printedDetailKinds();
  listed.sort();
  EXPECT_EQ(withButton, listed);
}

}  // namespace
