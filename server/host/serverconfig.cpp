#include "serverconfig.h"

#include "common/rootdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

// Resources of a static library must be registered by hand.
static void registerServerResources() { Q_INIT_RESOURCE(server); }

namespace host {

namespace {

bool toInt(const QString& text, qint64 min, qint64 max, qint64* out) {
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  if (!ok || v < min || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

ServerConfig loadServerConfig(const QStringList& arguments, QString* error) {
  registerServerResources();
  ServerConfig cfg;
  cfg.root = common::resolveRoot(arguments);
  QDir().mkpath(cfg.root);
  const QString ini = QDir(cfg.root).filePath("server.ini");
  if (!QFileInfo::exists(ini)) {
    QFile::copy(QStringLiteral(":/server/server.ini"), ini);
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
  }
  QSettings s(ini, QSettings::IniFormat);
  cfg.listen = s.value("network/listen", cfg.listen).toString();
  qint64 v = 0;
  if (toInt(s.value("network/port").toString(), 0, 65535, &v)) cfg.port = int(v);
  if (toInt(s.value("network/idle_ms").toString(), 1, 86400000, &v)) cfg.idleMs = int(v);
  if (toInt(s.value("network/max_frame_bytes").toString(), 1024, 1LL << 32, &v)) cfg.maxFrameBytes = v;
  cfg.connectionDefaults.address = s.value("connection_defaults/address", cfg.connectionDefaults.address).toString();
  cfg.connectionDefaults.adminUser = s.value("connection_defaults/admin_user").toString();
  cfg.connectionDefaults.adminPassword = s.value("connection_defaults/admin_password").toString();

  for (int i = 1; i < arguments.size(); ++i) {
    const QString a = arguments[i];
    auto value = [&](QString* out) {
      if (i + 1 >= arguments.size()) {
        if (error) *error = a + QStringLiteral(" needs a value");
        return false;
      }
      *out = arguments[++i];
      return true;
    };
    QString text;
    if (a == "--no-window") {
      cfg.noWindow = true;
    } else if (a == "--root") {
      ++i;  // resolved above
    } else if (a == "--listen") {
      if (!value(&cfg.listen)) return cfg;
    } else if (a == "--port" || a == "--idle-ms") {
      if (!value(&text)) return cfg;
      const bool port = a == "--port";
      if (!toInt(text, port ? 0 : 1, port ? 65535 : 86400000, &v)) {
        if (error) *error = a + QStringLiteral(": not a valid number: ") + text;
        return cfg;
      }
      (port ? cfg.port : cfg.idleMs) = int(v);
    } else if (!a.startsWith("--root=")) {
      if (error) *error = QStringLiteral("unknown option: ") + a;
      return cfg;
    }
  }
  return cfg;
}

}  // namespace host
