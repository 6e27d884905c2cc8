/*
 * Creates the server's TLS key and certificate, loads them back from PEM, and turns certificate
 * digests into text that people can compare. makeSelfSignedPem builds everything in memory with
 * OpenSSL and returns two PEM texts of the kind identityFromPem accepts. That function parses its
 * input twice: Qt supplies the objects it returns, OpenSSL checks that key and certificate match.
 * Errors leave as exceptions, and the unique_ptr aliases free the OpenSSL objects on the way out.
 */
#include "tls.h"

#include <QCryptographicHash>
#include <QSslSocket>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace transport {

namespace {

// The free function is a template argument, so the deleter carries no state and the aliases below
// need only the raw pointer.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Bignum = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("cannot make the server's key: ") + what); }

QByteArray bioBytes(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // The pointer leads into the BIO's own buffer, so the bytes are copied here to outlive it.
  return QByteArray(data, int(n));
}

bool addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed here whether or not adding it worked.
  X509_EXTENSION_free(ext);
  return ok;
}

}  // namespace

PemPair makeSelfSignedPem(const QString& commonName) {
  Key key(EVP_EC_gen("P-256"));
  if (!key) fail("key generation");
  Cert cert(X509_new());
  // Versions count from zero: 2 means X.509 v3, which the extensions below require.
  if (!cert || X509_set_version(cert.get(), 2) != 1) fail("certificate");
  Bignum serial(BN_new());
  // 127 random bits fit in 16 bytes with the sign bit clear, so the serial stays positive and
  // under the 20-byte limit of X.509.
  if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    fail("serial number");
  // Starting a day in the past lets a client whose clock runs up to 24 hours slow accept a new
  // certificate.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 20L * 365 * 24 * 3600))
    fail("validity");
  if (X509_set_pubkey(cert.get(), key.get()) != 1) fail("public key");
  // The name still belongs to the certificate and must not be freed. The issuer is copied from it,
  // so the CN has to be added first.
  X509_NAME* name = X509_get_subject_name(cert.get());
  const QByteArray cn = commonName.toUtf8();
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                                 int(cn.size()), -1, 0) != 1 ||
      X509_set_issuer_name(cert.get(), name) != 1)
    fail("name");
  if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature") ||
      !addExtension(cert.get(), NID_ext_key_usage, "serverAuth"))
    fail("extensions");
  // Signing comes last because the signature covers all fields set above. Success returns the
  // signature's length, not 1.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) fail("signature");

  Bio certOut(BIO_new(BIO_s_mem()));
  Bio keyOut(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted; identityFromPem has no way to pass a
  // passphrase.
  if (!certOut || !keyOut || PEM_write_bio_X509(certOut.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    fail("PEM");
  return PemPair{bioBytes(certOut.get()), bioBytes(keyOut.get())};
}

TlsIdentity identityFromPem(const QByteArray& certificate, const QByteArray& key) {
  TlsIdentity id;
  const QList<QSslCertificate> certs = QSslCertificate::fromData(certificate, QSsl::Pem);
  if (certs.isEmpty() || certs.first().isNull()) throw std::runtime_error("the certificate is not a PEM certificate");
  id.certificate = certs.first();
  // QSslKey must be told the algorithm, so each is tried until one gives a key that is not null.
  for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
    id.key = QSslKey(key, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (!id.key.isNull()) break;
  }
  if (id.key.isNull()) throw std::runtime_error("the private key is not a PEM key without a passphrase");
  Bio certIn(BIO_new_mem_buf(certificate.constData(), int(certificate.size())));
  Bio keyIn(BIO_new_mem_buf(key.constData(), int(key.size())));
  // This reads the first certificate in the text, the same one Qt returned above; in a chain, the
  // server's own must therefore come first.
  Cert x(certIn ? PEM_read_bio_X509(certIn.get(), nullptr, nullptr, nullptr) : nullptr);
  Key k(keyIn ? PEM_read_bio_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!x || !k || X509_check_private_key(x.get(), k.get()) != 1)
    throw std::runtime_error("the private key does not belong to the certificate");
  return id;
}

QString certificateFingerprint(const QSslCertificate& certificate) {
  return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex().toUpper());
}

QString shortFingerprint(const QString& fingerprint) {
  // Normalizing first keeps separators from counting towards the 20 digits, which make five
  // groups.
  const QString digits = normalizedFingerprint(fingerprint).left(20);
  QStringList groups;
  for (qsizetype i = 0; i < digits.size(); i += 4) groups << digits.mid(i, 4);
  return groups.join(QLatin1Char('-'));
}

QString normalizedFingerprint(const QString& typed) {
  QString out;
  for (const QChar c : typed)
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
      out += c.toUpper();
  return out;
}

bool tlsAvailable() { return QSslSocket::supportsSsl(); }

}  // namespace transport
