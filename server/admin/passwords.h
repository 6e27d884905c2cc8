// Passwords of users as userinfo.f_password keeps them: a random salt and a PBKDF2-HMAC-SHA256 hash
// in one text that names the method. Nothing here ever leaves the server.
#pragma once

#include <QString>

namespace admin {

// Rounds of PBKDF2 for new hashes: a few milliseconds per check. The count is kept in each stored
// text, so raising it later leaves older passwords valid.
inline constexpr int kPasswordIterations = 10000;

// The stored form of a password: "pbkdf2-sha256$<rounds>$<salt>$<hash>" (salt and hash in base64).
// An empty password is stored as the empty text: no password.
QString HashPassword(const QString& password);

// Whether a typed password matches the stored text. An empty stored text accepts only an empty
// entry; a stored text of any other form matches nothing. The hashes are compared in constant time.
bool CheckPassword(const QString& stored, const QString& typed);

}  // namespace admin
