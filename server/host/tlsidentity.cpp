#include "tlsidentity.h"

#include "ownerfiles.h"
#include "server/files/unfinished.h"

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

// Written under a temporary name, synced, then given its name: a stop never leaves a key or a
// certificate cut short under the name the next start reads.
void writeFinished(const QString& root, const QString& name, const QByteArray& bytes) {
  files::UnfinishedFile file(root, name, files::operation::kKeyPair);
  QFile f(file.path());
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
    throw std::runtime_error(QString("cannot write " + QDir(root).filePath(name) + ": " + f.errorString()).toStdString());
  f.close();
  file.publish();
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
    files::logRemoved(files::removeUnfinishedFiles(root), QStringLiteral("start-up"));
    if (!QFileInfo::exists(certPath)) {
      // The key first: a start that stopped halfway leaves no certificate, which no client has seen
      // then, and the next one makes both.
      const transport::PemPair made = transport::makeSelfSignedPem(QStringLiteral("Lumora server"));
      writeFinished(root, kMadeKeyFile, made.key);
      writeFinished(root, kMadeCertificateFile, made.certificate);
    }
    keepOwnerOnly(keyPath);
    keepOwnerOnly(certPath);
    try {
      return std::make_shared<const transport::TlsIdentity>(transport::identityFromPem(readAll(certPath), readAll(keyPath)));
    } catch (const std::exception& e) {
      // A new pair would change the fingerprint the clients trust: only the operator may decide that.
      throw std::runtime_error(QStringLiteral("%1 and %2 cannot be used (%3); move both files away and start the server again: "
                                              "it then makes a new pair, whose new fingerprint every client must trust anew")
                                   .arg(certPath, keyPath, QString::fromUtf8(e.what()))
                                   .toStdString());
    }
  } catch (const std::exception& e) {
    if (error) *error = QStringLiteral("the server's certificate: ") + QString::fromUtf8(e.what());
    return nullptr;
  }
}

}  // namespace host
