// The one way to the server: every room asks it for the process's connection instead of reaching
// into the data module (Tdata) itself.
#pragma once

#include "platform/transport/client.h"

namespace client {

// The process's one connection to the server, held by the data module. The module must exist (the
// main window makes it first; a window test that talks to a server makes its own).
transport::ClientConnection& connection();
// Whether there is a data module, and so a connection to ask: some windows also open in tests
// without one.
bool hasConnection();

}  // namespace client
