// The server's interface Zazireru: every method the client can call, with its dispatch id, its
// text arguments and what it answers. The server dispatches by this table and the client checks
// its calls against it, so names and argument counts cannot drift apart.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace common {

// What a method may answer; several kinds are combined where the answer depends on the call.
enum ReplyKind : unsigned {
  NoReply = 0,              // the method answers nothing
  StatusReply = 1u << 0,    // "true" / "false"
  IdReply = 1u << 1,        // new id in decimal, or "false"
  KeyReply = 1u << 2,       // the key argument as received (a modify), or "false"
  MessageReply = 1u << 3,   // a sentence the client shows unchanged, or "false"
  QuestionReply = 1u << 4,  // a message the client confirms by calling again with "yes"
  MessageListReply = 1u << 5,
  NameListReply = 1u << 6,
  LoginReply = 1u << 7,
  NewsReply = 1u << 8,
  EmptyReply = 1u << 9,     // the empty text (a call that reaches no reply)
};

struct ZazireruMethod {
  QString name;
  int dispatchId = 0;
  QStringList arguments;    // names, in call order; every argument is a text
  unsigned replies = NoReply;
  QString replyParameter;   // name of the output parameter; empty when the method answers nothing

  bool answers() const { return replies != NoReply; }
};

// The 45 methods in interface order (which is not the order of their dispatch ids).
const QList<ZazireruMethod>& ZazireruMethods();

// The method of that name, compared without regard to ASCII case as late-bound calls were; nullptr
// when there is none.
const ZazireruMethod* FindZazireruMethod(const QString& name);
const ZazireruMethod* FindZazireruMethod(int dispatchId);

}  // namespace common
