// The application server: owns the account-set databases and serves the clients. The composition
// root: it starts the host on its root, registers every part's methods and opens the window.
#include "parts.h"

#include "common/fonts.h"
#include "platform/app/signals.h"
#include "platform/transport/server.h"
#include "platform/ui/fonts.h"
#include "platform/ui/messages.h"
#include "platform/transport/filetransfer.h"
#include "platform/ui/translations.h"
#include "server/host/serverconfig.h"
#include "server/host/startup.h"
#include "server/host/tfmain.h"
#include "server/host/tglasses.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstring>
#include <memory>
#include <optional>

namespace {

// Without a window the program needs no display, so it must know before the application exists.
// Asking for the options needs none either.
bool wantsWindow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    for (const char* noWindow : {"--no-window", "--help", "-h", "-?", "--help-all"})
      if (std::strcmp(argv[i], noWindow) == 0) return false;
  return true;
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, bool window) {
  std::unique_ptr<QCoreApplication> app =
      window ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Lumora眼镜行业版服务器"));
  QCoreApplication::setApplicationVersion(QStringLiteral("6.2-4.3"));
  if (window) {
    ui::installFonts(common::fontSubstitutions(), common::defaultFontFamily());
    ui::installChineseTranslations();
    // The window hides itself in the notification area; only 退出系统 ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  return app;
}

// A failure the operator must see: on the console, and in a box when there is a window.
void tellFailure(bool window, const QString& what) {
  QTextStream(stderr) << "server: " << what << Qt::endl;
  if (window) ui::information(QStringLiteral("发生") + what + QStringLiteral("错误"));
}

// Opens the root and its active account set; the exit code when the program cannot go on.
std::optional<int> startHost(const host::ServerConfig& cfg, bool window, host::ServerState& state,
                             host::StartupResult& started) {
  QTextStream err(stderr);
  try {
    started = host::startServer(cfg.root, state, cfg.connectionDefaults, app::prepareDataDir);
  } catch (const std::exception& e) {
    tellFailure(window, QString::fromUtf8(e.what()));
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
      return std::nullopt;
    case host::StartupResult::Outcome::Ready:
      return std::nullopt;
  }
  return std::nullopt;
}

// The settings of the program's configuration that every session reads.
void applySessionSettings(const host::ServerConfig& cfg, host::ServerState& state) {
  state.maxUploadBytes = cfg.maxUploadBytes;
  state.passwordIterations = cfg.passwordIterations;
  state.sms = cfg.sms;
}

// The operator compares the fingerprint with what a client shows when it first meets this server.
void announce(const host::ServerConfig& cfg, const host::ServerState& state, const transport::Server& server,
              const QString& fingerprint) {
  QTextStream out(stdout);
  out << "server: certificate fingerprint " << fingerprint << Qt::endl;
  if (cfg.network.allowPlain) out << "server: clients set to plain TCP are served without encryption" << Qt::endl;
  out << "server: listening on " << (cfg.network.listen.isEmpty() ? QStringLiteral("*") : cfg.network.listen) << ':'
      << server.port() << ", root " << cfg.root << ", account set " << state.accountSetName << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  transport::keepTransferBuffers();
  const bool window = wantsWindow(argc, argv);
  const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv, window);
  QCoreApplication& app = *application;

  QString error;
  const host::ServerConfig cfg = host::loadServerConfig(app.arguments(), &error);
  if (!error.isEmpty()) {
    QTextStream(stderr) << "server: " << error << Qt::endl;
    return 2;
  }
  if (!cfg.usage.isEmpty()) {
    QTextStream(stdout) << cfg.usage;
    return 0;
  }
  host::ServerState state;
  host::StartupResult started;
  if (const std::optional<int> failed = startHost(cfg, window, state, started)) return *failed;

  app::registerParts();
  applySessionSettings(cfg, state);
  host::LocalTables& local = *started.localTables;
  transport::ServerOptions network = cfg.network;
  network.logins = state.logins;
  transport::Server server(network, [&state, &local](const transport::SessionInfo& info) {
    return std::make_unique<host::Tglasses>(state, local, info);
  });
  try {
    server.start();
  } catch (const transport::BindError& e) {
    tellFailure(window, QString::fromUtf8(e.what()));
    return 1;
  }
  platform::quitOnTerminationSignals(app);
  const QString fingerprint = transport::shortFingerprint(server.fingerprint());
  announce(cfg, state, server, fingerprint);

  std::unique_ptr<TFmain> mainWindow;
  if (window) {
    mainWindow = std::make_unique<TFmain>(
        state, local, TFmain::ConnectionValues{started.address, started.adminUser, started.adminPassword, fingerprint});
    mainWindow->show();
  }
  const int rc = app.exec();
  mainWindow.reset();
  server.stop();
  QTextStream(stdout) << "server: stopped" << Qt::endl;
  return rc;
}
