// The server calls on a stored document that the entry window, the document lists and the query
// window share: the right of a type, and the posting engine's call with its questions.
#pragma once

#include "client/session/connection.h"

#include <QString>

namespace dialogs::entry {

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
  return client::connection().call(QStringLiteral("shcheck"), {type, QString::number(id), action, answer}).value_or(QString());
}

}  // namespace dialogs::entry
