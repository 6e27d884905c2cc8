/*
 * Sorts an exception by its type into notices and a decision whether the program must end.
 * handleFailure carries that decision out, and guarded wraps a handler's body so that a
 * std::exception stops there. saveFailureText stands apart: it only picks the wording for a failed
 * save.
 */
#include "failures.h"

#include "programend.h"

#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

namespace client {

FailureAction failureAction(const std::exception& failure) {
  // The typed failures of the transport stand in for the texts the socket layer used to produce.
  if (dynamic_cast<const ServerBusyError*>(&failure)) return {{kServerBusy}, false};
  if (dynamic_cast<const transport::ConnectRefusedError*>(&failure)) return {{kNoDispatcher}, true};
  if (dynamic_cast<const transport::ConnectionLostError*>(&failure)) return {{kConnectionLost}, true};
  if (dynamic_cast<const transport::BusyError*>(&failure)) return {{kBusy}, false};
  if (dynamic_cast<const transport::ConflictError*>(&failure)) return {{kChangedMeanwhile}, false};
  if (dynamic_cast<const transport::CancelledError*>(&failure)) return {{}, false};  // given up by the user
  if (dynamic_cast<const AccountSetRefusedError*>(&failure)) return {{kBadAccountSet}, true};
  // The general transport test follows the specific ones, which keep their own notices.
  QString text;
  if (const auto* t = dynamic_cast<const transport::TransportError*>(&failure))
    text = t->message();
  else
    text = QString::fromUtf8(failure.what());
  return {{QStringLiteral("发生") + text + QStringLiteral("错误")}, false};
}

QString saveFailureText(const std::exception& failure, const QString& failed) {
  if (dynamic_cast<const transport::BusyError*>(&failure)) return kBusy;
  // Only kind Method with a non-empty message passes its own text on; other server errors get the
  // caller's text.
  if (const auto* e = dynamic_cast<const transport::ServerError*>(&failure);
      e && e->kind() == QLatin1String(transport::kind::Method) && !e->message().isEmpty())
    return e->message();
  return failed;
}

void handleFailure(const std::exception& failure) {
  const FailureAction action = failureAction(failure);
  // Notices come first, because the default end hook closes modal windows and leaves the event
  // loops.
  for (const QString& notice : action.notices) ui::information(notice);
  if (action.endsProgram) endProgram();
}

bool guarded(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    handleFailure(e);
  }
  return false;
}

}  // namespace client
