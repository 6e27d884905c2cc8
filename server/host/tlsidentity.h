// The certificate and key the server shows its clients: the files server.ini names (tls-certificate
// and tls-key), else a pair the server makes in its root at the first start, as an SSH host key is
// made, and keeps owner-only there: never in the folders that snapshots, backups and exchange
// packages are made of.
#pragma once

#include "platform/transport/tls.h"

#include <QString>

#include <memory>

namespace host {

inline const QString kMadeCertificateFile = QStringLiteral("server-cert.pem");
inline const QString kMadeKeyFile = QStringLiteral("server-key.pem");

// certificate and key: the settings' paths (relative ones from the root); both empty for the made
// pair. A pair that cannot be read, or only one of the two named, fills *error.
std::shared_ptr<const transport::TlsIdentity> serverIdentity(const QString& root, const QString& certificate,
                                                             const QString& key, QString* error);

}  // namespace host
