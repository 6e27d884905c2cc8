// Registers shcheck with the session dispatcher and installs the branches that are carried out.
#pragma once

namespace posting {
void registerMethods();
}
