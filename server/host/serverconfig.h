// The server's own settings: <root>/server.ini, overridden by the command line.
#pragma once

#include "startup.h"

#include <QString>
#include <QStringList>

namespace host {

struct ServerConfig {
  QString root;
  QString listen = QStringLiteral("0.0.0.0");
  int port = 211;
  int idleMs = 300000;
  qint64 maxFrameBytes = 64LL * 1024 * 1024;
  bool noWindow = false;
  ConnectionDefaults connectionDefaults;
};

// Reads <root>/server.ini (writing the shipped one first when it is missing), then the options.
// Fails with a message on a malformed option.
ServerConfig loadServerConfig(const QStringList& arguments, QString* error);

}  // namespace host
