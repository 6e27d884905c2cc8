/*
 * Decides whether a text can be encoded unchanged, has zint lay the symbol out as vectors, fits
 * these into a box in millimetres and paints the result. barcodeShape works without a painter: it
 * encodes once to measure how bar height and total height relate, then again with the bar height
 * that suits the box. drawBarcode takes that shape, scales it to device pixels and chooses the
 * digits' font size. A text that is not encodable, or a failure in zint, gives an empty shape, and
 * drawBarcode then leaves the sheet untouched.
 */
#include "barcode.h"

#include "common/ean.h"
#include "common/fonts.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <zint.h>

#include <memory>

namespace printing {

namespace {

// Deleting the symbol also frees its vector, so the rectangles and strings that barcodeShape walks
// live only as long as their Symbol does.
struct SymbolDeleter {
  void operator()(zint_symbol* z) const { ZBarcode_Delete(z); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Encodes with the given bar height in modules (0: the symbology's default) into zint's vectors.
Symbol encode(Symbology symbology, const QByteArray& data, float height) {
  Symbol z(ZBarcode_Create());
  if (!z) return nullptr;
  // One zint symbology serves both EAN sizes: the number of digits picks EAN-8 or EAN-13, and the
  // last digit is checked, not added.
  z->symbology = symbology == Symbology::Code39 ? BARCODE_CODE39 : BARCODE_EANX_CHK;
  z->output_options = BARCODE_QUIET_ZONES;  // scanners need them, and the label frame keeps off the bars
  if (height > 0) z->height = height;
  // Codes below ZINT_ERROR are warnings, with which the symbol is still usable.
  if (ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) >= ZINT_ERROR)
    return nullptr;
  if (ZBarcode_Buffer_Vector(z.get(), 0) >= ZINT_ERROR || !z->vector || z->vector->width <= 0) return nullptr;
  return z;
}

}  // namespace

int eanCheckDigit(const QString& digits) { return common::EanCheckDigit(digits); }

bool encodable(Symbology symbology, const QString& text) {
  switch (symbology) {
    case Symbology::Ean8:
    case Symbology::Ean13: {
      const int length = symbology == Symbology::Ean8 ? 8 : 13;
      return text.size() == length && common::IsEanNumber(text);
    }
    case Symbology::Code39: {
      static const QString extra = QStringLiteral(" -.$/+%");
      // The empty text is refused here, since the loop below would pass it.
      if (text.isEmpty() || text.size() > 85) return false;
      for (QChar c : text)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) &&
            !extra.contains(c))
          return false;
      return true;
    }
  }
  return false;
}

BarcodeShape barcodeShape(Symbology symbology, const QString& text, const QRectF& box) {
  BarcodeShape shape;
  if (!encodable(symbology, text) || box.width() <= 0 || box.height() <= 0) return shape;
  const QByteArray data = text.toLatin1();
  Symbol first = encode(symbology, data, 0);
  if (!first) return shape;

  // Vector height = a * bar height + b (the text below and the guard bars' descent). The bars are
  // made as tall as the box allows at the width's scale, so the text keeps its proportions.
  double shortest = 0;
  // EAN guard bars reach lower than the others, so the shortest rectangle gives the plain bar
  // height.
  for (const zint_vector_rect* r = first->vector->rectangles; r; r = r->next)
    if (shortest == 0 || r->height < shortest) shortest = r->height;
  const double a = first->height > 0 && shortest > 0 ? shortest / first->height : 2;
  const double b = first->vector->height - a * first->height;
  const double sx = box.width() / first->vector->width;
  // Example: bars of 100 units at height 50 give a = 2, and a vector 118 high leaves b = 18. In a
  // box of 40 x 25 mm with a vector 200 wide, sx is 0.2, so 125 units are wanted and the bars get
  // (125 - 18) / 2 = 53.5 modules.
  const double barModules = (box.height() / sx - b) / a;
  Symbol z = encode(symbology, data, float(std::max(barModules, 1.0)));
  if (!z) return shape;
  const zint_vector* v = z->vector;
  // Taken from the second vector, so the symbol fills the box height even when the one-module
  // minimum applied; sy is then smaller than sx.
  const double sy = box.height() / v->height;

  for (const zint_vector_rect* r = v->rectangles; r; r = r->next) {
    if (r->colour != -1 && r->colour != 7) continue;  // only the foreground
    shape.bars.emplace_back(box.x() + r->x * sx, box.y() + r->y * sy, r->width * sx, r->height * sy);
  }
  for (const zint_vector_string* s = v->strings; s; s = s->next) {
    BarcodeShape::Text t;
    t.text = QString::fromLatin1(reinterpret_cast<const char*>(s->text), s->length);
    t.baseline = QPointF(box.x() + s->x * sx, box.y() + s->y * sy);
    // The smaller scale keeps the digits inside the box in both directions.
    t.size = s->fsize * std::min(sx, sy);
    t.width = s->width * sx;
    t.align = s->halign == 1 ? Qt::AlignLeft : s->halign == 2 ? Qt::AlignRight : Qt::AlignHCenter;
    shape.texts.push_back(t);
  }
  return shape;
}

void drawBarcode(QPainter& painter, const Element& e, double k) {
  const BarcodeShape shape = barcodeShape(e.symbology, e.text, QRectF(e.x, e.y, e.w, e.h));
  if (shape.empty()) return;
  painter.save();
  for (const QRectF& bar : shape.bars)
    painter.fillRect(QRectF(bar.x() * k, bar.y() * k, bar.width() * k, bar.height() * k), Qt::black);
  painter.setPen(Qt::black);
  const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
  for (const BarcodeShape::Text& t : shape.texts) {
    QFont font(common::substituteFontFamily(QStringLiteral("MS Sans Serif")));
    font.setStyleStrategy(QFont::PreferNoShaping);  // digits a PDF maps back to text, as in FontSpec::qfont
    // Millimetres to pixels to points: 3 mm at 8 pixels per mm is 24 pixels, which is 18 points at
    // 96 dpi.
    font.setPointSizeF(std::max(0.1, t.size * k * 72 / dpi));
    QFontMetricsF metrics(font, painter.device());
    double width = metrics.horizontalAdvance(t.text);
    if (t.width > 0 && width > t.width * k) {  // a narrow symbol gets smaller digits, never wider ones
      font.setPointSizeF(font.pointSizeF() * t.width * k / width);
      // Measured again because the alignment below uses the width.
      metrics = QFontMetricsF(font, painter.device());
      width = metrics.horizontalAdvance(t.text);
    }
    painter.setFont(font);
    double x = t.baseline.x() * k;
    if (t.align & Qt::AlignHCenter) x -= width / 2;
    else if (t.align & Qt::AlignRight) x -= width;
    painter.drawText(QPointF(x, t.baseline.y() * k), t.text);
  }
  painter.restore();
}

}  // namespace printing
