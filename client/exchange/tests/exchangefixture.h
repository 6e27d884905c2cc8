// The exchange windows against real servers: the first site is ClientTest's server, a second site
// runs a server of its own on its own root; the client works on a root of its own at either site.
#pragma once

#include "client/tests/clientfixture.h"

#include "common/exchange.h"
#include "platform/archive/archive.h"
#include "server/host/fileops.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTest>

#include <map>

namespace exchangetest {

inline const QString kDate = "2024-03-05";
using Rows = std::map<QString, QString>;

// A site with a server of its own, started as ClientTest starts the first one.
class Site {
 public:
  testsupport::TempDir root;
  testsupport::TempDir clientRoot;
  host::ServerState state;
  host::StartupResult started;
  std::unique_ptr<transport::Server> server;

  QString dataDir() const { return QDir(root.path()).filePath("data"); }
  QString folder(const QString& word) const { return QDir(root.path()).filePath(word); }
  // Ready to start: the root made (a caller may fill its account set first).
  Site() {
    rootgen::ensureRoot(root.path());
    rootgen::ensureRoot(clientRoot.path());
  }
  ~Site() {
    if (server) server->stop();
  }
  void start() {
    state.passwordIterations = 1000;
    started = host::startServer(root.path(), state, {"127.0.0.1", "SYSDBA", ""});
    ASSERT_EQ(started.outcome, host::StartupResult::Outcome::Ready) << started.message.toStdString();
    transport::ServerOptions options;
    options.listen = "127.0.0.1";
    options.port = 0;
    options.idleMs = 300000;
    server = std::make_unique<transport::Server>(options, [this](const transport::SessionInfo& info) {
      return std::make_unique<host::Tglasses>(state, *started.localTables, info);
    });
    server->start();
  }
};

class ExchangeTest : public ClientTest {
 protected:
  testsupport::TempDir clientRoot;
  testsupport::TempDir scratch;

  void SetUp() override {
    ClientTest::SetUp();
    host::registerFolderOps();
    records::registerMethods();
    rootgen::ensureRoot(clientRoot.path());
  }

  // The client on its own root at the site on port, user logged in on the business date.
  void logInAt(int port, const QString& ownRoot, const QString& user, const QString& password = QString()) {
    session.reset();
    module.reset();  // the old module's end clears the process's connection: before the new one
    makeSessionAt(port, ownRoot, user, kDate, password);
  }
  void logIn(const QString& user) { logInAt(server->port(), clientRoot.path(), user); }
  void logInAt(Site& site, const QString& user, const QString& password = QString()) {
    logInAt(site.server->port(), site.clientRoot.path(), user, password);
  }

  // The books, read beside the server.
  static QString scalarIn(const QString& dataDir, const QString& sql, const QVariantList& params = {}) {
    return db::valueText(db::Connection(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly).scalar(sql, params));
  }
  QString scalar(const QString& sql, const QVariantList& params = {}) const { return scalarIn(dataDir, sql, params); }
  static Rows optionRowsIn(const QString& dataDir, const QString& group) {
    Rows out;
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    for (const db::Row& r : c.query("SELECT name, f_value FROM systemset WHERE mkey = ?", {group}))
      out[r.text("name")] = r.text("f_value");
    return out;
  }
  // The window shown and active, so that its keys reach it as a clerk's would.
  static void activate(QWidget* w) {
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
  }
  // Alt+key on window, which presses button; returns once the button's click has run (a mnemonic
  // clicks when its short press animation ends).
  static void pressAlt(QWidget* window, QAbstractButton* button, Qt::Key key) {
    bool clicked = false;
    const QMetaObject::Connection c = QObject::connect(button, &QAbstractButton::clicked, [&clicked] { clicked = true; });
    QTest::keyClick(window, key, Qt::AltModifier);
    QElapsedTimer waited;
    waited.start();
    while (!clicked && waited.elapsed() < 5000) QTest::qWait(10);
    QObject::disconnect(c);
    EXPECT_TRUE(clicked) << button->text().toStdString();
  }
  static QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
  static QString path(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }
  QString serverFolder(const QString& word) const { return QDir(root.path()).filePath(word); }

  // The open dialog: accepts the package at path.
  void openPackage(const QString& package) {
    script.then([package](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr) << w->windowTitle().toStdString();
      EXPECT_EQ(d->objectName(), "OpenDialog1");
      EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
      EXPECT_EQ(d->nameFilters(), QStringList{"(*.bck)"});
      d->selectFile(package);
      QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->accept(); });
    });
  }
  // The save dialog of an export: accepts path.
  void saveArchive(const QString& archivePath) {
    script.then([archivePath](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr) << w->windowTitle().toStdString();
      d->selectFile(archivePath);
      QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->accept(); });
    });
  }
  void cancelDialog() {
    script.then([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  }
  // A package of files (name to bytes) written under their names; volumeSize as archive::pack takes it.
  QString packFiles(const QString& archivePath, const std::map<QString, QByteArray>& files, qint64 volumeSize = 0) {
    const QString source = path(scratch.path(), QString("source%1").arg(++packs_));
    QDir().mkpath(source);
    QStringList paths;
    for (const auto& [name, bytes] : files) {
      QFile f(path(source, name));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
      paths << f.fileName();
    }
    archive::Events events;
    events.needDisk = [](int) { return true; };  // every volume in the same folder
    EXPECT_TRUE(archive::pack(paths, archivePath, volumeSize, events));
    return archivePath;
  }

 private:
  int packs_ = 0;
};

}  // namespace exchangetest
