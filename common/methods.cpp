/*
 * Holds the table of callable methods and finds a row by name or by dispatch id. The list is built
 * once, on the first request, and does not change afterwards, so the pointers the two finders
 * return stay valid until the program's static objects are destroyed. Both finders scan from the
 * front and stop at the first match, so a new row needs an id of its own and a name that differs
 * from the others by more than case.
 */
#include "methods.h"

namespace common {

namespace {

QList<ZazireruMethod> makeMethods() {
  // The usual name of the output parameter, but not that of every row: makeskd_query and
  // makefkd_query have retunstring, makeywdj_checkinfo has resturnstring. Take the name from the
  // row's replyParameter rather than assuming this one.
  const QString rs = QStringLiteral("returnstring");
  const QStringList none;
  const QStringList p{QStringLiteral("pstring")};
  auto m = [&](const char* name, int id, QStringList args, unsigned replies, const QString& param) {
    // A row that answers nothing loses its parameter name here, so closedatabase can pass rs like
    // its neighbours and still end up with an empty replyParameter.
    return ZazireruMethod{QString::fromLatin1(name), id, std::move(args), replies, replies == NoReply ? QString() : param};
  };
  // The reply kinds are bits joined with |: writeBaseinfo has 2 + 4 + 1 + 8 + 512 = 527, so test a
  // kind with & and not with ==. A row's position says nothing about its id; backup, with 19,
  // follows 29.
  return {
      m("writeBaseinfo", 1, {"wname", "dotype", "key", "data1", "ifautonumber"},
        IdReply | KeyReply | StatusReply | MessageReply | EmptyReply, rs),
      m("writebegininfo", 2, {"wname", "dotype", "key", "data1", "pstring"},
        IdReply | KeyReply | StatusReply | MessageReply | EmptyReply, rs),
      m("writecheckinfo", 3, {"wname", "dotype", "key", "data1", "data2", "ifautonumber", "ifkhautonumber"},
        IdReply | KeyReply | StatusReply | EmptyReply, rs),
      m("shcheck", 4, {"djtype", "key", "dotype", "pstring"},
        StatusReply | MessageReply | QuestionReply | MessageListReply, rs),
      m("makejhd_query", 5, {"pstring", "cxname"}, MessageReply, rs),
      m("makeskd_query", 6, p, IdReply, QStringLiteral("retunstring")),
      m("makemb_query", 7, p, MessageReply, rs),
      m("pypk_qdetail", 8, p, MessageReply, rs),
      m("yjc", 9, p, MessageReply, rs),
      m("njc", 10, none, MessageReply, rs),
      m("xtcj", 11, p, MessageReply, rs),
      m("setparam", 12, p, LoginReply, rs),
      m("xtpz", 13, p, StatusReply, rs),
      m("writeuserinfo", 14, {"dotype", "pstring"}, StatusReply | MessageReply, rs),
      m("userright", 15, {"pstring1", "pstring2", "pstring3", "pstring4"}, StatusReply, rs),
      m("khclear", 16, none, StatusReply, rs),
      m("copygz", 17, p, StatusReply, rs),
      m("zyqd", 18, p, MessageReply, rs),
      m("makejhd_checkinfo", 20, p, IdReply, rs),
      m("drbeforedata", 21, {"pstring", "backuptype"}, StatusReply, rs),
      m("dckqdata", 22, p, StatusReply, rs),
      m("dcalldata", 23, p, StatusReply, rs),
      m("dralldata", 24, none, StatusReply | MessageReply, rs),
      m("fdtozb", 25, p, StatusReply | MessageReply, rs),
      m("drfddata", 26, none, StatusReply | MessageReply, rs),
      m("makexsd_checkinfo", 27, p, IdReply, rs),
      m("makeywdj_checkinfo", 28, p, IdReply, QStringLiteral("resturnstring")),
      m("makejhdd_main", 29, none, IdReply, rs),
      m("backup", 19, none, StatusReply, rs),
      m("restore", 31, p, StatusReply, rs),
      m("makedbd_query", 30, p, MessageReply, rs),
      m("closedatabase", 33, none, NoReply, rs),
      m("getzt", 34, none, NameListReply, rs),
      m("setzt", 35, {"ztname"}, StatusReply | EmptyReply, rs),
      m("Isactive", 36, none, NoReply, rs),
      m("makexsdd_query", 301, p, IdReply, rs),
      m("makejhdd_query", 302, p, IdReply, rs),
      m("makefkd_query", 37, p, IdReply, QStringLiteral("retunstring")),
      m("maketjd_query", 38, p, MessageReply, rs),
      m("fyj", 39, none, MessageReply, rs),
      m("updatenewsid", 40, {"newsid"}, NoReply, rs),
      m("ifgetnews", 41, none, NewsReply, rs),
      m("errorcl", 42, none, StatusReply, rs),
      m("writeinfo", 43, {"wname", "dotype", "data1"}, StatusReply, rs),
      m("copyqx", 44, {"sname", "dname"}, StatusReply, rs),
  };
}

}  // namespace

const QList<ZazireruMethod>& ZazireruMethods() {
  // A function-local static is initialised once even when several threads make the first call.
  static const QList<ZazireruMethod> methods = makeMethods();
  return methods;
}

const ZazireruMethod* FindZazireruMethod(const QString& name) {
  // The loop variable must remain a reference: the address returned is that of the list's own
  // element, and a copy would be gone on return.
  for (const ZazireruMethod& method : ZazireruMethods())
    if (method.name.compare(name, Qt::CaseInsensitive) == 0) return &method;
  return nullptr;
}

// The ids have gaps, so a number inside the range may still find nothing: 32 gives nullptr, as
// does 45, while 301 and 302 exist.
const ZazireruMethod* FindZazireruMethod(int dispatchId) {
  for (const ZazireruMethod& method : ZazireruMethods())
    if (method.dispatchId == dispatchId) return &method;
  return nullptr;
}

}  // namespace common
