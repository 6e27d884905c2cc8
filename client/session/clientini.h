// The workstation's own settings file, <root>/Qarn.ini, standing in for the registry key of the
// server address: ipaddress, host, ljfs, binpath and the port of the server, the removable disk's
// folder, the certificate fingerprints of the servers met (group fingerprints, by "address:port")
// and whether to connect without encryption (plain).
#pragma once

#include <QString>

namespace client {

struct ServerAddress {
  QString ipAddress = QStringLiteral("127.0.0.1");
  QString hostName = QStringLiteral("localhost");
  QString connectMode = QStringLiteral("IP");  // "IP" or "域名"
  quint16 port = 211;
};

inline const QString kModeIp = QStringLiteral("IP");
inline const QString kModeHost = QStringLiteral("域名");

class ClientIni {
 public:
  explicit ClientIni(const QString& root);
  QString path() const { return path_; }

  // Reads the address; every value that is missing or empty gets its start value written.
  ServerAddress readAddress();
  // Writes ipaddress, host, ljfs and the port back (an address typed as address:port sets the port).
  void writeAddress(const ServerAddress& address);
  void writeBinPath(const QString& folder);
  // The folder where a removable disk is mounted ("floppy"); empty when there is none. Archives
  // inside it are written in volumes.
  QString removableDiskFolder() const;

  // The fingerprint of the certificate the server at address and port showed when this workstation
  // first met it (or when the operator accepted a new one); empty for a server not met yet.
  QString recordedFingerprint(const QString& address, quint16 port) const;
  void recordFingerprint(const QString& address, quint16 port, const QString& fingerprint);
  // plain=true: connect without TLS, for a server set to allow it; off unless set.
  bool plainConnection() const;

 private:
  QString path_;
};

}  // namespace client
