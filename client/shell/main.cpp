// The shop staff's desktop client.
#include "client/session/failures.h"
#include "client/session/tdata.h"
#include "tfmain.h"

#include "client/dialogs/tfcchoose.h"
#include "client/documents/documentcommands.h"
#include "client/shell/closingwindows.h"
#include "client/dialogs/dialogcommands.h"
#include "client/exchange/exchangecommands.h"
#include "client/shell/auxcommands.h"
#include "client/masterdata/masterdatacommands.h"

#include "client/query/querycommands.h"
#include "client/query/querypresets.h"
#include "client/shell/tfuserinfo.h"
#include "client/shell/tfsystemconfig.h"

#include "common/fonts.h"
#include "platform/ui/fonts.h"
#include "platform/ui/translations.h"
#include "common/rootdir.h"
#include "data/rootgen.h"
#include "client/session/clientini.h"
#include "platform/app/signals.h"
#include "platform/poledisplay/poledisplay.h"
#include "platform/transport/filetransfer.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <cstring>

namespace {

// Asked for before the application exists: printing the options needs no display and makes nothing.
bool asksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    for (const char* help : {"--help", "-h", "-?", "--help-all"})
      if (std::strcmp(argv[i], help) == 0) return true;
  return false;
}

void printUsage() {
  QTextStream(stdout) << "Usage: Pvexlo [options]\n"
                         "Lumora眼镜行业版 (the shop's desktop client)\n\n"
                         "Options:\n"
                         "  -h, --help    Displays these options and exits.\n"
                         "  --root <dir>  Install tree (default: the parent of the program's folder); the client\n"
                         "                finds its server through <dir>/Qarn.ini.\n";
}

// Failures that reach the message loop go to the one failure handler instead of ending the process.
class PvexloApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      client::handleFailure(e);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (asksForHelp(argc, argv)) {
    printUsage();
    return 0;
  }
  transport::keepTransferBuffers();
  PvexloApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumora眼镜行业版"));
  QApplication::setApplicationVersion(QStringLiteral("6.2-4.3"));
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's exit question decides
  ui::installFonts(common::fontSubstitutions(), common::defaultFontFamily());
  ui::installChineseTranslations();
  const QString root = common::resolveRoot(app.arguments());
  platform::quitOnTerminationSignals(app);

  query::registerQueryWindow();
  query::registerQueryPresets();
  documents::registerDocumentCommands();
  shell::registerUserWindows();
  shell::registerSystemConfigWindow();
  client::registerClosingWindows();
  dialogs::registerDialogCommands();
  shell::registerAuxiliaryCommands();
  TFcchoose::registerCommand();
  masterdata::registerMasterDataCommands();
  exchange::registerExchangeWindows();
  // The customer display named in this workstation's settings file; none configured sends nothing.
  poledisplay::initFromIni(client::ClientIni(root).path());
  // The workstation's own layout tables get the rows this build's windows need; a table that cannot
  // be changed now is tried again at the next start.
  try {
    rootgen::upgradeLocalTables(common::rootFolder(root, QStringLiteral("data")));
  } catch (const std::exception&) {
  }
  TFmain main(root);
  Tdata module;
  // The start-up sequence runs inside the message loop, so that ending the program leaves it.
  QTimer::singleShot(0, &main, &TFmain::start);
  const int rc = app.exec();
  poledisplay::reset();
  return rc;
}
