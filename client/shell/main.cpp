// The shop staff's desktop client.
#include "common/rootdir.h"
#include "platform/app/signals.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumora眼镜行业版"));
  QApplication::setApplicationVersion(QStringLiteral("6.2-4.3"));
  const QString root = common::resolveRoot(app.arguments());
  platform::quitOnTerminationSignals(app);
  QTextStream(stdout) << "Pvexlo: started on " << root << Qt::endl;
  return app.exec();
}
