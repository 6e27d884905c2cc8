// Who works on a connection: the login requests checked by the server ("usernames", "login",
// "setpassword", "changepassword") and the method setparam that sets the business date.
#pragma once

#include <QCborMap>
#include <QString>

namespace admin {
void registerLogin();
// A text field of a request; "invalid" when it is missing or not a text.
QString textField(const QCborMap& request, const QString& name);
}
