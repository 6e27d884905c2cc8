// The server's own settings: <root>/server.ini, overridden by the command line.
#pragma once

#include "serverstate.h"
#include "startup.h"

#include "platform/transport/server.h"

#include <QString>
#include <QStringList>

namespace host {

struct ServerConfig {
  QString usage;  // --help: the options to print; nothing else is read or made
  QString root;
  bool noWindow = false;
  transport::ServerOptions network;
  qint64 maxUploadBytes = ServerState::kDefaultMaxUploadBytes;  // key max-upload-bytes
  int passwordIterations = ServerState::kDefaultPasswordIterations;  // key password-iterations
  ConnectionDefaults connectionDefaults;
  sms::Settings sms;  // section [sms]
};

// Reads <root>/server.ini (writing the shipped one first when it is missing), then the command line.
// A malformed option fills *error and leaves the rest unspecified. --help fills usage alone and
// touches nothing on disk.
ServerConfig loadServerConfig(const QStringList& arguments, QString* error);

}  // namespace host
