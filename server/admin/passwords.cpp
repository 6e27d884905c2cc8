/*
 * Turns a password into one self-describing text and later checks a typed password against it.
 * HashPassword and CheckPassword share derive, so a check repeats the hashing with the salt,
 * rounds and hash length read from the stored text. IsOlderHash looks at the round count alone and
 * expects a text that CheckPassword has already accepted.
 */
#include "passwords.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace admin {

namespace {

const QLatin1String kMethod{"pbkdf2-sha256"};
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored text cannot make a check run for minutes.
constexpr int kMaxIterations = 10000000;

// The password is hashed as UTF-8; another encoding would invalidate the stored hashes of
// non-ASCII passwords.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations, int length) {
  const QByteArray utf8 = password.toUtf8();
  QByteArray out(length, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        int(salt.size()), iterations, EVP_sha256(), length,
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return out;
}

}  // namespace

QString HashPassword(const QString& password, int iterations) {
  if (password.isEmpty()) return QString();
  iterations = std::clamp(iterations, 1, kMaxIterations);
  QByteArray salt(kSaltBytes, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
    throw std::runtime_error("no random bytes for a password salt");
  const QByteArray hash = derive(password, salt, iterations, kHashBytes);
  // Base64 has no '$', so the split in CheckPassword gives back exactly four parts.
  return QStringList{kMethod, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                     QString::fromLatin1(hash.toBase64())}
      .join(QLatin1Char('$'));
}

bool CheckPassword(const QString& stored, const QString& typed) {
  if (stored.isEmpty()) return typed.isEmpty();
  const QStringList parts = stored.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts.at(0) != kMethod) return false;
  bool ok = false;
  const int iterations = parts.at(1).toInt(&ok);
  if (!ok || iterations < 1 || iterations > kMaxIterations) return false;
  const auto decode = [](const QString& text, QByteArray& out) {
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    out = *r;
    return bool(r) && !out.isEmpty();
  };
  QByteArray salt, expected;
  // The stored hash's length sets how much is derived. SHA-256 gives 32 bytes per block and each
  // block costs the full rounds, so 64 bytes caps the work at two blocks.
  if (!decode(parts.at(2), salt) || !decode(parts.at(3), expected) || expected.size() > 64) return false;
  const QByteArray actual = derive(typed, salt, iterations, int(expected.size()));
  return CRYPTO_memcmp(actual.constData(), expected.constData(), size_t(expected.size())) == 0;
}

bool IsOlderHash(const QString& stored, int iterations) {
  if (stored.isEmpty()) return false;
  const QStringList parts = stored.split(QLatin1Char('$'));
  // Clamped as in HashPassword: with a setting of 20000000 a new hash carries 10000000 rounds and
  // must not count as older.
  return parts.size() == 4 && parts.at(1).toInt() < std::clamp(iterations, 1, kMaxIterations);
}

}  // namespace admin
