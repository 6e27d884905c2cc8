// What the files of the query window TFquery share: the tables of its kinds (querytables.inc), the
// number and text forms of the result grid, and one result row read by field name. Only the
// TFquery files include it, each compiled on its own (the tables live in an unnamed namespace).
#pragma once

#include "client/query/busywindow.h"
#include "client/query/celltext.h"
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
using query::cutText;
using query::cutTwo;
using query::floatText;
using query::general;
using query::kMask;

inline const KindRow* kindRow(const QString& kind) {
  for (const KindRow& k : kKinds)
    if (kind == QString::fromUtf8(k.kind)) return &k;
  return nullptr;
}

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

using query::ResultRowView;

}  // namespace
