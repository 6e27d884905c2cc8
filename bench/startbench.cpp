// startbench [--runs N]: the client's start-up to the main window (address, login and date windows
// answered at once by a driver) and the build of the retail entry window, offscreen, against a
// server in this process holding the small demo shop. Prints the median in milliseconds; never fails
// on a time.
#include "benchsupport.h"

#include "client/dialogs/datebutton.h"
#include "client/documents/documentcommands.h"
#include "client/documents/tfwcheck.h"
#include "client/query/querycommands.h"
#include "client/session/clientini.h"
#include "client/session/programend.h"
#include "client/session/tdata.h"
#include "client/shell/tfmain.h"
#include "common/fonts.h"
#include "common/rights.h"
#include "platform/ui/fonts.h"
#include "platform/ui/messages.h"
#include "server/admin/methods.h"
#include "server/demo/demodata.h"
#include "server/posting/methods.h"
#include "server/records/wire/methods.h"
#include "server/testing/inprocessserver.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

// Measures, in one process with its own server, how long the client takes to come up to its main
// window and how long a TFwcheck window takes to be built and shown. main fills a temporary root,
// starts the server on it and writes the server's port to the client's ini, and only then starts
// the client, once in each run. StartUpDriver answers the modal windows from a timer while
// main.start() is still under way. A start that does not get through ends the program; otherwise
// report prints the three sets of times after the last run.
QTextStream out(stdout);
const QString kDate = QStringLiteral("2024-03-05");

// Returns at the first match, because the click may close the window and with it the buttons still
// in the list.
void clickOk(QWidget* w) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("确定(&O)")) return b->click();
}

// Answers the start-up's modal windows as soon as the event loop shows them, so that what is timed
// is the program's own work, not a person's.
class StartUpDriver : public QObject {
 public:
  StartUpDriver() {
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start(0);
  }
  QStringList strays;  // windows it did not expect, closed

 private:
  // busy_ turns away a tick that arrives while an answer is still being given, so that no window
  // is answered twice over.
  void tick() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || busy_) return;
    busy_ = true;
    const QString title = w->windowTitle();
    if (title == QStringLiteral("服务器地址设置")) {
      clickOk(w);
    } else if (title == QStringLiteral("用户登录")) {
      auto* names = w->findChild<QComboBox*>(QStringLiteral("combobox1"));
      if (names) names->setCurrentIndex(names->findText(QStringLiteral("超级用户")));
      if (auto* password = w->findChild<QLineEdit*>(QStringLiteral("MaskEdit1"))) password->clear();
      clickOk(w);
    } else if (title == QStringLiteral("当前日期")) {
      if (auto* date = w->findChild<client::DateButton*>(QStringLiteral("DateTimePicker2")))
        date->setDate(QDate::fromString(kDate, QStringLiteral("yyyy-MM-dd")));
      clickOk(w);
    } else {
      // An unknown window would hold the start-up until somebody closed it. Its title is kept for
      // main to print.
      strays << title;
      client::closeModalWindows();
    }
    busy_ = false;
  }
  QTimer timer_;
  bool busy_ = false;
};

// The first run is shown apart because it can carry one-off costs that the median hides: runs of
// 90, 40 and 42 ms print a median of 42.0 and a first run of 90.0.
void report(const QString& what, std::vector<double> ms) {
  const double first = ms.empty() ? 0 : ms.front();
  out << QStringLiteral("%1: median %2 ms of %3 runs (first run %4 ms)")
             .arg(what, -40)
             .arg(bench::median(ms), 0, 'f', 1)
             .arg(ms.size())
             .arg(first, 0, 'f', 1)
      << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which chooses its platform when it is made. A value already set
  // is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumora眼镜行业版"));
  QApplication::setQuitOnLastWindowClosed(false);
  QCommandLineParser parser;
  const QCommandLineOption runsOption("runs", "runs of each measurement (default 7)", "N", "7");
  parser.addOption(runsOption);
  parser.addHelpOption();
  parser.process(app);
  // Text that is no number converts to 0, so "--runs abc" and "--runs 0" both give one run.
  const int runs = qMax(1, parser.value(runsOption).toInt());

  ui::installFonts(common::fontSubstitutions(), common::defaultFontFamily());
  records::registerMethods();
  admin::registerMethods();
  posting::registerMethods();
  query::registerQueryWindow();
  documents::registerDocumentCommands();

  QTemporaryDir temp(QDir::temp().filePath("startbench-XXXXXX"));
  const QString root = temp.path();
  try {
    demo::DemoServer server(root);
    demo::generate(server.session(), demo::smallSizes(), 7);
  } catch (const std::exception& e) {
    out << "cannot make the demo shop: " << e.what() << Qt::endl;
    return 1;
  }
  servertest::InProcessServer server(root);
  if (!server.ready()) {
    out << "server start failed: " << server.started.message << Qt::endl;
    return 1;
  }
  {
    // The end of this block destroys the QSettings, which puts the port on disk before the first
    // client start.
    QSettings ini(client::ClientIni(root).path(), QSettings::IniFormat);
    ini.setValue("port", QString::number(server.port()));
  }
  ui::ScriptedMessages messages;  // a box would otherwise wait for a person
  client::setProgramEndHook(client::closeModalWindows);
  StartUpDriver driver;

  out << "startbench: " << QThread::idealThreadCount() << " cores, platform " << QApplication::platformName()
      << ", small demo shop, server in this process" << Qt::endl;
  std::vector<double> startMs, buildMs, shownMs;
  for (int run = 0; run < runs; ++run) {
    // programEnding() is tested after every start, so an end noted in an earlier run must not
    // carry over.
    client::resetProgramEnd();
    {
      QElapsedTimer t;
      t.start();
      Tdata module;
      TFmain main(root);
      main.start();
      QApplication::processEvents();  // the main window's first paint
      startMs.push_back(t.nsecsElapsed() / 1e6);
      // A start that broke off early would give a short, false time, so it ends the program rather
      // than join the median.
      if (main.UserName != common::kSuperUser || client::programEnding()) {
        out << "start-up did not reach the main window (user \"" << main.UserName << "\"): " << messages.texts().join(" / ")
            << "; windows closed: " << driver.strays.join(", ") << Qt::endl;
        return 1;
      }

      // One clock serves both figures, so shown contains built: 30 ms to build and 12 to show give
      // 30 and 42.
      t.restart();
      auto w = std::make_unique<TFwcheck>();
      w->WriteName = QStringLiteral("零售单录入");
      w->DoType = QStringLiteral("添加");
      w->FormShow();
      buildMs.push_back(t.nsecsElapsed() / 1e6);
      w->show();
      QApplication::processEvents();
      shownMs.push_back(t.nsecsElapsed() / 1e6);
      w.reset();
      client::closeModalWindows();
    }
  }
  report("client start to the main window", startMs);
  report("零售单录入 window built (FormShow)", buildMs);
  report("零售单录入 window built and shown", shownMs);
  if (!driver.strays.isEmpty()) out << "windows closed unanswered: " << driver.strays.join(", ") << Qt::endl;
  if (!messages.texts().isEmpty()) out << "messages shown: " << messages.texts().join(" / ") << Qt::endl;
  client::setProgramEndHook(nullptr);
  server.stop();
  return 0;
}
