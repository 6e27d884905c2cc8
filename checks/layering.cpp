#include "layering.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace layering {

namespace {

bool under(const QString& path, const QString& entry) {
  return entry.endsWith(QLatin1Char('/')) ? path.startsWith(entry) : path == entry;
}

bool underAny(const QString& path, const QStringList& entries) {
  return std::any_of(entries.begin(), entries.end(), [&](const QString& e) { return under(path, e); });
}

bool isSource(const QString& name) {
  static const QStringList suffixes{QStringLiteral(".h"), QStringLiteral(".hpp"), QStringLiteral(".cpp"),
                                    QStringLiteral(".cc"), QStringLiteral(".c"), QStringLiteral(".inc")};
  return std::any_of(suffixes.begin(), suffixes.end(), [&](const QString& s) { return name.endsWith(s); });
}

// Every source file of the tree, relative, in a stable order.
QStringList sources(const QDir& top) {
  QStringList out;
  QStringList pending{QString()};
  while (!pending.isEmpty()) {
    const QString folder = pending.takeFirst();
    const QDir dir(top.filePath(folder));
    if (!folder.isEmpty() && dir.exists(QStringLiteral("CMakeCache.txt"))) continue;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
      const QString relative = folder + entry.fileName();
      if (entry.isDir())
        pending << relative + QLatin1Char('/');
      else if (isSource(entry.fileName()))
        out << relative;
    }
  }
  return out;
}

// The tree-relative path of an include; empty when it leads out of the tree.
QString resolve(const QDir& top, const QString& includer, const QString& include) {
  const QString beside = QDir::cleanPath(QFileInfo(includer).path() + QLatin1Char('/') + include);
  const QString path = QFileInfo::exists(top.filePath(beside)) ? beside : QDir::cleanPath(include);
  return path.startsWith(QLatin1String("../")) ? QString() : path;
}

// The server's parts from the bottom up: the registry and the server's files under everything; the
// engines (posting, record writers), the administration and the host side by side above them, none
// including another, the administration reaching the host only through registry::HostContext; the
// program (app/) on top, the one place that knows every part. The record writers know nothing of the
// wire: their adapter sits in records/wire/.
QList<Rule> serverParts() {
  const QString registry = QStringLiteral("server/registry/");
  const QString files = QStringLiteral("server/files/");
  const QString host = QStringLiteral("server/host/");
  const QString admin = QStringLiteral("server/admin/");
  const QString posting = QStringLiteral("server/posting/");
  const QString records = QStringLiteral("server/records/");
  const QString app = QStringLiteral("server/app/");
  return {
      {QStringLiteral("the registry and the server's files include no part above them"),
       {registry, files},
       {},
       {host, admin, posting, records, app, QStringLiteral("server/demo/"), QStringLiteral("server/testing/")}},
      {QStringLiteral("the host includes none of the parts it serves"),
       {host},
       {},
       {admin, posting, records, app}},
      {QStringLiteral("the administration includes nothing of the host"),
       {admin},
       {},
       {host, posting, records, app}},
      {QStringLiteral("the engines include nothing of the administration or the program"),
       {posting, records},
       {posting + QStringLiteral("tests/"), records + QStringLiteral("tests/")},
       {admin, app}},
      {QStringLiteral("the record writers include nothing of the wire"),
       {records},
       {records + QStringLiteral("wire/"), records + QStringLiteral("tests/")},
       {QStringLiteral("platform/transport/"), registry}},
  };
}

// The client's rooms from the bottom up: each includes only the rooms below it, and rooms of one step
// stand side by side, none including another. A room's own tests may include what they test.
QList<Rule> clientRooms() {
  const QList<QStringList> steps{
      {QStringLiteral("client/widgets/")},
      {QStringLiteral("client/commands/"), QStringLiteral("client/forms/")},
      {QStringLiteral("client/printing/")},
      {QStringLiteral("client/dialogs/")},
      {QStringLiteral("client/documents/"), QStringLiteral("client/masterdata/"), QStringLiteral("client/query/"),
       QStringLiteral("client/exchange/")},
      {QStringLiteral("client/shell/")},
  };
  QList<Rule> out;
  for (qsizetype step = 0; step + 1 < steps.size(); ++step)
    for (const QString& room : steps[step]) {
      QStringList forbidden;
      for (const QString& sibling : steps[step])
        if (sibling != room) forbidden << sibling;
      for (qsizetype above = step + 1; above < steps.size(); ++above) forbidden << steps[above];
      out << Rule{room + QStringLiteral(" includes no client room above or beside it"), {room}, {room + QStringLiteral("tests/")},
                  forbidden};
    }
  return out;
}

}  // namespace

const QList<Rule>& rules() {
  static const QList<Rule> r = QList<Rule>{
      {QStringLiteral("the platform includes no higher folder"),
       {QStringLiteral("platform/")},
       {},
       {QStringLiteral("common/"), QStringLiteral("data/"), QStringLiteral("server/"), QStringLiteral("client/"),
        QStringLiteral("bench/")}},
      {QStringLiteral("the posting engine and the record writers include nothing of the host"),
       {QStringLiteral("server/posting/"), QStringLiteral("server/records/")},
       // Their tests drive the methods through a real session of the host.
       {QStringLiteral("server/posting/tests/"), QStringLiteral("server/records/tests/")},
       {QStringLiteral("server/host/")}},
      {QStringLiteral("only the shell, its tests and the benchmarks include the main window"),
       {},
       // client/tests/ holds the fixtures the rooms' tests share; they start the client through the main window.
       {QStringLiteral("client/shell/"), QStringLiteral("client/tests/"), QStringLiteral("bench/")},
       {QStringLiteral("client/shell/tfmain.h")}},
      {QStringLiteral("the client's session layer includes no other folder of the client"),
       {QStringLiteral("client/session/")},
       // Its tests against a real server start from the client's shared fixtures.
       {QStringLiteral("client/session/tests/")},
       {QStringLiteral("client/")}},
  } + serverParts() + clientRooms();
  return r;
}

QList<Fault> faults(const QString& sourceDir, const QList<Rule>& rules) {
  static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
  const QDir top(sourceDir);
  QList<Fault> out;
  for (const QString& file : sources(top)) {
    QList<const Rule*> checked;
    for (const Rule& rule : rules)
      if ((rule.applies.isEmpty() || underAny(file, rule.applies)) && !underAny(file, rule.exempt)) checked << &rule;
    if (checked.isEmpty()) continue;
    QFile f(top.filePath(file));
    if (!f.open(QIODevice::ReadOnly)) continue;
    int number = 0;
    while (!f.atEnd()) {
      const QString line = QString::fromUtf8(f.readLine());
      ++number;
      const QRegularExpressionMatch m = includeLine.match(line);
      if (!m.hasMatch()) continue;
      const QString target = resolve(top, file, m.captured(1));
      for (const Rule* rule : checked) {
        // A folder's files may include one another (client/session/ from client/session/).
        if (underAny(target, rule->forbidden) && !underAny(target, rule->applies))
          out << Fault{file, number, target, rule->name};
      }
    }
  }
  return out;
}

}  // namespace layering
