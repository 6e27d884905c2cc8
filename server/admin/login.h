// Who works on a connection: the login requests checked by the server ("usernames", "login",
// "setpassword", "changepassword") and the method setparam that sets the business date.
#pragma once

namespace admin {
void registerLogin();
}
