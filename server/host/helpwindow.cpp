/*
 * Loads a help page into a text browser that fills its own window; the title can be read once
 * setSource has loaded the document.
 */
#include "helpwindow.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpWindow::HelpWindow(const QString& source, QWidget* parent) : QWidget(parent, Qt::Window) {
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);
  browser_->setSource(QUrl(source));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  setWindowTitle(browser_->documentTitle());
  resize(560, 480);
}
