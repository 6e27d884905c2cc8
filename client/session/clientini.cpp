/*
 * Reads and writes the client's settings in one ini file under the given root. Each method opens
 * its own QSettings on the shared path, so the object caches no values. Reading the address also
 * writes starting values for empty entries, while the other readers leave the file unchanged.
 */
#include "clientini.h"

#include "platform/db/numbers.h"

#include <QDir>
#include <QSettings>

namespace client {

namespace {

const QString kIpAddress = QStringLiteral("ipaddress");
const QString kHost = QStringLiteral("host");
const QString kMode = QStringLiteral("ljfs");
const QString kPort = QStringLiteral("port");
const QString kBinPath = QStringLiteral("binpath");
const QString kFloppy = QStringLiteral("floppy");
const QString kPlain = QStringLiteral("plain");

// Trimming and lowercasing give one entry per server however it was typed: " SRV " with port 211
// becomes fingerprints/srv:211. Reading and recording must both build the key here.
QString fingerprintKey(const QString& address, quint16 port) {
  return QStringLiteral("fingerprints/%1:%2").arg(address.trimmed().toLower()).arg(port);
}

// A blank entry counts as missing and is overwritten with the start value.
QString readOrStart(QSettings& ini, const QString& key, const QString& start) {
  const QString value = ini.value(key).toString();
  if (!value.isEmpty()) return value;
  ini.setValue(key, start);
  return start;
}

}  // namespace

ClientIni::ClientIni(const QString& root) : path_(QDir(root).filePath(QStringLiteral("Qarn.ini"))) {}

ServerAddress ClientIni::readAddress() {
  ServerAddress a;
  QSettings ini(path_, QSettings::IniFormat);
  a.ipAddress = readOrStart(ini, kIpAddress, a.ipAddress);
  a.hostName = readOrStart(ini, kHost, a.hostName);
  a.connectMode = readOrStart(ini, kMode, a.connectMode);
  const QString port = readOrStart(ini, kPort, QStringLiteral("211"));
  const auto n = db::parseInteger(port.trimmed());
  // The range is checked before the cast, which would wrap 70000 to 4464. A rejected port leaves
  // the default in place and the file's text unchanged.
  if (n && *n > 0 && *n <= 65535) a.port = quint16(*n);
  return a;
}

void ClientIni::writeAddress(const ServerAddress& address) {
  QSettings ini(path_, QSettings::IniFormat);
  ini.setValue(kIpAddress, address.ipAddress);
  ini.setValue(kHost, address.hostName);
  ini.setValue(kMode, address.connectMode);
  ini.setValue(kPort, QString::number(address.port));
}

void ClientIni::writeBinPath(const QString& folder) {
  QSettings ini(path_, QSettings::IniFormat);
  ini.setValue(kBinPath, QDir::toNativeSeparators(folder));
}

QString ClientIni::removableDiskFolder() const {
  return QSettings(path_, QSettings::IniFormat).value(kFloppy).toString().trimmed();
}

QString ClientIni::recordedFingerprint(const QString& address, quint16 port) const {
  return QSettings(path_, QSettings::IniFormat).value(fingerprintKey(address, port)).toString().trimmed();
}

void ClientIni::recordFingerprint(const QString& address, quint16 port, const QString& fingerprint) {
  // The temporary is destroyed at the end of the statement, which writes the change out. An
  // earlier fingerprint under this key is replaced.
  QSettings(path_, QSettings::IniFormat).setValue(fingerprintKey(address, port), fingerprint);
}

// Only lowercase "true" counts; "True", "1" or a missing entry gives false.
bool ClientIni::plainConnection() const {
  return QSettings(path_, QSettings::IniFormat).value(kPlain).toString().trimmed() == QLatin1String("true");
}

}  // namespace client
