/*
 * Builds the ServerConfig from the command line and the root's server.ini. The arguments are
 * parsed first, because --root decides which ini is used, and the ini is put in place before
 * serverOptions and QSettings read it. The transport options, the readers here and serverIdentity
 * then each fill their part of one cfg. The first problem ends the loading: its text goes to
 * *error and the partly filled cfg is returned.
 */
#include "serverconfig.h"

#include "tlsidentity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <optional>

// Resources of a static library must be registered by hand.
static void registerServerResources() { Q_INIT_RESOURCE(server); }

namespace host {

namespace {

void addProgramOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral("Lumora眼镜行业版服务器"));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("root"), QStringLiteral("Install tree (default: the parent of the program's folder)."),
                    QStringLiteral("dir")});
  parser.addOption({QStringLiteral("no-window"), QStringLiteral("Run without a window.")});
  transport::addServerOptions(parser);
}

// The root's server.ini, copied from the built-in one at the first start.
QString placeIniFile(const QString& root) {
  QDir().mkpath(root);
  const QString ini = QDir(root).filePath("server.ini");
  // A file already there keeps its contents and its permissions.
  if (!QFileInfo::exists(ini)) {
    QFile::copy(QStringLiteral(":/server/server.ini"), ini);
    // It holds the database login's default password: readable by the server's user only.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
  }
  return ini;
}

// The upload limit and the password rounds; the error names the key.
std::optional<QString> readLimits(const QSettings& s, ServerConfig& cfg) {
  // A missing or empty key keeps the default already in cfg.
  if (const QString v = s.value("max-upload-bytes").toString(); !v.isEmpty()) {
    bool ok = false;
    cfg.maxUploadBytes = v.toLongLong(&ok);
    if (!ok || cfg.maxUploadBytes <= 0) return QStringLiteral("max-upload-bytes: not a positive number: ") + v;
  }
  if (const QString v = s.value("password-iterations").toString(); !v.isEmpty()) {
    bool ok = false;
    cfg.passwordIterations = v.toInt(&ok);
    // 1 and 10000000 pass, while 0, 10000001 and 600k are refused, the last because toInt clears
    // ok.
    if (!ok || cfg.passwordIterations <= 0 || cfg.passwordIterations > 10000000)
      return QStringLiteral("password-iterations: not a number from 1 to 10000000: ") + v;
  }
  return std::nullopt;
}

void readConnectionDefaults(const QSettings& s, ServerConfig& cfg) {
  // Only the address falls back to the value cfg already holds; a missing user or password becomes
  // empty.
  cfg.connectionDefaults.address = s.value("connection_defaults/address", cfg.connectionDefaults.address).toString();
  cfg.connectionDefaults.adminUser = s.value("connection_defaults/admin_user").toString();
  cfg.connectionDefaults.adminPassword = s.value("connection_defaults/admin_password").toString();
}

std::optional<QString> readSmsGateway(const QSettings& s, ServerConfig& cfg) {
  cfg.sms.address = s.value("sms/address").toString();
  cfg.sms.sourceNumber = s.value("sms/source").toString();
  // Unlike the address and source, a missing access-code keeps cfg's value; a key present but
  // empty replaces it.
  cfg.sms.accessCode = s.value("sms/access-code", cfg.sms.accessCode).toString();
  if (const QString v = s.value("sms/timeout-ms").toString(); !v.isEmpty()) {
    bool ok = false;
    cfg.sms.timeoutMs = v.toInt(&ok);
    if (!ok || cfg.sms.timeoutMs <= 0) return QStringLiteral("sms/timeout-ms: not a positive number: ") + v;
  }
  return std::nullopt;
}

}  // namespace

// error may be null. It is written only on failure, so a caller that tests it must pass it in
// empty.
ServerConfig loadServerConfig(const QStringList& arguments, QString* error) {
  // Needed before placeIniFile, which copies from the :/server path of these resources.
  registerServerResources();
  QCommandLineParser parser;
  addProgramOptions(parser);
  ServerConfig cfg;
  const auto failed = [&](const QString& text) {
    if (error) *error = text;
    return cfg;
  };
  // parse returns false on a bad option, where process would print the error and end the program.
  if (!parser.parse(arguments)) return failed(parser.errorText());
  // Asked before anything is read or made, so that asking for the options leaves the folder as it was.
  if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
    cfg.usage = parser.helpText();
    return cfg;
  }
  if (!parser.positionalArguments().isEmpty())
    return failed(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
  // A relative --root is resolved against the working directory; the default goes one folder up,
  // so a program in /opt/x/bin gets /opt/x.
  cfg.root = parser.isSet("root") ? QDir(parser.value("root")).absolutePath()
                                  : QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
  cfg.noWindow = parser.isSet("no-window");
  const QString ini = placeIniFile(cfg.root);
  try {
    // A std::invalid_argument becomes an ordinary error text here; other exceptions pass to the
    // caller.
    cfg.network = transport::serverOptions(parser, ini);
  } catch (const std::invalid_argument& e) {
    return failed(QString::fromUtf8(e.what()));
  }
  const QSettings s(ini, QSettings::IniFormat);
  if (const std::optional<QString> e = readLimits(s, cfg)) return failed(*e);
  readConnectionDefaults(s, cfg);
  if (const std::optional<QString> e = readSmsGateway(s, cfg)) return failed(*e);
  QString identityError;
  cfg.network.identity = serverIdentity(cfg.root, s.value("tls-certificate").toString().trimmed(),
                                        s.value("tls-key").toString().trimmed(), &identityError);
  if (!cfg.network.identity) return failed(identityError);
  // The login carries the account's password: plain HTTP only to this machine.
  if (!cfg.sms.address.isEmpty() && !sms::addressAllowed(cfg.sms.address))
    return failed(QStringLiteral("sms/address: HTTPS is required for a gateway that is not on loopback: ") + cfg.sms.address);
  return cfg;
}

}  // namespace host
