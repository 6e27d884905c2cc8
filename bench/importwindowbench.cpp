// importwindowbench [--cache DIR] [--size large] [--lines 1000000] [--lines-per-document 5]: the branch
// import of the head-office package of everything through the real window 导入总部的数据 (offscreen),
// from the 导入数据 click to the success message: the restore on this client, the upload into the
// branch server's intemp over loopback and dralldata; beside it dralldata alone on the same package in a
// fresh branch set. Prints figures; never fails on a time.
#include "benchsupport.h"

#include "client/exchange/importwindows.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "common/exchange.h"
#include "data/rootgen.h"
#include "platform/archive/archive.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"
#include "server/admin/exchange.h"
#include "server/admin/exchangeimport.h"
#include "server/admin/methods.h"
#include "server/host/fileops.h"
#include "server/testing/inprocessserver.h"

#include <QApplication>
#include <QCborMap>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream out(stdout);

qint64 count(const QString& file, const char* table) {
  db::Connection c(file, db::OpenMode::ReadOnly);
  return c.scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toLongLong();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bench::FilledRootArgs args = bench::parseFilledRootArgs(app, 1000000);
  QTemporaryDir temp(QDir::temp().filePath("importwindowbench-XXXXXX"));
  const QString root = bench::filledRootOrReport(args, temp.path(), out);
  if (root.isEmpty()) return 1;

  // The head-office package of everything, exported from a copy (the export writes its last-id rows).
  const QString headFile = QDir(temp.path()).filePath("head.gdb");
  {
    db::Connection cached(QDir(root).filePath("data/darevar.gdb"), db::OpenMode::ReadOnly);
    cached.backupTo(headFile);
  }
  const QString tables = QDir(temp.path()).filePath("tables");
  QDir().mkpath(tables);
  {
    db::Connection head(headFile);
    if (!admin::dcalldata(head, tables, bench::kExportEverything).written) {
      out << "the export failed" << Qt::endl;
      return 1;
    }
  }
  QStringList files;
  for (const QString& name : QDir(tables).entryList(QDir::Files, QDir::Name))
    if (common::IsPackageTableFile(name)) files << QDir(tables).filePath(name);
  const QString package = QDir(temp.path()).filePath("总部导出的数据.bck");
  if (!archive::pack(files, package, 0)) {
    out << "the package was not written" << Qt::endl;
    return 1;
  }
  out << "importwindowbench: package " << QFileInfo(package).size() << " bytes of " << files.size() << " tables" << Qt::endl;

  // The branch: a fresh root with its own server; the client on a root of its own.
  const QString branchRoot = QDir(temp.path()).filePath("branch");
  const QString clientRoot = QDir(temp.path()).filePath("client");
  rootgen::ensureRoot(branchRoot);
  rootgen::ensureRoot(clientRoot);
  admin::registerMethods();
  host::registerFolderOps();
  double windowMs = 0;
  QStringList shown;
  {
    servertest::InProcessServer server(branchRoot);
    if (!server.ready()) {
      out << "importwindowbench: " << server.started.message << Qt::endl;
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
    session.DatabaseFile = session.setparam().section(QLatin1Char('|'), 0, 0);
    ui::ScriptedMessages messages;
    // The open dialog answered as the clerk would: the package, then 打开.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        d->selectFile(package);
        static_cast<QDialog*>(d)->accept();
      }
    });
    answer.start(5);
    TFdralldata w;
    w.show();
    QElapsedTimer t;
    t.start();
    w.SpeedButton4->click();
    windowMs = t.nsecsElapsed() / 1e6;
    shown = messages.texts();
  }
  const QString branchSet = QDir(branchRoot).filePath("data/darevar.gdb");
  out << QStringLiteral("window import (restore, upload, dralldata): %1 ms; %2; branch documents %3, lines %4")
             .arg(windowMs, 0, 'f', 1)
             .arg(shown.join(QLatin1Char(' ')))
             .arg(count(branchSet, "maincheck"))
             .arg(count(branchSet, "detailcheck"))
      << Qt::endl;

  // dralldata alone on the same tables, into a fresh branch set.
  const QString alone = QDir(temp.path()).filePath("alone.gdb");
  QFile::copy(QDir(root).filePath("data/darevar_backup.gdb"), alone);
  QFile(alone).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QString reply;
  QElapsedTimer t;
  {
    db::Connection branch(alone);
    t.start();
    reply = admin::dralldata(branch, tables, {});
  }
  out << QStringLiteral("dralldata alone: %1 ms; reply %2").arg(t.nsecsElapsed() / 1e6, 0, 'f', 1).arg(reply) << Qt::endl;
  return 0;
}
