// Users, their rights and scopes: writeuserinfo, userright and copyqx.
#pragma once

namespace admin {
void registerUsers();
}
