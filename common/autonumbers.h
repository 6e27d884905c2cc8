// Automatic numbers that never repeat a taken one: goods codes are one per goods table, partner codes
// one per customer family, document numbers one per account set (whatever the type). NextAutoNumber (settings.h) passes over taken numbers; the entry window's
// preview does the same through the client's data provider, and an exchange import raises the
// counters past the numbers it brought.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace common {

// The family of a customer: the first level of its class ("/零售客户/会员" -> "/零售客户"); customers of
// different families may share a code.
QString CustomerFamily(const QString& customerClass);
// The family the numbers of a partner kind (零售客户, 批发客户, 供货商) live in; empty for other kinds.
QString NumberFamilyOfKind(const QString& kind);

// A statement on the account set with its bound values.
struct BoundQuery {
  QString sql{};
  QVariantList params{};
};
// The numbers of a kind's scope (goods for 商品, the customers of its family for the partner kinds,
// the document heads for 单据) from `from` up to `to`, in order, at most `limit` of them (-1: all; one
// column "number"); nothing for any other kind.
std::optional<BoundQuery> TakenNumbersQuery(const QString& kind, const QString& from, const QString& to, int limit);
// The first n from `n` on whose number prefix + n (six digits) is not taken in the kind's scope;
// fetch runs a statement of TakenNumbersQuery and answers its numbers (on the server's connection or
// through the client's data provider).
qint64 FirstFreeAutoNumber(const QString& kind, const QString& prefix, qint64 n,
                           const std::function<QStringList(const BoundQuery&)>& fetch);
// The counter a number stands for when the automatic numbering of that prefix can give it: the prefix
// and exactly six digits; nothing for any other number (typed, longer, another prefix).
std::optional<qint64> AutoNumberCounter(const QString& number, const QString& prefix);
// Raises the counter of a kind past the largest number of its scope that is the kind's prefix and
// six digits (numbers an import brought). Inside the caller's transaction.
void RaiseAutoNumberPast(db::Connection& c, const QString& kind);
// The same for one number a writer saves (typed, or a code changed by hand): the numbering never
// gives it again. Inside the caller's transaction.
void RaiseAutoNumberPast(db::Connection& c, const QString& kind, const QString& number);

}  // namespace common
