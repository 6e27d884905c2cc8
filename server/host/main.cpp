// The application server: owns the account-set databases and serves the clients.
#include "data/rootgen.h"
#include "platform/app/signals.h"
#include "server/admin/methods.h"
#include "server/posting/methods.h"
#include "server/records/methods.h"
#include "platform/transport/server.h"
#include "serverconfig.h"
#include "startup.h"
#include "tfmain.h"
#include "fileops.h"
#include "tglasses.h"
#include "common/fonts.h"
#include "platform/ui/fonts.h"
#include "platform/ui/translations.h"
#include "platform/ui/messages.h"
#include "platform/transport/filetransfer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstring>
#include <memory>

namespace {

// A new root gets its template and local tables from the sources the program carries; existing
// files are never replaced, only given the rows a later build ships (rootgen::upgradeLocalTables).
void prepareDataDir(const QString& dataDir) {
  const QString tpl = QDir(dataDir).filePath(rootgen::kTemplateFile);
  if (!QFileInfo::exists(tpl)) rootgen::buildTemplate(tpl);
  for (const QString& t : rootgen::localTableNames())
    if (!QFileInfo::exists(QDir(dataDir).filePath(t + ".db"))) rootgen::buildLocalTable(dataDir, t);
  // Tables kept from an earlier build get the rows this one's windows need; one that cannot be
  // changed now (held by a client) is tried again at the next start.
  try {
    rootgen::upgradeLocalTables(dataDir);
  } catch (const std::exception&) {
  }
  for (const QString& f : rootgen::rootFolders()) QDir().mkpath(QDir(dataDir + "/..").filePath(f));
}

// Without a window the program needs no display, so it must know before the application exists.
bool wantsWindow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--no-window") == 0) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  transport::keepTransferBuffers();
  const bool window = wantsWindow(argc, argv);
  std::unique_ptr<QCoreApplication> application =
      window ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication& app = *application;
  QCoreApplication::setApplicationName(QStringLiteral("Lumora眼镜行业版服务器"));
  QCoreApplication::setApplicationVersion(QStringLiteral("6.2-4.3"));
  QTextStream err(stderr);
  QTextStream out(stdout);

  QString error;
  const host::ServerConfig cfg = host::loadServerConfig(app.arguments(), &error);
  if (!error.isEmpty()) {
    err << "server: " << error << Qt::endl;
    return 2;
  }
  if (window) {
    ui::installFonts(common::fontSubstitutions(), common::defaultFontFamily());
    ui::installChineseTranslations();
    // The window hides itself in the notification area; only 退出系统 ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  host::ServerState state;
  host::StartupResult started;
  try {
    started = host::startServer(cfg.root, state, cfg.connectionDefaults, prepareDataDir);
  } catch (const std::exception& e) {
    err << "server: " << e.what() << Qt::endl;
    if (window) ui::information(QStringLiteral("发生") + QString::fromUtf8(e.what()) + QStringLiteral("错误"));
    return 1;
  }
  switch (started.outcome) {
    case host::StartupResult::Outcome::AlreadyRunning:
      err << "server: " << started.message << Qt::endl;
      return 1;
    case host::StartupResult::Outcome::SettingsFailed:
      err << "server: " << started.message << Qt::endl;
      if (window) ui::information(started.message);
      return 1;
    case host::StartupResult::Outcome::DatabaseFailed:
      // The program stays up so that the operator can correct the settings.
      err << "server: " << started.message << Qt::endl;
      if (window) ui::notice(started.message);
      break;
    case host::StartupResult::Outcome::Ready:
      break;
  }

  admin::registerMethods();
  posting::registerMethods();
  records::registerMethods();
  host::registerFolderOps();
  state.maxUploadBytes = cfg.maxUploadBytes;
  state.passwordIterations = cfg.passwordIterations;
  state.sms = cfg.sms;
  host::LocalTables& local = *started.localTables;
  transport::Server server(cfg.network, [&state, &local](const transport::SessionInfo& info) {
    return std::make_unique<host::Tglasses>(state, local, info);
  });
  try {
    server.start();
  } catch (const transport::BindError& e) {
    err << "server: " << e.what() << Qt::endl;
    if (window) ui::information(QStringLiteral("发生") + QString::fromUtf8(e.what()) + QStringLiteral("错误"));
    return 1;
  }
  platform::quitOnTerminationSignals(app);
  // The operator compares it with what a client shows when it first meets this server.
  const QString fingerprint = transport::shortFingerprint(server.fingerprint());
  out << "server: certificate fingerprint " << fingerprint << Qt::endl;
  if (cfg.network.allowPlain) out << "server: clients set to plain TCP are served without encryption" << Qt::endl;
  out << "server: listening on " << (cfg.network.listen.isEmpty() ? QStringLiteral("*") : cfg.network.listen) << ':'
      << server.port()
      << ", root " << cfg.root << ", account set " << state.accountSetName << Qt::endl;
  std::unique_ptr<TFmain> mainWindow;
  if (window) {
    mainWindow = std::make_unique<TFmain>(state, local,
                                          TFmain::ConnectionValues{started.address, started.adminUser,
                                                                   started.adminPassword, fingerprint});
    mainWindow->show();
  }
  const int rc = app.exec();
  mainWindow.reset();
  server.stop();
  out << "server: stopped" << Qt::endl;
  return rc;
}
