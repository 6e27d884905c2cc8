// Barcodes of labels: which texts a symbology takes as they stand, and the bars and human-readable
// text that zint makes of them, fitted into a box in millimetres.
#pragma once

#include "report.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace printing {

// True when the symbology encodes the text exactly as it stands: EAN-8 eight digits and EAN-13
// thirteen, each ending in its check digit; Code 39 up to 85 characters of its own set (digits,
// capital letters, space and - . $ / + %). Any other text would be padded, completed or changed by
// the encoder, and a scanner would read a code other than the goods number.
bool encodable(Symbology symbology, const QString& text);

// The GS1 check digit of 7 or 12 digits; -1 when the text is not all digits.
int eanCheckDigit(const QString& digits);

// A symbol as drawn: bars and texts in millimetres on the sheet.
struct BarcodeShape {
  struct Text {
    QString text;
    QPointF baseline;   // the anchor on the baseline
    double size = 0;    // em height (mm)
    double width = 0;   // the room the encoder gives it; 0 = any
    Qt::Alignment align = Qt::AlignHCenter;
  };
  std::vector<QRectF> bars;
  std::vector<Text> texts;
  bool empty() const { return bars.empty(); }
};

// The symbol with its quiet zones and human-readable text fitted into box (its width exactly, its
// height as far as the text leaves room); nothing when the text is not encodable.
BarcodeShape barcodeShape(Symbology symbology, const QString& text, const QRectF& box);

// Draws a Barcode element; dotsPerMm device pixels per millimetre.
void drawBarcode(QPainter& painter, const Element& element, double dotsPerMm);

}  // namespace printing
