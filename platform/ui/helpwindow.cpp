/*
 * Shows built-in HTML pages in a text browser whose window title follows the page on display. The
 * static page functions give addresses, and open() takes one and either reuses the owner's window
 * or makes a new one. The resource has to be registered before anything reads it, so both the
 * constructor and pages() do so first.
 */
#include "helpwindow.h"

#include <QDir>
#include <QMap>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// Resources of a static library must be registered by hand, outside any namespace.
static void registerHelpResources() { Q_INIT_RESOURCE(help); }

namespace {

const QString kPrefix = QStringLiteral("qrc:/help/");

const QMap<int, QString>& contextPages() {
  static const QMap<int, QString> pages{
      {20, QStringLiteral("address.html")},        {120, QStringLiteral("query-conditions.html")},
      {130, QStringLiteral("query-results.html")}, {160, QStringLiteral("layout-items.html")},
      {170, QStringLiteral("labels.html")},        {180, QStringLiteral("category-tree.html")},
      {190, QStringLiteral("exchange.html")},
  };
  return pages;
}

}  // namespace

HelpWindow::HelpWindow(const QString& source, QWidget* parent) : QWidget(parent, Qt::Window) {
  registerHelpResources();
  setObjectName(QStringLiteral("HelpWindow"));
  browser_ = new QTextBrowser(this);
  // Pages open inside the window; links to the outside start no other program.
  browser_->setOpenExternalLinks(false);
  browser_->setOpenLinks(true);
  QFont text = browser_->font();
  text.setPixelSize(14);  // the pages are read, not scanned like a grid
  browser_->setFont(text);
  browser_->setSource(QUrl(source));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  // The first page loaded before the connection below exists, so its title is set here.
  setWindowTitle(browser_->documentTitle());
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] { setWindowTitle(browser_->documentTitle()); });
  resize(640, 520);
}

QString HelpWindow::indexPage() { return kPrefix + QStringLiteral("index.html"); }
QString HelpWindow::serverPage() { return kPrefix + QStringLiteral("zezuvor.html"); }

// Context 20 gives qrc:/help/address.html; a number outside the table gives an empty string, not
// the bare prefix.
QString HelpWindow::contextPage(int context) {
  const auto it = contextPages().constFind(context);
  return it == contextPages().constEnd() ? QString() : kPrefix + it.value();
}

QList<int> HelpWindow::contexts() { return contextPages().keys(); }

QStringList HelpWindow::pages() {
  registerHelpResources();
  QStringList out;
  // QDir reads the resource tree as ":/help", while the browser needs the "qrc:" form, so the
  // prefix is put on each name.
  for (const QString& name : QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
    out << kPrefix + name;
  return out;
}

HelpWindow* HelpWindow::open(QWidget* owner, const QString& source) {
  // Only direct children are searched, so a help window belonging to a nested widget is not taken
  // over. Without an owner there is nothing to search, and each call makes a new window with no
  // parent to delete it.
  auto* help = owner ? owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!help)
    help = new HelpWindow(source, owner);
  else
    help->browser()->setSource(QUrl(source));
  help->show();
  help->raise();
  help->activateWindow();
  return help;
}
