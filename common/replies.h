// The texts that Zazireru methods answer, built and read the same way by the server and the client.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <optional>

namespace common::reply {

inline constexpr QLatin1String kTrue{"true"};
inline constexpr QLatin1String kFalse{"false"};
// The pstring with which the client confirms a QuestionReply by calling the method again.
inline constexpr QLatin1String kYes{"yes"};
// The refusal of a method that answers messages when the operator lacks the right.
inline const QString kNoRight = QStringLiteral("对不起，您没有此项操作的权限。");
// A write refused because another writer held the account set past the busy timeout: the transport's
// busy error, which the client shows in these words, and the reply of a method whose reply has room.
inline const QString kBusy = QStringLiteral("别的用户正在修改相同的数据，请稍候再进行修改。");

// The posting's refusal of a document without its sending store. The entry window names the field
// as its own caption does (出货仓库 on the shipped layouts).
inline const QString kShippingStore = QStringLiteral("发货仓库");
inline QString EnterStore(const QString& field) { return QStringLiteral("请录入") + field + QStringLiteral("。"); }
// A card names one customer: the refusal of a card another customer holds, in the window and the writer alike.
inline QString CardHeld(const QString& card) { return QStringLiteral("已存在会员卡号为【") + card + QStringLiteral("】的客户。"); }

// StatusReply: "true" or "false". Reading is exact: "True" is not "true".
inline QString Status(bool done) { return done ? QString(kTrue) : QString(kFalse); }
inline bool IsTrue(const QString& reply) { return reply == kTrue; }
inline bool IsFalse(const QString& reply) { return reply == kFalse; }

// A success that says one thing more (an import that passed over what it was meant to leave): "true",
// a line break and the note. Without a note it is "true" alone, as every older caller reads it.
inline QString TrueNoting(const QString& note) {
  return note.isEmpty() ? QString(kTrue) : QString(kTrue) + QLatin1Char('\n') + note;
}
// The note of a success, empty for "true" alone; nothing when the reply is no success.
inline std::optional<QString> ReadSuccess(const QString& reply) {
  if (reply == kTrue) return QString();
  if (reply.startsWith(QString(kTrue) + QLatin1Char('\n'))) return reply.mid(int(kTrue.size()) + 1);
  return std::nullopt;
}

// IdReply: the new row's id in decimal, or "false".
inline QString Id(qint64 id) { return QString::number(id); }
// The id of an IdReply; nothing for "false" or any text that is not a whole number.
inline std::optional<qint64> ReadId(const QString& reply) {
  bool ok = false;
  const qint64 id = reply.toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

// MessageListReply: every message preceded by "|".
inline QString MessageList(const QStringList& messages) {
  QString out;
  for (const QString& m : messages) out += QLatin1Char('|') + m;
  return out;
}
// The messages of a MessageListReply, the empty piece before the first "|" left out.
inline QStringList ReadMessageList(const QString& reply) {
  QStringList parts = reply.split(QLatin1Char('|'), Qt::KeepEmptyParts);
  if (!parts.isEmpty() && parts.front().isEmpty()) parts.removeFirst();
  return parts;
}

// NameListReply: names joined by "|", no separator before the first; empty for no name.
inline QString NameList(const QStringList& names) { return names.join(QLatin1Char('|')); }
inline QStringList ReadNameList(const QString& reply) {
  return reply.isEmpty() ? QStringList() : reply.split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

// LoginReply (setparam): the account set's database file name, "|" and the account-set name.
struct Login {
  QString databaseFile;
  QString accountSetName;
};
inline QString LoginText(const Login& login) { return login.databaseFile + QLatin1Char('|') + login.accountSetName; }
// The two parts split at the first "|"; nothing when the reply has none.
inline std::optional<Login> ReadLogin(const QString& reply) {
  const qsizetype bar = reply.indexOf(QLatin1Char('|'));
  if (bar < 0) return std::nullopt;
  return Login{reply.left(bar), reply.mid(bar + 1)};
}

// NewsReply (ifgetnews): the last notice id the user has seen when a newer notice exists, else "false".
inline QString News(std::optional<qint64> lastSeenId) { return lastSeenId ? Id(*lastSeenId) : QString(kFalse); }

}  // namespace common::reply
