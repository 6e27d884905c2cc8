// Registers the Zazireru methods of the server's administration with the session dispatcher.
#pragma once

namespace admin {
void registerMethods();
}
