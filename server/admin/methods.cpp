#include "methods.h"

#include "server/host/tglasses.h"

namespace admin {

void registerMethods() {}

}  // namespace admin
