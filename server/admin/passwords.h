// Passwords of users as userinfo.f_password keeps them: a random salt and a PBKDF2-HMAC-SHA256 hash
// in one text that names the method. Nothing here ever leaves the server.
#pragma once

#include <QString>

namespace admin {

// The stored form of a password: "pbkdf2-sha256$<rounds>$<salt>$<hash>" (salt and hash in base64).
// An empty password is stored as the empty text: no password. The rounds are the server's setting
// password-iterations; each stored text keeps its own count, so raising it leaves older ones valid.
QString HashPassword(const QString& password, int iterations);

// Whether a stored text that checks is of an older form than a new hash would be (fewer rounds).
bool IsOlderHash(const QString& stored, int iterations);

// Whether a typed password matches the stored text. An empty stored text accepts only an empty
// entry; a stored text of any other form matches nothing. The hashes are compared in constant time.
bool CheckPassword(const QString& stored, const QString& typed);

}  // namespace admin
