// A raw peer of the server that speaks TLS as any client does, taking whatever certificate the test
// server shows, and writes its frames by hand.
#pragma once

#include <QHostAddress>
#include <QSslSocket>

namespace testsupport {

// source: the loopback address the connection comes from (127.0.0.1 when empty).
inline bool connectEncrypted(QSslSocket& socket, quint16 port, int timeoutMs = 10000, const QString& source = {}) {
  socket.setPeerVerifyMode(QSslSocket::VerifyNone);
  if (!source.isEmpty() && !socket.bind(QHostAddress(source))) return false;
  socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
  return socket.waitForEncrypted(timeoutMs);
}

}  // namespace testsupport
