// mkroot --root DIR: makes a complete install tree (folders, template, default account set, local
// tables) without starting a program. Existing files are left as they are.
#include "data/rootgen.h"

#include "common/rootdir.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);
  const QStringList args = app.arguments();
  if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
    out << "usage: mkroot [--root DIR]\n"
           "Makes the folders of DIR, its template account set, default account set and local tables\n"
           "where they are missing. Without --root, DIR is the parent of the program's folder.\n";
    return 0;
  }
  const QString root = common::resolveRoot(args);
  try {
    const QStringList created = rootgen::ensureRoot(root);
    for (const QString& path : created) out << "created " << path << '\n';
    out << (created.isEmpty() ? "complete: " : "ready: ") << root << '\n';
  } catch (const std::exception& e) {
    err << "mkroot: " << QString::fromUtf8(e.what()) << '\n';
    return 1;
  }
  return 0;
}
