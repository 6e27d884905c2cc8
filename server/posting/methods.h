// Registers shcheck in the method registry and installs the branches that are carried out.
#pragma once

namespace posting {
void registerMethods();
}
