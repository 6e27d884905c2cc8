// The application server: owns the account-set databases and serves the clients.
#include "common/rootdir.h"
#include "platform/app/signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Lumora眼镜行业版服务器"));
  QCoreApplication::setApplicationVersion(QStringLiteral("6.2-4.3"));

  const QString root = common::resolveRoot(app.arguments());
  const QString data = common::rootFolder(root, QStringLiteral("data"));
  if (!QDir().mkpath(data)) {
    QTextStream(stderr) << "server: cannot create the data folder " << data << '\n';
    return 1;
  }
  platform::quitOnTerminationSignals(app);
  QTextStream(stdout) << "server: started on " << root << Qt::endl;
  const int rc = app.exec();
  QTextStream(stdout) << "server: stopped" << Qt::endl;
  return rc;
}
