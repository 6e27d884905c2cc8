// What the files of the entry window TFwcheck share: its settings rows, number and name=value helpers.
#pragma once

#include "client/documents/entryhelpers.h"
#include "client/session/connection.h"
#include "common/strings.h"
#include "platform/db/numbers.h"
#include "platform/transport/dataset.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace documents::wcheck {

using namespace documents::entry;

inline const QString kAssembly = QStringLiteral("拆装/生产单录入");
inline const QString kInspection = QStringLiteral("加工检测单录入");

inline QString quoted(const QString& s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// The f_value of the row name in a settings group, letter case of the name ignored; nullopt when absent.
inline std::optional<QString> setting(const transport::ClientDataset& rows, const QString& name) {
  for (int r = 0; r < rows.rowCount(); ++r)
    if (sameText(rows.text(r, QStringLiteral("name")), name)) return rows.text(r, QStringLiteral("f_value"));
  return std::nullopt;
}
inline bool flag(const transport::ClientDataset& rows, const QString& name) { return setting(rows, name).value_or(QString()) == QLatin1String("true"); }

inline void openSettings(transport::ClientDataset& ds, const QString& group) {
  // In id order: the configuration writes the discount rates as numbered rows, rate 1 first.
  ds.open(client::connection(), 2, QStringLiteral("select * from systemset where mkey=") + quoted(group) + QStringLiteral(" order by id"));
}

// General number format, as the grid and the totals show numbers.

inline QString cut2(const QString& text) { return common::FormatTwoDecimals(text); }


inline const QStringList kOptionNames = {QStringLiteral("自动打折"), QStringLiteral("打折依据"), QStringLiteral("购买次数积分率"),
                                  QStringLiteral("积分变为零的条件：折扣小于"), QStringLiteral("介绍人的积分比率"),
                                  QStringLiteral("可按介绍人打折"), QStringLiteral("销售时按成交金额积分")};

inline double toNumber(const QString& text) {
  const auto n = db::parseNumber(text.trimmed());
  if (!n) throw std::invalid_argument(QStringLiteral("'%1'不是有效的数值").arg(text).toStdString());
  return *n;
}

inline bool isGoodsKind(const QString& kind) {
  static const QStringList kinds = {"进货单录入", "进货退货单录入", "零售单录入", "批发单录入", "销售退货单录入", "拆装/生产单录入",
                                    "同价调拨单录入", "变价调拨单录入", "报损单录入", "报溢单录入", "商品调价单录入", "获赠单录入",
                                    "赠送单录入", "借出单录入", "借出还回单录入", "借转销售单录入", "借进单录入", "借进还出单录入",
                                    "借进转进货单录入", "进货订单录入", "零售订单录入", "销售订单录入"};
  return kinds.contains(kind);
}

// name=value lists: one item per name, the last value written wins.
inline void setNamedValue(QStringList& list, const QString& name, const QString& value) {
  for (QString& item : list)
    if (item.section(QLatin1Char('='), 0, 0) == name) {
      item = name + QLatin1Char('=') + value;
      return;
    }
  list << name + QLatin1Char('=') + value;
}

}  // namespace documents::wcheck
