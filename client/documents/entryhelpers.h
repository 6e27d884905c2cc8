// Small helpers the entry window's handler files share.
#pragma once

#include "client/session/tdata.h"
#include "common/strings.h"
#include "platform/db/numbers.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>

namespace documents::entry {

inline const QString kRetail = QStringLiteral("零售单录入");
inline const QString kWholesale = QStringLiteral("批发单录入");

inline transport::ClientConnection& server() { return ::data->SocketConnection1; }
inline bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
// The right of a document type for an action ("录入", "审核"); the two sales share one.
inline QString documentRight(const QString& type, const QString& action) {
  const bool sale = type == QStringLiteral("零售单") || type == QStringLiteral("批发单");
  return (sale ? QStringLiteral("销售单") : type) + action + QStringLiteral("权限");
}
// The posting engine's two questions, recognised in its reply and answered by calling again with
// "yes" (one "yes" answers both).
inline const QString kOverLimitQuestion = QStringLiteral("的应收款已经超过其应收上限，是否继续发货。");
inline const QString kOpeningQuestion = QStringLiteral("本单据审核后，就意味着您已经进入了正轨");
// Posts ("审核") or reverses ("反冲") a document on the server; answer "yes" answers a question.
inline QString shcheck(const QString& type, qint64 id, const QString& action, const QString& answer) {
  return server().call(QStringLiteral("shcheck"), {type, QString::number(id), action, answer}).value_or(QString());
}
// What the window shows and cuts: binary residues of sums are not digits the user typed.
inline QString general(double v) { return db::formatReadable(v); }
inline std::optional<double> number(const QString& text) { return db::parseNumber(text.trimmed()); }
// Towards zero at n decimals.
inline double cut(double v, int n) {
  const double f = std::pow(10.0, n);
  return std::trunc(v * f + (v >= 0 ? 1e-9 : -1e-9)) / f;
}

// The value of a name=value item, nullopt when the list has no item of that name.
inline std::optional<QString> namedValue(const QStringList& list, const QString& name) {
  for (const QString& item : list)
    if (item.section(QLatin1Char('='), 0, 0) == name) return item.section(QLatin1Char('='), 1);
  return std::nullopt;
}
inline void setNamed(QStringList& list, const QString& name, const QString& value) {
  for (QString& item : list)
    if (item.section(QLatin1Char('='), 0, 0) == name) {
      item = name + QLatin1Char('=') + value;
      return;
    }
  list << name + QLatin1Char('=') + value;
}

}  // namespace documents::entry
