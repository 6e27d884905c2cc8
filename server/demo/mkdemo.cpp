// mkdemo --root DIR --size small|large [--seed N]: makes the root when missing and writes a demo shop
// into its active account set through the server's record writers, printing what each step took.
#include "demodata.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// PBKDF2 rounds of the passwords stored on a demo root: a demo tries logins, it guards nothing.
constexpr int kDemoPasswordIterations = 1000;

// Sets password-iterations in the root's server.ini (the shipped one when it has none), comments kept.
bool setDemoPasswordRounds(const QString& root) {
  // Both main and the running server work under the same root, so the path is built from it. The
  // function returns false when the file cannot be read, opened for writing or restricted to its
  // owner; main then prints a warning and carries on.
  const QString path = QDir(root).filePath(QStringLiteral("server.ini"));
  // A path starting with ":/" names a Qt resource compiled into the program, so a root without its
  // own file starts from the shipped text.
  QFile in(QFile::exists(path) ? path : QStringLiteral(":/server/server.ini"));
  if (!in.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(in.readAll());
  // Closed before the same path is opened again below for truncation; the whole text is in memory
  // by then.
  in.close();
  const QString line = QStringLiteral("password-iterations=%1").arg(kDemoPasswordIterations);
  // MultilineOption lets ^ and $ match at each line, so only a line that begins with the key
  // counts; a commented-out "#password-iterations=" does not.
  static const QRegularExpression existing(QStringLiteral("^password-iterations=.*$"), QRegularExpression::MultilineOption);
  // An existing setting is replaced where it stands. Otherwise the key goes directly under the
  // [General] header, since an INI key belongs to the section above it.
  if (text.contains(existing))
    text.replace(existing, line);
  else
    text.replace(QRegularExpression(QStringLiteral("^\\[General\\]$"), QRegularExpression::MultilineOption),
                 QStringLiteral("[General]\n") + line);
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  out.write(text.toUtf8());
  // Leaves the file readable and writable by its owner alone.
  return out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

// Checks the options before touching the root, then starts the server, lowers the password rounds
// and generates the shop. Exit code 2 means a bad command line, 1 an exception from start-up or
// generation, 0 success.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Writes a demo shop into the active account set of a root."));
  parser.addHelpOption();
  const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("install tree (made when missing)"),
                                      QStringLiteral("DIR"));
  const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("small or large"), QStringLiteral("SIZE"),
                                      QStringLiteral("small"));
  const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("seed of the generator (default 1)"),
                                      QStringLiteral("N"), QStringLiteral("1"));
  parser.addOptions({rootOption, sizeOption, seedOption});
  // Handles --help and unknown options itself by ending the process, so the checks below see only
  // options that parsed.
  parser.process(app);

  if (!parser.isSet(rootOption)) {
    err << "mkdemo: --root DIR is required" << Qt::endl;
    return 2;
  }
  const std::optional<demo::Sizes> sizes = demo::sizesNamed(parser.value(sizeOption));
  if (!sizes) {
    err << "mkdemo: --size must be small or large" << Qt::endl;
    return 2;
  }
  bool ok = false;
  // toUInt clears ok for empty text, a negative number or one above 4294967295.
  const quint32 seed = parser.value(seedOption).toUInt(&ok);
  if (!ok) {
    err << "mkdemo: --seed must be a whole number" << Qt::endl;
    return 2;
  }

  try {
    QElapsedTimer total;
    total.start();
    // Comes before the server.ini step because it makes a missing root. It lives to the end of the
    // try block and keeps the root locked while records are written.
    demo::DemoServer server(parser.value(rootOption));
    if (!setDemoPasswordRounds(parser.value(rootOption))) err << "mkdemo: server.ini not written" << Qt::endl;
    out << "mkdemo: " << parser.value(sizeOption) << " demo, seed " << seed << ", " << sizes->stores << " stores, "
        << sizes->goods() << " goods, " << sizes->customers() << " customers and suppliers" << Qt::endl;
    qint64 records = 0;
    // Reports a phase as it is passed in and adds its calls to the total. For example, 45 calls in
    // 0.5 s print as 90 calls/s; a phase timed at zero seconds prints 0 instead of dividing by
    // zero.
    demo::generate(server.session(), *sizes, seed, [&](const demo::Phase& p) {
      records += p.records;
      out << QStringLiteral("  %1 calls %2 s %3 calls/s  %4")
                 .arg(p.records, 7)
                 .arg(p.seconds, 8, 'f', 2)
                 .arg(p.seconds > 0 ? p.records / p.seconds : 0.0, 7, 'f', 0)
                 .arg(p.name)
          << Qt::endl;
    });
    // The timer started before the server did, so this figure also covers start-up and the
    // settings file, not just the phases.
    const double seconds = total.nsecsElapsed() / 1e9;
    out << "mkdemo: " << records << " calls in " << QString::number(seconds, 'f', 1) << " s" << Qt::endl;
  } catch (const std::exception& e) {
    // demo::Error stores its message through toStdString, which yields UTF-8, hence fromUtf8 here.
    err << "mkdemo: " << QString::fromUtf8(e.what()) << Qt::endl;
    return 1;
  }
  return 0;
}
