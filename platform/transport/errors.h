// Failures of the transport: kinds on the wire, the server-side error that carries a kind, and the
// client-side failures that the client's failure handler turns into its messages.
#pragma once

#include <QString>

#include <stdexcept>

namespace transport {

// Error kinds of a reply {"ok": false, "error": {"kind": ..., "message": ...}}.
namespace kind {
inline constexpr const char* Refused = "refused";    // not logged in, no right, a statement the guards deny
inline constexpr const char* Invalid = "invalid";    // malformed request
inline constexpr const char* Sql = "sql";            // statement error; the message is SQLite's
inline constexpr const char* Conflict = "conflict";  // apply: a row changed since it was read
inline constexpr const char* Busy = "busy";          // the database stayed locked past the busy timeout
inline constexpr const char* Method = "method";      // a method's own error text
inline constexpr const char* Internal = "internal";  // anything else; logged in full on the server
inline constexpr const char* Cancelled = "cancelled";  // "open" stopped by the client's "cancel"
}  // namespace kind

// Causes of a refused "login" (the error's "cause"), for a client that acts on which it is.
namespace cause {
inline constexpr const char* WrongPassword = "wrongpassword";  // checked, and no match (or no such user)
inline constexpr const char* Wait = "wait";                    // too early after failures: not checked
inline constexpr const char* UnderWay = "underway";            // other tries of the name being checked: not checked
}  // namespace cause

// What a login turned back unchecked is told: other logins are being checked, try again in a moment.
// The server program's login gives it for tries of one name beyond those checked at once, the door to
// a connection that finds every place held by sessions waiting for their logins.
inline constexpr const char* kLoginsUnderWay = "正在验证其他登录，请稍后再试。";

// Thrown on the server side to answer a request with an error of a given kind (and a cause, where
// the reply says which of several a refusal is).
class RequestError : public std::runtime_error {
 public:
  RequestError(QString kind, const QString& message, QString cause = {})
      : std::runtime_error(message.toStdString()), kind_(std::move(kind)), message_(message), cause_(std::move(cause)) {}
  const QString& kind() const { return kind_; }
  const QString& message() const { return message_; }
  const QString& cause() const { return cause_; }

 private:
  QString kind_;
  QString message_;
  QString cause_;
};

// Client side. Every failure of a request derives from TransportError.
class TransportError : public std::runtime_error {
 public:
  explicit TransportError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Nobody listens at the address (or it cannot be reached within the connect timeout).
class ConnectRefusedError : public TransportError {
 public:
  using TransportError::TransportError;
};

// The server took the connection and closed it before the TLS handshake ended: a server turning
// connections back at its door (too many unfinished handshakes from one address, or a flood) does so.
// The address is right; trying again a little later may well get in.
class ClosedBeforeHandshakeError : public ConnectRefusedError {
 public:
  using ConnectRefusedError::ConnectRefusedError;
};

// The server showed another certificate than the one recorded for it at an earlier connection, and
// the system's trust store does not vouch for it: the connection was dropped before anything was sent.
class CertificateChangedError : public ConnectRefusedError {
 public:
  CertificateChangedError(const QString& message, QString recorded, QString presented)
      : ConnectRefusedError(message), recorded_(std::move(recorded)), presented_(std::move(presented)) {}
  // Both are full SHA-256 fingerprints (certificateFingerprint).
  const QString& recorded() const { return recorded_; }
  const QString& presented() const { return presented_; }

 private:
  QString recorded_;
  QString presented_;
};

// The connection dropped, or was never open, while a request waited for its reply.
class ConnectionLostError : public TransportError {
 public:
  using TransportError::TransportError;
};

// The server answered the request with an error.
class ServerError : public TransportError {
 public:
  ServerError(QString kind, const QString& message, QString cause = {})
      : TransportError(message), kind_(std::move(kind)), cause_(std::move(cause)) {}
  const QString& kind() const { return kind_; }
  // Empty when the server named none (every server before causes were sent).
  const QString& cause() const { return cause_; }

 private:
  QString kind_;
  QString cause_;
};

// The database stayed locked past the server's busy timeout.
class BusyError : public ServerError {
 public:
  explicit BusyError(const QString& message) : ServerError(kind::Busy, message) {}
};

// apply: a row was changed or deleted by another writer since it was read; nothing was applied.
class ConflictError : public ServerError {
 public:
  explicit ConflictError(const QString& message) : ServerError(kind::Conflict, message) {}
};

// The request was given up by the caller (its wait hook asked to stop): a row request was stopped
// on the server, and the rows handed over so far are no result. Not a ServerError, so that no
// handler of statement errors takes it for one.
class CancelledError : public TransportError {
 public:
  using TransportError::TransportError;
};

}  // namespace transport
