// The one way to the server: every room asks it for the process's connection instead of reaching
// into the data module (Tdata) itself.
#pragma once

#include "platform/transport/client.h"

#include <QCborMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace client {

// The process's one connection to the server, held by the data module. The module must exist (the
// main window makes it first; a window test that talks to a server makes its own).
transport::ClientConnection& connection();
// Whether there is a data module, and so a connection to ask: some windows also open in tests
// without one.
bool hasConnection();

// The login windows' requests (usernames, login, accountsetoptions, getzt, setzt) while no user is
// logged in: a connection the server closed at its login limit meanwhile is made again first,
// without a message, on the account set chosen before the login (Tdata::AwaitingLogin).
QCborMap requestBeforeLogin(const QString& op, const QCborMap& fields = {});
std::optional<QString> callBeforeLogin(const QString& method, const QStringList& args = {});
// A login went through on the connection.
void loggedIn();

}  // namespace client
