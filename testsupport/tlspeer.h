// A raw peer of the server that speaks TLS as any client does, taking whatever certificate the test
// server shows, and writes its frames by hand.
#pragma once

#include <QSslSocket>

namespace testsupport {

inline bool connectEncrypted(QSslSocket& socket, quint16 port, int timeoutMs = 10000) {
  socket.setPeerVerifyMode(QSslSocket::VerifyNone);
  socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
  return socket.waitForEncrypted(timeoutMs);
}

}  // namespace testsupport
