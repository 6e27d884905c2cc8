// Encryption of the wire: the server's certificate and key, and the fingerprints by which a client
// recognises a server it has met before.
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace transport {

// The certificate the server shows and the private key that goes with it.
struct TlsIdentity {
  QSslCertificate certificate;
  QSslKey key;
};

struct PemPair {
  QByteArray certificate;
  QByteArray key;
};

// A fresh private key (EC P-256) and a self-signed certificate for it, valid for twenty years, made
// as an SSH host key is made at a first start. Throws std::runtime_error when OpenSSL fails.
PemPair makeSelfSignedPem(const QString& commonName);

// The identity of a PEM certificate and key (RSA, EC or DSA). Throws std::runtime_error saying which
// of the two could not be read, or that they do not belong together.
TlsIdentity identityFromPem(const QByteArray& certificate, const QByteArray& key);

// SHA-256 of the certificate's DER form: 64 upper-case hexadecimal digits.
QString certificateFingerprint(const QSslCertificate& certificate);
// What a person compares and types: the first 20 digits of a fingerprint in groups of four
// ("3FA2-09BC-…").
QString shortFingerprint(const QString& fingerprint);
// A fingerprint as typed, for comparing: the hexadecimal digits alone, upper case.
QString normalizedFingerprint(const QString& typed);

// Whether Qt's TLS backend (OpenSSL) is there and loads.
bool tlsAvailable();

}  // namespace transport
