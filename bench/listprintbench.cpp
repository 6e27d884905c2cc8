// listprintbench [--root DIR] [--runs R]: 打印(&P) of the retail-customer list on the large demo shop
// (50,000 customers found by one search) printed to PDF by the real list and print windows, logged in
// over the transport to the server program in a process of its own. Timed from the 打印 click to the
// PDF written, split into the print table (the layout's rows and the print data table) and the report
// (the print window's build, pagination and PDF). Prints figures; never fails on a time.
#include "benchsupport.h"

#include "client/masterdata/tfbaseinfo.h"
#include "client/printing/gridprint.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/dialogs/tfdialog.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/settings.h"
#include "platform/db/database.h"
#include "platform/ui/fonts.h"
#include "platform/ui/messages.h"
#include "server/tests/serverprocess.h"

#include <QApplication>
#include <QCborMap>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

QTextStream out(stdout);

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// The columns a printed customer list shows, narrow enough for A4 across.
void printedColumns(const QString& writeset) {
  db::Connection c(writeset);
  c.exec("UPDATE writeset SET ifw = 'false' WHERE wname = '零售客户录入' AND setname = '主表字段' AND efname NOT IN "
         "('id', 'number', 'name', 'hykh', 'lxphone', 'bp', 'txaddress')");
}

// Runs when the next modal window is up.
void whenModal(std::function<void(QWidget*)> step) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    step(w);
  });
  timer->start(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QCommandLineParser parser;
  const QCommandLineOption rootOption("root", "an existing root of the large demo shop, copied before the run", "DIR");
  const QCommandLineOption runsOption("runs", "prints; the median is printed (default 3)", "R", "3");
  parser.addOptions({rootOption, runsOption});
  parser.addHelpOption();
  parser.process(app);
  const int runs = qMax(1, parser.value(runsOption).toInt());
  ui::installFonts(common::fontSubstitutions(), common::defaultFontFamily());

  QTemporaryDir temp(QDir::temp().filePath("listprintbench-XXXXXX"));
  const QString root = temp.filePath("root");
  try {
    if (parser.isSet(rootOption)) bench::copyTree(parser.value(rootOption), root);
    else bench::makeSalesRoot(root, QStringLiteral("large"), QStringLiteral("2024-01-01"));
  } catch (const std::exception& e) {
    out << "cannot make the root: " << e.what() << Qt::endl;
    return 1;
  }
  const QString dataDir = QDir(root).filePath("data");
  const QString pdf = temp.filePath("list.pdf");
  {
    db::Connection local(QDir(dataDir).filePath("systemset.db"));
    db::Transaction t(local);
    common::WriteSetting(local, "打印设置", "打印到PDF文件", pdf);
    t.commit();
  }
  printedColumns(QDir(dataDir).filePath("writeset.db"));

  servertest::ServerProcess server(root);
  if (!server.start()) {
    out << "server start failed: " << server.output() << Qt::endl;
    return 1;
  }
  ui::ScriptedMessages messages;
  Tdata module;
  module.connectTo(QStringLiteral("127.0.0.1"), server.port());
  QCborMap login;
  login.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
  login.insert(QStringLiteral("password"), QString());
  module.SocketConnection1.request(QStringLiteral("login"), login);
  client::Session session(root);
  session.UserName = QStringLiteral("超级用户");
  session.WorkDate = QStringLiteral("2024-06-30");
  session.setparam();

  TFbaseinfo::ScreenSize = QSize(1366, 768);
  TFbaseinfo list;
  list.WriteName = QStringLiteral("零售客户录入");
  list.show();
  QApplication::processEvents();
  // One search without conditions finds every retail customer.
  QElapsedTimer t;
  whenModal([](QWidget* d) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("确定(&O)")) return b->click();
  });
  t.start();
  list.SpeedButton8Click();
  const double searchMs = msSince(t);
  int rows = 0;
  while (rows + 1 < list.StringGrid1->rowCount() && !list.StringGrid1->cell(1, rows + 1).isEmpty()) ++rows;
  out << "listprintbench: " << QThread::idealThreadCount() << " cores; " << rows << " retail customers listed by one search in "
      << QString::number(searchMs, 'f', 1) << " ms" << Qt::endl;

  // The layout's first print adds its columns without a width: give them one that fits the paper.
  {
    printing::PrintStore& store = printing::sessionStore();
    printing::GridPrint how;
    how.layoutName = QStringLiteral("零售客户打印");
    how.deleteVanished = true;
    how.footerUser = session.UserName;
    printing::DataTableGuard guard;
    printing::prepareGridPrint(store.layouts(), store.tables(), printing::printedColumns(*list.StringGrid1, 1), how);
    store.layouts().exec("UPDATE printset SET width = 36 WHERE pname = '零售客户打印' AND setname = '表格' AND cfname <> '行号'");
  }

  std::vector<double> table, total;
  qint64 bytes = 0;
  for (int i = 0; i < runs; ++i) {
    // The print table alone: what 打印 does before the print window opens.
    {
      printing::PrintStore& store = printing::sessionStore();
      printing::GridPrint how;
      how.layoutName = QStringLiteral("零售客户打印");
      how.deleteVanished = true;
      how.footerUser = session.UserName;
      printing::DataTableGuard guard;
      t.restart();
      printing::prepareGridPrint(store.layouts(), store.tables(), printing::printedColumns(*list.StringGrid1, 1), how);
      table.push_back(msSince(t));
    }
    // The whole press: the print window prints as soon as it is up.
    QFile::remove(pdf);
    double printed = -1;
    whenModal([&](QWidget* w) {
      auto* p = qobject_cast<TFprintset*>(w);
      if (p) p->SpeedButton11Click();
      printed = msSince(t);
      w->close();
    });
    t.restart();
    list.SpeedButton5->click();
    total.push_back(printed);
    bytes = QFileInfo(pdf).size();
    // The print to a file says where it went; anything else is worth seeing.
    const QStringList said = messages.texts().filter(QRegularExpression(QStringLiteral("^(?!已打印到文件)")));
    if (!said.isEmpty()) out << "said: " << said.join(QStringLiteral(" | ")) << Qt::endl;
    messages.clear();
  }
  const double all = bench::median(total);
  const double tableMs = bench::median(table);
  out << QStringLiteral("打印 to PDF (%1 rows, %2 KB, median of %3): %4 ms in all; the print table %5 ms, the report %6 ms")
             .arg(rows)
             .arg(bytes / 1024)
             .arg(runs)
             .arg(all, 0, 'f', 1)
             .arg(tableMs, 0, 'f', 1)
             .arg(all - tableMs, 0, 'f', 1)
      << Qt::endl;
  return bytes > 0 ? 0 : 1;
}
