// Users, their rights and scopes: writeuserinfo, userright and copyqx.
#pragma once

#include <QString>

namespace admin {

// The longest user name, in characters: writeuserinfo and setusername refuse a longer one, and a login
// with a longer one is refused unchecked (no user can have it).
inline constexpr qsizetype kMaxUserNameLength = 64;
bool IsUserNameTooLong(const QString& name);
// The refusal of a longer name by the user writers.
QString UserNameTooLongMessage();

void registerUsers();

}  // namespace admin
