// exportwindowbench [--cache DIR] [--size large] [--lines 1000000] [--lines-per-document 5] [--runs 1]: the
// head-office export through the real window 导出总部的数据 (offscreen), everything ticked and all
// documents, from the 导出数据 click to the package on this client: the server's export, the download of
// outtemp over loopback and the packing. Prints figures; never fails on a time.
#include "benchsupport.h"

#include "client/exchange/tfdcalldata.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "data/rootgen.h"
#include "platform/ui/messages.h"
#include "server/admin/methods.h"
#include "server/host/fileops.h"
#include "server/testing/inprocessserver.h"

#include <QApplication>
#include <QCborMap>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream out(stdout);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bench::FilledRootArgs args = bench::parseFilledRootArgs(app, 1000000, 1, QStringLiteral("exports"));
  QTemporaryDir temp(QDir::temp().filePath("exportwindowbench-XXXXXX"));
  const QString root = bench::filledRootOrReport(args, temp.path(), out);
  if (root.isEmpty()) return 1;
  const QString clientRoot = QDir(temp.path()).filePath("client");
  rootgen::ensureRoot(clientRoot);

  admin::registerMethods();
  host::registerFolderOps();
  servertest::InProcessServer server(root);
  if (!server.ready()) {
    out << "exportwindowbench: " << server.started.message << Qt::endl;
    return 1;
  }
  Tdata module;
  module.connectTo(QStringLiteral("127.0.0.1"), server.port());
  QCborMap login;
  login.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
  login.insert(QStringLiteral("password"), QString());
  module.SocketConnection1.request(QStringLiteral("login"), login);
  client::Session session(clientRoot);
  session.UserName = QStringLiteral("超级用户");
  session.WorkDate = QStringLiteral("2024-12-31");
  session.setparam();
  ui::ScriptedMessages messages;

  const QString package = QDir(temp.path()).filePath("package.bck");
  // The save dialog answered as the clerk would: the package's path, then 保存.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      d->selectFile(package);
      static_cast<QDialog*>(d)->accept();
    }
  });
  answer.start(5);

  std::vector<double> ms;
  for (int r = 0; r < args.runs; ++r) {
    messages.clear();
    QFile::remove(package);
    TFdcalldata w;
    w.show();
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             w.CheckBox1, w.RadioButton1, w.CheckBox2, w.RadioButton3, w.CheckBox3, w.RadioButton5, w.CheckBox4,
             w.RadioButton7, w.CheckBox5, w.CheckBox6, w.RadioButton12, w.RadioButton10})
      b->setChecked(true);
    QElapsedTimer t;
    t.start();
    w.SpeedButton4->click();
    ms.push_back(t.nsecsElapsed() / 1e6);
    out << QStringLiteral("run %1: %2 ms; %3").arg(r + 1).arg(ms.back(), 0, 'f', 0).arg(messages.texts().join(QStringLiteral(" ")))
        << Qt::endl;
  }
  out << QStringLiteral("window export (dcalldata, download, packing), everything: %1 ms; package %2 bytes")
             .arg(bench::median(ms), 0, 'f', 1)
             .arg(QFileInfo(package).size())
      << Qt::endl;
  return 0;
}
