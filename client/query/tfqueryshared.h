// What the files of the query window TFquery share: the tables of its kinds (querytables.inc), the
// number and text forms of the result grid, and one result row read by field name. Only the
// TFquery files include it, each compiled on its own (the tables live in an unnamed namespace).
#pragma once

#include "client/query/busywindow.h"
#include "client/query/attendance.h"
#include "client/session/session.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/transport/dataset.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QVariant>

#include <cmath>
#include <stdexcept>

#include "querytables.inc"

namespace {

const QString kLensKinds[] = {"镜片库存查询", "隐形眼镜库存查询", "镜片销售查询", "隐形眼镜销售查询",
                              "镜片进货查询", "隐形眼镜进货查询", "镜片销售订单统计", "镜片进货订单统计"};
using query::BusyWindow;

const QStringList kSharesKinds{"商品销售查询", "客户销售查询", "职员销售查询", "仓库销售查询", "品牌销售查询", "验光师销售查询"};
const QStringList kMaskedCaptions{"成本均价", "库存金额", "销售毛利", "毛利比重", "销售成本", "本期创利", "调拨毛利",
                                  "借进金额", "借出金额", "还出金额", "还回金额", "平均进价", "进货金额"};
const QString kMask = QStringLiteral("...");

inline const KindRow* kindRow(const QString& kind) {
  for (const KindRow& k : kKinds)
    if (kind == QString::fromUtf8(k.kind)) return &k;
  return nullptr;
}

// The general form of a number: up to 15 significant digits, fixed unless very small or very large.
inline QString general(double v) {
  if (v == 0) return QStringLiteral("0");
  return QString::number(v, 'g', 15);
}
// Everything after the second digit behind the point is dropped; nothing is rounded or padded.
inline QString cutTwo(const QString& text) {
  if (text.count(QLatin1Char('.')) != 1) return text;
  const int dot = text.indexOf(QLatin1Char('.'));
  return text.left(dot + 3);
}
inline QString floatText(double v) { return std::fabs(v) < 0.00001 ? QStringLiteral("0") : general(v); }
inline double cellNumber(const QString& text) { return db::parseNumber(text).value_or(0); }

inline bool isFloatType(const QString& type) { return db::isNumericType(type) && !db::isIntegerType(type); }
using db::isIntegerType;

// One of the twelve count columns of 迟到早退查询.
inline bool attendanceColumn(const QString& caption) {
  for (const query::ShiftEvent& e : query::shiftEvents())
    if (caption == e.event || caption == e.lateColumn) return true;
  return false;
}

// Days from a date text to the business date.
inline QString daysSince(const QString& date) {
  if (date.isEmpty()) return {};
  const QDate from = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
  const QDate to = QDate::fromString(client::sessionWorkDate(), QStringLiteral("yyyy-MM-dd"));
  if (!from.isValid() || !to.isValid()) throw std::runtime_error(QString("'" + date + "' is not a valid date").toStdString());
  return QString::number(from.daysTo(to));
}

inline QToolButton* speedButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setAutoRaise(false);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// One result row's field by name.
struct ResultRowView {
  const transport::OpenResult& r;
  int row;
  int index(const QString& name) const {
    for (int i = 0; i < r.columns.size(); ++i)
      if (r.columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  QVariant at(int i) const { return r.rows.at(row).value(i); }
  QString text(int i) const {
    const QVariant v = at(i);
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return db::formatNumber(v.toDouble());
    return v.toString();
  }
  double number(const QString& name) const {
    const int i = index(name);
    return i < 0 ? 0 : at(i).toDouble();
  }
  QString textOf(const QString& name) const {
    const int i = index(name);
    return i < 0 ? QString() : text(i);
  }
};

}  // namespace
