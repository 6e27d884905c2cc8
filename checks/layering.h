// The layering of the source tree, checked on its includes: layers only point down (platform/ <-
// common/ <- server/, client/), the engines of the server need nothing of its host, and the
// client's rooms point down (session/ <- widgets/ <- commands/, forms/ <- printing/ <- dialogs/ <-
// documents/, masterdata/, query/ <- shell/), the window rooms including none of each other.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace layering {

// Folders end with "/"; every path is relative to the source tree.
struct Rule {
  QString name;
  QStringList applies;    // the folders whose files the rule checks; empty: every file
  QStringList exempt;     // folders inside those that it leaves out
  QStringList forbidden;  // files, or folders, that those files must not include
};

const QList<Rule>& rules();

struct Fault {
  QString file;     // the including file
  int line = 0;
  QString include;  // the included file, resolved as the compiler finds it
  QString rule;
};

// The quoted includes of the tree's sources that break a rule, by file and line. An include is
// looked up beside the including file first, then from the top of the tree, as the build's include
// path has it. Build trees (folders holding a CMakeCache.txt) and hidden folders are skipped.
QList<Fault> faults(const QString& sourceDir, const QList<Rule>& rules = layering::rules());

}  // namespace layering
