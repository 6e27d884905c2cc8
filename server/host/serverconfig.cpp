#include "serverconfig.h"

#include "tlsidentity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

// Resources of a static library must be registered by hand.
static void registerServerResources() { Q_INIT_RESOURCE(server); }

namespace host {

ServerConfig loadServerConfig(const QStringList& arguments, QString* error) {
  registerServerResources();
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Lumora眼镜行业版服务器"));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("root"), QStringLiteral("Install tree (default: the parent of the program's folder)."),
                    QStringLiteral("dir")});
  parser.addOption({QStringLiteral("no-window"), QStringLiteral("Run without a window.")});
  transport::addServerOptions(parser);

  ServerConfig cfg;
  if (!parser.parse(arguments)) {
    if (error) *error = parser.errorText();
    return cfg;
  }
  if (!parser.positionalArguments().isEmpty()) {
    if (error) *error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
    return cfg;
  }
  cfg.root = parser.isSet("root") ? QDir(parser.value("root")).absolutePath()
                                  : QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
  cfg.noWindow = parser.isSet("no-window");
  QDir().mkpath(cfg.root);
  const QString ini = QDir(cfg.root).filePath("server.ini");
  if (!QFileInfo::exists(ini)) {
    QFile::copy(QStringLiteral(":/server/server.ini"), ini);
    // It holds the database login's default password: readable by the server's user only.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
  }
  try {
    cfg.network = transport::serverOptions(parser, ini);
  } catch (const std::invalid_argument& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return cfg;
  }
  QSettings s(ini, QSettings::IniFormat);
  if (const QString v = s.value("max-upload-bytes").toString(); !v.isEmpty()) {
    bool ok = false;
    cfg.maxUploadBytes = v.toLongLong(&ok);
    if (!ok || cfg.maxUploadBytes <= 0) {
      if (error) *error = QStringLiteral("max-upload-bytes: not a positive number: ") + v;
      return cfg;
    }
  }
  if (const QString v = s.value("password-iterations").toString(); !v.isEmpty()) {
    bool ok = false;
    cfg.passwordIterations = v.toInt(&ok);
    if (!ok || cfg.passwordIterations <= 0 || cfg.passwordIterations > 10000000) {
      if (error) *error = QStringLiteral("password-iterations: not a number from 1 to 10000000: ") + v;
      return cfg;
    }
  }
  cfg.connectionDefaults.address = s.value("connection_defaults/address", cfg.connectionDefaults.address).toString();
  cfg.connectionDefaults.adminUser = s.value("connection_defaults/admin_user").toString();
  cfg.connectionDefaults.adminPassword = s.value("connection_defaults/admin_password").toString();
  cfg.sms.address = s.value("sms/address").toString();
  cfg.sms.sourceNumber = s.value("sms/source").toString();
  cfg.sms.accessCode = s.value("sms/access-code", cfg.sms.accessCode).toString();
  if (const QString v = s.value("sms/timeout-ms").toString(); !v.isEmpty()) {
    bool ok = false;
    cfg.sms.timeoutMs = v.toInt(&ok);
    if (!ok || cfg.sms.timeoutMs <= 0) {
      if (error) *error = QStringLiteral("sms/timeout-ms: not a positive number: ") + v;
      return cfg;
    }
  }
  QString identityError;
  cfg.network.identity = serverIdentity(cfg.root, s.value("tls-certificate").toString().trimmed(),
                                        s.value("tls-key").toString().trimmed(), &identityError);
  if (!cfg.network.identity) {
    if (error) *error = identityError;
    return cfg;
  }
  if (!cfg.sms.address.isEmpty() && !sms::addressAllowed(cfg.sms.address)) {
    // The login carries the account's password: plain HTTP only to this machine.
    if (error) *error = QStringLiteral("sms/address: HTTPS is required for a gateway that is not on loopback: ") + cfg.sms.address;
    return cfg;
  }
  return cfg;
}

}  // namespace host
