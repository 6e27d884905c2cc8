#include "render.h"

#include "barcode.h"
#include "platform/ui/messages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace printing {

namespace {
Output* installed = nullptr;
constexpr int kPdfDpi = 1200;  // the resolution text is measured at
}  // namespace

Output* installedOutput() { return installed; }
void setOutput(Output* output) { installed = output; }

QPageLayout pageLayout(const PageSetup& page) {
  const QPageSize size(QSizeF(page.width, page.length), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void renderPage(QPainter& painter, const Page& page, double k) {
  painter.save();
  QPen pen(Qt::black);
  pen.setWidthF(0.2 * k);  // a thin rule, as on the printed forms
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  for (const Element& e : page.items) {
    const QRectF box(e.x * k, e.y * k, e.w * k, e.h * k);
    switch (e.kind) {
      case ElementKind::Rect: {
        // Inside-frame: the line lies within the box.
        const double half = pen.widthF() / 2;
        painter.drawRect(box.adjusted(half, half, -half, -half));
        break;
      }
      case ElementKind::HLine: {
        const double mid = (e.y + e.h / 2) * k;
        painter.drawLine(QPointF(e.x * k, mid), QPointF((e.x + e.w) * k, mid));
        break;
      }
      case ElementKind::Image: {
        QImageReader reader(e.text);
        const QImage image = reader.read();
        if (!image.isNull()) painter.drawImage(box, image);  // a file that cannot be read leaves it empty
        break;
      }
      case ElementKind::Barcode:
        drawBarcode(painter, e, k);
        break;
      case ElementKind::Memo:
      case ElementKind::Label:
      case ElementKind::DataField:
      case ElementKind::PageNumber: {
        if (e.text.isEmpty()) break;
        painter.setFont(e.font.qfont());
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip |
                          (e.kind == ElementKind::Memo ? Qt::TextWordWrap : 0);
        if (e.clip) {
          painter.save();
          painter.setClipRect(box, Qt::IntersectClip);
          painter.drawText(box, flags, e.text);
          painter.restore();
        } else {
          painter.drawText(box, flags, e.text);
        }
        break;
      }
    }
  }
  painter.restore();
}

bool renderPages(QPagedPaintDevice& device, const PageSetup& setup, const std::vector<Page>& pages) {
  device.setPageLayout(pageLayout(setup));
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const double k = device.logicalDpiX() / kMillimetresPerInch;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) device.newPage();
    renderPage(painter, pages[i], k);
  }
  return painter.end();
}

namespace {

// Qt names each embedded glyph after the lowest code point that the font maps to it. CJK fonts map
// the radical blocks (⽇ U+2F47, ⻚ U+2EDA, ...) to the glyphs of the ideographs (日, 页), so the
// Unicode map would turn extracted text into radicals. A character that was never drawn is put
// back to the drawn character that shares its glyph in one of the fonts used. Every value keeps its
// four hex digits, so no offset in the file moves.
void mendUnicodeMaps(QByteArray& pdf, const std::vector<Page>& pages) {
  QSet<char16_t> drawn;
  QList<QRawFont> fonts;
  QSet<QString> seenFonts;
  for (const Page& p : pages)
    for (const Element& e : p.items) {
      for (QChar ch : e.text) drawn.insert(ch.unicode());
      const QFont f = e.font.qfont();
      if (!seenFonts.contains(f.key())) {
        seenFonts.insert(f.key());
        fonts << QRawFont::fromFont(f);
      }
    }
  QHash<char16_t, char16_t> replacement;
  auto mended = [&](char16_t c) -> char16_t {
    if (drawn.contains(c)) return c;
    if (auto it = replacement.constFind(c); it != replacement.constEnd()) return *it;
    char16_t found = c;
    for (const QRawFont& f : fonts) {
      const QList<quint32> g = f.glyphIndexesForString(QString(QChar(c)));
      if (g.isEmpty() || g[0] == 0) continue;
      for (char16_t d : drawn) {
        const QList<quint32> h = f.glyphIndexesForString(QString(QChar(d)));
        if (!h.isEmpty() && h[0] == g[0]) {
          found = d;
          break;
        }
      }
      if (found != c) break;
    }
    replacement.insert(c, found);
    return found;
  };

  static const QRegularExpression section(QStringLiteral("beginbfrange(.*?)endbfrange"),
                                          QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression line(QStringLiteral("<([0-9A-Fa-f]{4})> <([0-9A-Fa-f]{4})> (\\[[^\\]]*\\]|<[0-9A-Fa-f]{4}>)"));
  static const QRegularExpression value(QStringLiteral("<([0-9A-Fa-f]{4})>"));
  // Latin-1 keeps one character per byte, so positions in the text are positions in the file.
  const QString text = QString::fromLatin1(pdf);
  auto it = section.globalMatch(text);
  while (it.hasNext()) {
    const auto s = it.next();
    auto lines = line.globalMatch(text, s.capturedStart(1));
    while (lines.hasNext()) {
      const auto l = lines.next();
      if (l.capturedStart() >= s.capturedEnd(1)) break;
      const bool single = l.captured(1).compare(l.captured(2), Qt::CaseInsensitive) == 0;
      const bool list = l.captured(3).startsWith(QLatin1Char('['));
      if (!list && !single) continue;  // a run of consecutive code points: left as it is
      auto values = value.globalMatch(text, l.capturedStart(3));
      while (values.hasNext()) {
        const auto v = values.next();
        if (v.capturedStart() >= l.capturedEnd(3)) break;
        const char16_t c = char16_t(v.captured(1).toUInt(nullptr, 16));
        const char16_t m = mended(c);
        if (m != c) {
          const QByteArray hex = QByteArray::number(uint(m), 16).toUpper().rightJustified(4, '0');
          pdf.replace(v.capturedStart(1), 4, hex);
        }
      }
    }
  }
}

}  // namespace

bool writePdf(const QString& path, const PageSetup& setup, const std::vector<Page>& pages, const QString& title,
              QString* why) {
  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kPdfDpi);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Lumora"));
    if (!renderPages(writer, setup, pages)) {
      if (why) *why = QStringLiteral("页面无法绘制");
      return false;
    }
  }
  mendUnicodeMaps(pdf, pages);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.flush()) return true;
  if (why) *why = file.errorString();
  return false;
}

StandardOutput::StandardOutput(QString pdfPath, QString fallbackPdf, QString title)
    : pdfPath_(std::move(pdfPath)), fallback_(std::move(fallbackPdf)), title_(std::move(title)) {}

void StandardOutput::preview(QWidget* parent, const Report& report, const std::vector<Page>& pages) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(pageLayout(report.page));
  QPrintPreviewDialog dialog(&printer, parent);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&](QPrinter* p) { renderPages(*p, report.page, pages); });
  dialog.exec();
}

void StandardOutput::print(const Report& report, const std::vector<Page>& pages) {
  if (pdfPath_.isEmpty() && !QPrinterInfo::availablePrinters().isEmpty()) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title_);
    renderPages(printer, report.page, pages);
    return;
  }
  // To a file: the jobs of one run go into one PDF, written at the end of the run.
  if (collected_.empty()) setup_ = report.page;
  for (Page p : pages) {
    p.number = int(collected_.size()) + 1;
    collected_.push_back(p);
  }
}

void StandardOutput::endRun() {
  if (collected_.empty()) return;
  const QString path = pdfPath_.isEmpty() ? fallback_ : pdfPath_;
  const std::vector<Page> pages = std::move(collected_);
  collected_.clear();
  // The folder may not exist yet (a new documents folder); the user is told where the pages went, or why not.
  QString why;
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) why = QStringLiteral("无法建立文件夹 ") + folder;
  else if (writePdf(path, setup_, pages, title_, &why)) {
    written_ = path;
    ui::information(QStringLiteral("已打印到文件：") + QDir::toNativeSeparators(path));
    return;
  }
  ui::information(QStringLiteral("无法打印到文件：") + QDir::toNativeSeparators(path) + QStringLiteral("\n") + why);
}

}  // namespace printing
