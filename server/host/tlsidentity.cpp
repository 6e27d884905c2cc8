#include "tlsidentity.h"

#include "ownerfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace host {

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(QString("cannot read " + path + ": " + f.errorString()).toStdString());
  return f.readAll();
}

void writeOwnerOnly(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!createOwnerOnly(path) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() ||
      !f.flush())
    throw std::runtime_error(QString("cannot write " + path + ": " + f.errorString()).toStdString());
}

}  // namespace

std::shared_ptr<const transport::TlsIdentity> serverIdentity(const QString& root, const QString& certificate,
                                                             const QString& key, QString* error) {
  const QDir dir(root);
  try {
    if (certificate.isEmpty() != key.isEmpty())
      throw std::runtime_error("tls-certificate and tls-key name a pair: give both or neither");
    if (!certificate.isEmpty())
      return std::make_shared<const transport::TlsIdentity>(
          transport::identityFromPem(readAll(dir.absoluteFilePath(certificate)), readAll(dir.absoluteFilePath(key))));
    const QString certPath = dir.filePath(kMadeCertificateFile);
    const QString keyPath = dir.filePath(kMadeKeyFile);
    if (!QFileInfo::exists(certPath) || !QFileInfo::exists(keyPath)) {
      // The key first: a start that stopped halfway leaves no certificate, and the next one makes both.
      QFile::remove(certPath);
      const transport::PemPair made = transport::makeSelfSignedPem(QStringLiteral("Lumora server"));
      writeOwnerOnly(keyPath, made.key);
      writeOwnerOnly(certPath, made.certificate);
    }
    keepOwnerOnly(keyPath);
    keepOwnerOnly(certPath);
    return std::make_shared<const transport::TlsIdentity>(transport::identityFromPem(readAll(certPath), readAll(keyPath)));
  } catch (const std::exception& e) {
    if (error) *error = QStringLiteral("the server's certificate: ") + QString::fromUtf8(e.what());
    return nullptr;
  }
}

}  // namespace host
