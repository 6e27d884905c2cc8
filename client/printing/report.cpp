#include "report.h"

#include "client/widgets/textcut.h"
#include "common/fonts.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>

namespace printing {

namespace {

constexpr int kMeasureDpi = 1200;

const QImage& measureDevice() {
  static const QImage image = [] {
    QImage i(1, 1, QImage::Format_ARGB32);
    const int dpm = qRound(kMeasureDpi / kMillimetresPerInch * 1000);
    i.setDotsPerMeterX(dpm);
    i.setDotsPerMeterY(dpm);
    return i;
  }();
  return image;
}

double toMm(double pixels) { return pixels / kMeasureDpi * kMillimetresPerInch; }

bool isSystemFontName(const QString& name) {
  for (const auto& [system, families] : common::fontSubstitutions())
    if (system.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QFont FontSpec::qfont() const {
  // A name of the system's own goes through the shared table; a family the user picked from the
  // installed fonts is used as it is.
  QFont f(name.isEmpty() || isSystemFontName(name) ? common::substituteFontFamily(name.isEmpty() ? QStringLiteral("宋体") : name)
                                                   : name);
  f.setPointSizeF(size > 0 ? size : 9);
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  f.setStrikeOut(strikeout);
  f.setKerning(false);
  // Shaping swaps the digits of the CJK fonts for glyphs their character map does not name; a PDF
  // maps glyphs back to text through that map, so "AA1001" would copy as "AA".
  f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

TextMeasure::TextMeasure(const FontSpec& font) : metrics_(font.qfont(), &measureDevice()) {}

double TextMeasure::advance(const QString& text) const {
  double w = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, metrics_.horizontalAdvance(line));
  return w;
}

double TextMeasure::width(const QString& text) const { return toMm(advance(text)); }

namespace {

// A character drawn on its own glyph whatever stands beside it.
bool addsUp(QChar c) {
  if (c.isSurrogate()) return false;
  switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
      return false;
    default:
      break;
  }
  const QChar::Script script = c.script();
  return script == QChar::Script_Common || script == QChar::Script_Latin || script == QChar::Script_Han;
}

}  // namespace

TextWidths::TextWidths(const FontSpec& font) : measure_(font), advances_(0x10000, -1) {}

double TextWidths::width(const QString& text) {
  // Advances are whole 64ths of a pixel, so their sum is exact in any order.
  double sum = 0;
  for (const QChar c : text) {
    double& a = advances_[c.unicode()];
    if (a == -1) a = addsUp(c) ? measure_.advance(QString(c)) : -2;
    if (a == -2) {
      auto it = whole_.constFind(text);
      if (it == whole_.cend()) it = whole_.insert(text, measure_.width(text));
      return *it;
    }
    sum += a;
  }
  return toMm(sum);
}

double textWidth(const FontSpec& font, const QString& text) { return TextMeasure(font).width(text); }

double textHeight(const FontSpec& font) {
  const QFontMetricsF m(font.qfont(), &measureDevice());
  return toMm(m.height());
}

namespace {

// The size fitToWidth draws a too wide text at: smaller until it fits, not below the floor.
double fittedSize(const Element& e, double width) {
  const double size = e.font.size > 0 ? e.font.size : 9;
  if (size <= e.fitFloor) return size;
  // Widths grow almost but not quite in proportion with the size: step down until it fits.
  double fitted = std::max(e.fitFloor, size * e.w / width);
  while (fitted > e.fitFloor) {
    FontSpec f = e.font;
    f.size = fitted;
    if (textWidth(f, e.text) <= e.w) break;
    fitted = std::max(e.fitFloor, fitted * 0.97);
  }
  return fitted;
}

}  // namespace

void fitToWidth(Element& e) {
  if (e.fitFloor <= 0 || e.text.isEmpty() || e.w <= 0) return;
  const double width = textWidth(e.font, e.text);
  if (width <= e.w) return;
  const double size = fittedSize(e, width);
  if (size != e.font.size) {
    e.font.size = size;
    e.h = std::max(e.h, textHeight(e.font));
  }
  e.clip = true;
  if (!e.cutMiddle && !e.text.contains(QStringLiteral("："))) return;
  // A print cut at once keeps its own cut of the value (made at the floor size, where it fits).
  if (e.cuts)
    if (const auto cut = e.cuts->constFind(e.text); cut != e.cuts->cend()) {
      e.text = *cut;
      return;
    }
  e.text = cutToWidth(e.font, e.text, e.w);
}

QString cutToWidth(const FontSpec& font, const QString& text, double width) {
  return widgets::cutInMiddle(text, [&](const QString& t) { return textWidth(font, t) <= width; });
}

bool cutAtFloor(const Element& e, const QString& text) {
  if (e.fitFloor <= 0 || text.isEmpty() || e.w <= 0) return false;
  // Made smaller, a text stops at the first size that fits: it is cut only when the floor is too wide.
  FontSpec floor = e.font;
  floor.size = std::min(e.font.size > 0 ? e.font.size : 9, e.fitFloor);
  return textWidth(floor, text) > e.w;
}

std::vector<Page> paginate(const Report& report) {
  const PageSetup& ps = report.page;
  const double footerHeight = std::max(0.0, report.footer.height);
  const double limit = ps.length - ps.bottom - footerHeight;
  std::vector<Page> pages;
  double y = 0;
  int rowsOnPage = 0;

  auto place = [&](const Band& band, const QString& name, int row) {
    Page& page = pages.back();
    page.bands.push_back({name, y, row});
    if (band.height <= 0) return;
    for (Element e : band.items) {
      e.x += ps.left;
      e.y += y;
      if (e.kind == ElementKind::DataField) {
        e.kind = ElementKind::Label;
        e.text = row >= 0 ? report.data.cell(report.data.rows[size_t(row)], e.column) : QString();
      } else if (e.kind == ElementKind::Barcode && !e.column.isEmpty()) {
        e.text = row >= 0 ? report.data.cell(report.data.rows[size_t(row)], e.column) : QString();
      } else if (e.kind == ElementKind::PageNumber) {
        e.kind = ElementKind::Label;
        e.text = QString::number(page.number);
      }
      if (e.kind == ElementKind::Label) fitToWidth(e);
      page.items.push_back(e);
    }
    y += band.height;
  };
  auto newPage = [&](bool first) {
    Page p;
    p.number = int(pages.size()) + 1;
    pages.push_back(p);
    y = ps.top;
    rowsOnPage = 0;
    if (first) place(report.title, QStringLiteral("title"), -1);
    place(report.header, QStringLiteral("header"), -1);
  };
  auto finishFooter = [&] {
    y = ps.length - ps.bottom - footerHeight;
    place(report.footer, QStringLiteral("footer"), -1);
  };

  newPage(true);
  const int rows = report.hasData ? int(report.data.rows.size()) : 0;
  const double detailHeight = std::max(0.0, report.detail.height);
  for (int r = 0; r < rows; ++r) {
    // A row that would cross the footer goes to the next page; a page takes at least one row.
    if (rowsOnPage > 0 && y + detailHeight > limit + 1e-9) {
      finishFooter();
      newPage(false);
    }
    place(report.detail, QStringLiteral("detail"), r);
    ++rowsOnPage;
  }
  if (report.summary.height > 0 && y + report.summary.height > limit + 1e-9 && rowsOnPage > 0) {
    finishFooter();
    newPage(false);
  }
  place(report.summary, QStringLiteral("summary"), -1);
  finishFooter();
  return pages;
}

}  // namespace printing
