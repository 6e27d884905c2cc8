// One renderer for preview, printer and PDF: draws the pages of a report on any QPainter, placing
// every element in millimetres.
#pragma once

#include "report.h"

#include <QPageLayout>
#include <QString>

#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace printing {

// The sheet as a custom page size in millimetres, never by a platform's paper name; no margins of
// its own (the report places everything from the sheet's edge).
QPageLayout pageLayout(const PageSetup& page);

// Draws one page; the painter's device has dotsPerMm device pixels per millimetre.
void renderPage(QPainter& painter, const Page& page, double dotsPerMm);

// Draws pages on a paged device (a printer or a PDF writer), one sheet each.
bool renderPages(QPagedPaintDevice& device, const PageSetup& setup, const std::vector<Page>& pages);

// Writes the pages into a PDF file; its fonts are embedded with their Unicode maps, so the text can
// be searched and copied. False when the file cannot be written, with the reason in why.
bool writePdf(const QString& path, const PageSetup& setup, const std::vector<Page>& pages, const QString& title,
              QString* why = nullptr);

// Where previews and prints go. The program uses the real preview window and printer; tests put in
// their own to see what was printed.
class Output {
 public:
  virtual ~Output() = default;
  // Shows the pages and returns when the preview closes.
  virtual void preview(QWidget* parent, const Report& report, const std::vector<Page>& pages) = 0;
  // One print job.
  virtual void print(const Report& report, const std::vector<Page>& pages) = 0;
  // Called once after the last job of a run (a PDF target writes its file here).
  virtual void endRun() {}
};

// The standard output: a preview window, and the printer; to a PDF file instead when pdfPath is set
// or no printer is installed (then fallbackPdf).
class StandardOutput : public Output {
 public:
  StandardOutput(QString pdfPath, QString fallbackPdf, QString title);
  void preview(QWidget* parent, const Report& report, const std::vector<Page>& pages) override;
  void print(const Report& report, const std::vector<Page>& pages) override;
  void endRun() override;
  // The PDF file the run wrote, empty when it went to a printer.
  const QString& writtenPdf() const { return written_; }

 private:
  QString pdfPath_, fallback_, title_, written_;
  std::vector<Page> collected_;
  PageSetup setup_;
};

// The output in use when a test installed one; nullptr otherwise.
Output* installedOutput();
void setOutput(Output* output);  // not owned; nullptr puts the standard one back

}  // namespace printing
