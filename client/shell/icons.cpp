/*
 * Paints button pictures and arrows at run time with QPainter. drawnIcon prepares a transparent
 * pixmap and a font for each of two resolutions and hands the painter to draw, which picks a
 * branch by name and uses small helpers for shapes that several pictures share. Coordinates are
 * mostly fractions of the edge length s, so one description serves both resolutions. The painter's
 * pen and brush carry over from one shape to the next, which makes the order of the calls part of
 * each picture.
 */
#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace client {

namespace {

const QColor kInk(52, 64, 84);
const QColor kBlue(58, 110, 180);
const QColor kGreen(56, 142, 92);
const QColor kGold(214, 160, 40);
const QColor kRed(192, 64, 56);
const QColor kPaper(252, 252, 246);

// A sheet with a coloured head band and three text lines. The lines lie at 0.43, 0.61 and 0.79 of
// the height, clear of the band, which takes the top 0.18.
void page(QPainter& p, const QRectF& r, const QColor& band) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kPaper);
  p.drawRect(r);
  // Starts one pixel inside so that the outline stays visible. fillRect leaves the pen alone, so
  // the lines below are still drawn in ink.
  p.fillRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 1, r.height() * 0.18), band);
  for (int i = 1; i <= 3; ++i) {
    const qreal y = r.top() + r.height() * (0.25 + 0.18 * i);
    p.drawLine(QPointF(r.left() + r.width() * 0.18, y), QPointF(r.right() - r.width() * 0.18, y));
  }
}

// cx is the middle of the figure, top its upper edge and s its own height, not the icon's. The
// head spans 0.04 to 0.40 of s and the body 0.45 to 0.95, which leaves a small gap as the neck.
void person(QPainter& p, qreal cx, qreal top, qreal s, const QColor& coat) {
  p.setPen(QPen(kInk, 1.1));
  p.setBrush(QColor(246, 214, 180));
  p.drawEllipse(QPointF(cx, top + s * 0.22), s * 0.18, s * 0.18);
  p.setBrush(coat);
  QPainterPath body;
  body.moveTo(cx - s * 0.32, top + s * 0.95);
  // Two curves rise from the hem to the neck and fall again, the control points at shoulder
  // height; closing the path draws the hem.
  body.quadTo(cx - s * 0.32, top + s * 0.45, cx, top + s * 0.45);
  body.quadTo(cx + s * 0.32, top + s * 0.45, cx + s * 0.32, top + s * 0.95);
  body.closeSubpath();
  p.drawPath(body);
}

void glasses(QPainter& p, const QRectF& r, const QColor& frame) {
  p.setPen(QPen(frame, r.height() * 0.12));
  p.setBrush(QColor(200, 226, 248));
  // Each lens takes 38 percent of the width, leaving 24 percent between them for the bridge.
  const qreal w = r.width() * 0.38, h = r.height() * 0.5;
  const qreal y = r.center().y() - h / 2;
  p.drawEllipse(QRectF(r.left(), y, w, h));
  p.drawEllipse(QRectF(r.right() - w, y, w, h));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so this
  // is the upper half of the ellipse. The box reaches one pixel into each lens to avoid a gap.
  p.drawArc(QRectF(r.left() + w - 1, y, r.width() - 2 * w + 2, h * 0.6), 0, 180 * 16);
}

void magnifier(QPainter& p, qreal s, const QColor& c) {
  p.setPen(QPen(c, s * 0.1, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(QColor(220, 236, 252));
  p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.5, s * 0.5));
  // The ring has its centre at 0.37 and a radius of 0.25, so its rim crosses the diagonal near
  // 0.55; the handle starts just beyond it.
  p.drawLine(QPointF(s * 0.56, s * 0.56), QPointF(s * 0.86, s * 0.86));
}

void coin(QPainter& p, const QPointF& c, qreal r) {
  p.setPen(QPen(kGold.darker(140), 1.2));
  p.setBrush(kGold);
  p.drawEllipse(c, r, r);
  p.setPen(QPen(Qt::white, 1.4));
  // Uses the font already set on the painter, so its size follows the icon and not the radius.
  p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QStringLiteral("¥"));
}

// Draws one picture into a square with edge s. Related names share a branch and differ by a colour
// or an added stroke. Each branch sets its own pen and brush, directly or through a helper, except
// the last, which relies on the painter's initial brush.
void draw(QPainter& p, const QString& name, qreal s) {
  const QRectF sheet(s * 0.2, s * 0.08, s * 0.6, s * 0.84);
  if (name == QLatin1String("entry") || name == QLatin1String("document")) {
    page(p, sheet, name == QLatin1String("entry") ? kBlue : kGreen);
    if (name == QLatin1String("entry")) {
      // The stroke goes on after the sheet, otherwise the paper would cover it.
      p.setPen(QPen(kRed, s * 0.09, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s * 0.5, s * 0.82), QPointF(s * 0.9, s * 0.42));
    }
  } else if (name == QLatin1String("draft")) {
    // The rear sheet comes first so that the front one hides part of it. The front sheet is moved
    // down by 0.04 and shortened by as much, so both end at 0.92 of the edge.
    page(p, sheet.translated(s * 0.08, 0), QColor(170, 170, 170));
    page(p, sheet.translated(-s * 0.08, s * 0.04).adjusted(0, 0, 0, -s * 0.04), kGold);
  } else if (name == QLatin1String("history") || name == QLatin1String("calendar")) {
    if (name == QLatin1String("history")) {
      p.setPen(QPen(kInk, 1.4));
      p.setBrush(kPaper);
      p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
      p.setPen(QPen(kBlue, s * 0.07, Qt::SolidLine, Qt::RoundCap));
      // Both hands start at the centre: one points to twelve, the other to about four o'clock.
      p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.24));
      p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.68, s * 0.6));
    } else {
      const QRectF r(s * 0.12, s * 0.16, s * 0.76, s * 0.72);
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(kPaper);
      p.drawRect(r);
      p.fillRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 1, r.height() * 0.25), kRed);
      p.setPen(QPen(kInk, 1));
      // Twelve dots stand for the days: columns at 0.2 to 0.8 of the width, rows at 0.45, 0.62 and
      // 0.79 of the height, below the red band that ends at 0.25.
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
          p.drawPoint(QPointF(r.left() + r.width() * (0.2 + 0.2 * col), r.top() + r.height() * (0.45 + 0.17 * row)));
    }
  } else if (name == QLatin1String("lens")) {
    p.setPen(QPen(kBlue.darker(130), 1.4));
    // The bright centre lies a little up and to the left of the circle's middle, which makes the
    // disc look curved.
    QRadialGradient g(QPointF(s * 0.42, s * 0.4), s * 0.4);
    g.setColorAt(0, QColor(236, 246, 255));
    g.setColorAt(1, QColor(120, 176, 232));
    p.setBrush(g);
    p.drawEllipse(QRectF(s * 0.14, s * 0.14, s * 0.72, s * 0.72));
  } else if (name == QLatin1String("money")) {
    coin(p, QPointF(s * 0.38, s * 0.58), s * 0.26);
    coin(p, QPointF(s * 0.62, s * 0.4), s * 0.26);
  } else if (name == QLatin1String("ledger")) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(150, 90, 60));
    p.drawRect(QRectF(s * 0.18, s * 0.1, s * 0.64, s * 0.8));
    p.setBrush(kPaper);
    p.drawRect(QRectF(s * 0.3, s * 0.2, s * 0.44, s * 0.22));
    p.setPen(QPen(kGold, s * 0.05));
    p.drawLine(QPointF(s * 0.24, s * 0.1), QPointF(s * 0.24, s * 0.9));
  } else if (name == QLatin1String("exit")) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(150, 100, 70));
    p.drawRect(QRectF(s * 0.18, s * 0.1, s * 0.4, s * 0.8));
    p.setPen(QPen(kRed, s * 0.09, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.44, s * 0.5), QPointF(s * 0.86, s * 0.5));
    p.drawLine(QPointF(s * 0.86, s * 0.5), QPointF(s * 0.72, s * 0.36));
    p.drawLine(QPointF(s * 0.86, s * 0.5), QPointF(s * 0.72, s * 0.64));
  } else if (name == QLatin1String("price")) {
    QPolygonF tag;
    // Five corners, starting at the tip on the left; the hole sits at 0.34, just behind the tip.
    tag << QPointF(s * 0.1, s * 0.5) << QPointF(s * 0.4, s * 0.18) << QPointF(s * 0.88, s * 0.18)
        << QPointF(s * 0.88, s * 0.82) << QPointF(s * 0.4, s * 0.82);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(250, 214, 120));
    p.drawPolygon(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(s * 0.34, s * 0.5), s * 0.06, s * 0.06);
  } else if (name == QLatin1String("template")) {
    page(p, sheet, QColor(120, 90, 170));
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    // page leaves the paper colour in the brush; without clearing it the dashed frame would paint
    // over the text lines.
    p.setBrush(Qt::NoBrush);
    p.drawRect(sheet.adjusted(s * 0.08, s * 0.2, -s * 0.08, -s * 0.08));
  } else if (name == QLatin1String("glasses")) {
    glasses(p, QRectF(s * 0.06, s * 0.2, s * 0.88, s * 0.6), kInk);
  } else if (name == QLatin1String("search") || name == QLatin1String("query")) {
    magnifier(p, s, name == QLatin1String("query") ? kBlue : kInk);
  } else if (name == QLatin1String("card")) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(92, 150, 210));
    p.drawRoundedRect(QRectF(s * 0.08, s * 0.22, s * 0.84, s * 0.56), s * 0.08, s * 0.08);
    // fillRect draws no outline, so the stripe runs from edge to edge of the card.
    p.fillRect(QRectF(s * 0.08, s * 0.32, s * 0.84, s * 0.1), kInk);
    p.fillRect(QRectF(s * 0.18, s * 0.56, s * 0.2, s * 0.1), kGold);
  } else if (name == QLatin1String("info")) {
    p.setPen(QPen(kBlue.darker(120), 1.2));
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(s * 0.5, s * 0.31), s * 0.06, s * 0.06);
    p.drawRect(QRectF(s * 0.45, s * 0.42, s * 0.1, s * 0.32));
  } else if (name == QLatin1String("person") || name == QLatin1String("staff")) {
    // Both names share the figure; the staff picture has a dark coat and a red bar down its
    // middle.
    person(p, s * 0.5, s * 0.06, s * 0.9, name == QLatin1String("staff") ? kInk : kBlue);
    if (name == QLatin1String("staff")) {
      p.setPen(Qt::NoPen);
      p.setBrush(kRed);
      p.drawRect(QRectF(s * 0.47, s * 0.5, s * 0.06, s * 0.3));
    }
  } else if (name == QLatin1String("people")) {
    // The larger figure is drawn second and overlaps the first, so it appears in front.
    person(p, s * 0.34, s * 0.1, s * 0.8, kGreen);
    person(p, s * 0.64, s * 0.04, s * 0.9, kBlue);
  } else if (name == QLatin1String("truck")) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kGreen);
    p.drawRect(QRectF(s * 0.06, s * 0.26, s * 0.54, s * 0.42));
    p.setBrush(kGold);
    p.drawRect(QRectF(s * 0.6, s * 0.4, s * 0.3, s * 0.28));
    // The wheels follow the body and the cab because they cover the lower edge of both, at 0.68.
    p.setBrush(kInk);
    p.drawEllipse(QPointF(s * 0.26, s * 0.74), s * 0.09, s * 0.09);
    p.drawEllipse(QPointF(s * 0.72, s * 0.74), s * 0.09, s * 0.09);
  } else if (name == QLatin1String("store")) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(220, 120, 80));
    QPolygonF roof;
    roof << QPointF(s * 0.06, s * 0.44) << QPointF(s * 0.5, s * 0.1) << QPointF(s * 0.94, s * 0.44);
    p.drawPolygon(roof);
    p.setBrush(kPaper);
    p.drawRect(QRectF(s * 0.16, s * 0.44, s * 0.68, s * 0.46));
    p.setBrush(QColor(150, 100, 70));
    // The door ends at 0.9 of the edge, the same height as the wall's foot.
    p.drawRect(QRectF(s * 0.4, s * 0.58, s * 0.2, s * 0.32));
  } else if (name == QLatin1String("disk")) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kBlue);
    p.drawRect(QRectF(s * 0.14, s * 0.14, s * 0.72, s * 0.72));
    p.setBrush(kPaper);
    p.drawRect(QRectF(s * 0.28, s * 0.14, s * 0.44, s * 0.26));
    p.drawRect(QRectF(s * 0.24, s * 0.56, s * 0.52, s * 0.3));
  } else if (name == QLatin1String("gear")) {
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(QColor(160, 168, 180));
    QPolygonF g;
    // Sixteen points, 22.5 degrees apart, alternate between radius 0.42 and 0.32, which gives
    // eight teeth. Point 0 lies at (0.92 s, 0.5 s), point 1 on the inner radius.
    for (int i = 0; i < 16; ++i) {
      const qreal a = i * M_PI / 8;
      const qreal r = (i % 2 == 0) ? s * 0.42 : s * 0.32;
      g << QPointF(s * 0.5 + r * qCos(a), s * 0.5 + r * qSin(a));
    }
    p.drawPolygon(g);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.12, s * 0.12);
  } else if (name == QLatin1String("start")) {
    p.setPen(QPen(kGreen.darker(130), 1.2));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.4, s * 0.4);
    QPolygonF play;
    play << QPointF(s * 0.4, s * 0.3) << QPointF(s * 0.72, s * 0.5) << QPointF(s * 0.4, s * 0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(play);
  } else {
    // No brush has been set on the fresh painter at this point, so the frame stays empty.
    p.setPen(QPen(kInk, 1));
    p.drawRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
  }
}

}  // namespace

QIcon drawnIcon(const QString& name, int size) {
  QIcon icon;
  // Draws the picture anew for each scale instead of enlarging it: size 32 yields pixmaps of 32
  // and 64 pixels, and QIcon chooses between them by the size it has to paint.
  for (int scale : {1, 2}) {
    QPixmap pm(size * scale, size * scale);
    // A new pixmap has undefined content, so it is cleared before the painter starts.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    // A third of the edge in whole pixels, 10 for 32 and 21 for 64. The lower bound of 6 keeps
    // tiny icons at a usable size, as setPixelSize needs a value above zero.
    f.setPixelSize(qMax(6, size * scale / 3));
    f.setBold(true);
    p.setFont(f);
    draw(p, name, size * scale);
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

QPixmap drawnArrow(const QString& direction, int width, int height) {
  QPixmap pm(width, height);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The horizontal arrow is the starting value, so "right" and unknown directions both give it.
  QPointF from(width * 0.1, height * 0.5), to(width * 0.9, height * 0.5);
  if (direction == QLatin1String("upright")) {
    from = QPointF(width * 0.12, height * 0.85);
    to = QPointF(width * 0.88, height * 0.15);
  } else if (direction == QLatin1String("downright")) {
    from = QPointF(width * 0.12, height * 0.15);
    to = QPointF(width * 0.88, height * 0.85);
  }
  const QColor c(70, 96, 140);
  p.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap));
  const QLineF line(from, to);
  // The shaft stops ten pixels before the tip, so that its thick round end does not show past the
  // point. At width 100 the line runs from 10 to 90 and the shaft ends at 80. The line must be
  // longer than ten pixels.
  QLineF shaft(from, line.pointAt(1 - 10.0 / line.length()));
  p.drawLine(shaft);
  // y grows downwards, so "upright" has a negative angle; the sine and cosine below use the same
  // axes and need no correction.
  const qreal angle = qAtan2(to.y() - from.y(), to.x() - from.x());
  QPolygonF head;
  // The two rear corners lie 13 pixels from the tip, 0.45 radians to either side. On a horizontal
  // arrow that is about 11.7 pixels back, so the head covers the end of the shaft.
  head << to << QPointF(to.x() - 13 * qCos(angle - 0.45), to.y() - 13 * qSin(angle - 0.45))
       << QPointF(to.x() - 13 * qCos(angle + 0.45), to.y() - 13 * qSin(angle + 0.45));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPolygon(head);
  return pm;
}

}  // namespace client
