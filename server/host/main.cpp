// The application server: owns the account-set databases and serves the clients.
#include "platform/app/signals.h"
#include "serverconfig.h"
#include "startup.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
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
  host::ServerState state;
  host::StartupResult started = host::startServer(cfg.root, state, cfg.connectionDefaults);
  switch (started.outcome) {
    case host::StartupResult::Outcome::AlreadyRunning:
    case host::StartupResult::Outcome::SettingsFailed:
      err << "server: " << started.message << Qt::endl;
      return 1;
    case host::StartupResult::Outcome::DatabaseFailed:
      // The program stays up so that the operator can correct the settings.
      err << "server: " << started.message << Qt::endl;
      break;
    case host::StartupResult::Outcome::Ready:
      break;
  }
  platform::quitOnTerminationSignals(app);
  out << "server: started on " << cfg.root << ", account set " << state.accountSetName << Qt::endl;
  const int rc = app.exec();
  out << "server: stopped" << Qt::endl;
  return rc;
}
