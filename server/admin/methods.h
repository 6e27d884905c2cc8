// Registers the Zazireru methods of the server's administration in the method registry.
#pragma once

namespace admin {
void registerMethods();
}
