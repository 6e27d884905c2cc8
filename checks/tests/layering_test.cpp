/*
 * Holds the include checker to its word from two sides: the real source tree must show no fault,
 * and small temporary trees with planted includes must be judged as each test expects. write()
 * builds those trees, layering::faults() scans them with its default rules, and describe() turns
 * what was found into the text of a failed check. No tree is shared between tests or between
 * planted cases, so a case can be added, moved or dropped without touching the others.
 */
#include "checks/layering.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Gives one line of text per fault, such as "platform/ui/fonts.cpp:2 includes common/fonts.h (rule
// name)". It is streamed into the assertions, so a failed run names the offending files and not
// just a wrong count. An empty list gives an empty string.
std::string describe(const QList<layering::Fault>& faults) {
  std::string out;
  // The include and the rule go in through one two-argument arg() call, which replaces both in a
  // single pass; a "%" sequence inside the include is then not taken for the rule's placeholder.
  for (const layering::Fault& f : faults)
    out += QStringLiteral("%1:%2 includes %3 (%4)\n").arg(f.file).arg(f.line).arg(f.include, f.rule).toStdString();
  return out;
}

// Creates the missing folders first, because QFile::open() makes none. Text already in the file is
// replaced, and the file is closed when f goes out of scope, so faults() reads the whole text
// afterwards. The ASSERT leaves only this helper: the calling test is marked as failed but runs
// on.
void write(const QString& root, const QString& file, const QByteArray& text) {
  QDir().mkpath(QFileInfo(QDir(root).filePath(file)).path());
  QFile f(QDir(root).filePath(file));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A forbidden include added to the program's own sources fails here. The message lists all the
// faults returned, so several can be put right after one run.
TEST(LayeringTest, SourceTreeKeepsItsLayers) {
  const QList<layering::Fault> found = layering::faults(testsupport::sourceDir());
  EXPECT_TRUE(found.isEmpty()) << describe(found);
}

// One include planted in a small tree, and whether a rule refuses it.
struct Planted {
  // Relative to the root of the tree; its folder decides which rules apply.
  const char* file;
  // The whole source line, not just the path, so that odd spacing, comments and angle brackets can
  // be planted too.
  const char* line;
  // True when at least one rule must object; which rule it is goes unchecked.
  bool refused;
};

// Each case is a tree of its own with one include in it. The allowed cases matter as much as the
// refused ones: they catch a rule that grows too wide, for instance one that also hits a folder's
// tests.
TEST(LayeringTest, EachRuleRefusesItsIncludesAndNoOthers) {
  // The same text can be judged differently by place: a bare "tfmain.h" means
  // client/shell/tfmain.h from client/shell/, but server/host/tfmain.h from server/host/. Most
  // targets, such as common/fonts.h, are not created in the tree, so the checker must refuse them
  // by path alone.
  const Planted cases[] = {
      // The main window: only the shell, the client's tests and the benchmarks.
      {"client/documents/entry.cpp", "#include \"client/shell/tfmain.h\"", true},
      {"client/query/window.cpp", "#include \"../shell/tfmain.h\"", true},
      {"client/printing/tests/print_test.cpp", "#include \"client/shell/tfmain.h\"", true},
      {"server/admin/users.cpp", "  #  include \"client/shell/tfmain.h\"", true},
      {"client/shell/main.cpp", "#include \"tfmain.h\"", false},
      {"client/tests/fixture.h", "#include \"client/shell/tfmain.h\"", false},
      {"bench/startbench.cpp", "#include \"client/shell/tfmain.h\"", false},
      {"server/host/main.cpp", "#include \"tfmain.h\"", false},  // the server's own window
      {"client/documents/commands.cpp", "#include \"client/commands/commandtable.h\"", false},
      // The posting engine and the record writers need nothing of the host; their tests may.
      {"server/posting/methods.cpp", "#include \"server/host/tglasses.h\"", true},
      {"server/records/context.h", "#include \"server/host/localtables.h\"", true},
      {"server/records/methods.cpp", "#include \"../host/tglasses.h\"", true},
      {"server/records/tests/fixture.h", "#include \"server/host/tglasses.h\"", false},
      {"server/posting/methods.cpp", "#include \"server/registry/registry.h\"", false},
      // The server's parts: the administration reaches the host through the registry's HostContext,
      // the host serves parts it never includes, and only the program (app/) knows them all.
      {"server/admin/login.cpp", "#include \"server/host/tglasses.h\"", true},
      {"server/admin/tablecopy.cpp", "#include \"../host/tglasses.h\"", true},
      {"server/admin/login.cpp", "#include \"server/registry/hostcontext.h\"", false},
      {"server/admin/tablecopy.cpp", "#include \"server/files/snapshot.h\"", false},
      {"server/host/main.cpp", "#include \"server/admin/methods.h\"", true},
      {"server/host/tglasses.cpp", "#include \"server/records/wire/methods.h\"", true},
      {"server/app/parts.cpp", "#include \"server/admin/methods.h\"", false},
      {"server/app/main.cpp", "#include \"server/host/tglasses.h\"", false},
      {"server/registry/registry.cpp", "#include \"server/host/tglasses.h\"", true},
      {"server/files/snapshot.cpp", "#include \"server/admin/tablecopy.h\"", true},
      {"server/posting/methods.cpp", "#include \"server/app/parts.h\"", true},
      {"server/records/drafts.cpp", "#include \"platform/transport/errors.h\"", true},
      {"server/records/context.h", "#include \"server/registry/registry.h\"", true},
      {"server/records/wire/methods.cpp", "#include \"platform/transport/errors.h\"", false},
      {"server/records/tests/fixture.h", "#include \"platform/transport/errors.h\"", false},
      // The platform includes nothing above it.
      {"platform/ui/fonts.cpp", "#include \"common/fonts.h\"", true},
      {"platform/db/database.cpp", "#include \"server/host/startup.h\"", true},
      {"platform/transport/client.cpp", "#include \"client/session/tdata.h\"", true},
      {"platform/db/tests/db_test.cpp", "#include \"data/rootgen.h\"", true},
      {"platform/db/database.cpp", "#include \"database.h\"", false},
      {"platform/ui/tests/ui_test.cpp", "#include \"testsupport/tempdir.h\"", false},
      {"platform/ui/fonts.cpp", "// #include \"common/fonts.h\"", false},
      {"platform/ui/fonts.cpp", "#include <common/fonts.h>", false},
      // The session layer lies below every other folder of the client.
      {"client/session/session.cpp", "#include \"client/commands/commandtable.h\"", true},
      {"client/session/session.cpp", "#include \"client/documents/tfwcheck.h\"", true},
      {"client/session/session.cpp", "#include \"tdata.h\"", false},
      {"client/session/session.cpp", "#include \"common/rights.h\"", false},
      {"client/session/tests/customcolumnclient_test.cpp", "#include \"client/tests/clientfixture.h\"", false},
      {"client/session/customcolumns.cpp", "#include \"client/tests/clientfixture.h\"", true},
      // The client's rooms point down; the window rooms reach each other by command, not by include.
      {"client/query/tfquery.cpp", "#include \"client/documents/tfworkinfo.h\"", true},
      {"client/masterdata/relatedrecords.cpp", "#include \"client/query/tfquery.h\"", true},
      {"client/documents/headfields.cpp", "#include \"client/masterdata/masterdatacommands.h\"", true},
      {"client/dialogs/chooseactions.cpp", "#include \"client/masterdata/tfwbaseinfo.h\"", true},
      {"client/printing/tfprintset.cpp", "#include \"client/dialogs/tfdialog.h\"", true},
      {"client/forms/entrylayout.h", "#include \"client/printing/layout.h\"", true},
      {"client/forms/builtcontrols.h", "#include \"client/commands/commandtable.h\"", true},
      {"client/widgets/stringgrid.cpp", "#include \"client/forms/recordbuffer.h\"", true},
      {"client/dialogs/dialogcommands.cpp", "#include \"client/shell/tfmain.h\"", true},
      {"client/query/querycommands.cpp", "#include \"client/shell/navigator.h\"", true},
      {"client/documents/tfwcheck.cpp", "#include \"client/dialogs/tfset.h\"", false},
      {"client/masterdata/tfwbaseinfo.h", "#include \"client/forms/recordbuffer.h\"", false},
      {"client/dialogs/tfjpchoose.cpp", "#include \"client/printing/layoutrows.h\"", false},
      {"client/printing/tfprintset.cpp", "#include \"client/commands/windowlinks.h\"", false},
      {"client/shell/main.cpp", "#include \"client/query/querycommands.h\"", false},
      {"client/query/tests/tfquery_test.cpp", "#include \"client/documents/tfworkinfo.h\"", false},
      {"client/documents/tests/documentwindow_test.cpp", "#include \"client/masterdata/tfwbaseinfo.h\"", false},
      {"client/masterdata/tests/masterdataprint_test.cpp", "#include \"client/shell/tfmain.h\"", true},
      {"client/shell/tests/mainwindow_test.cpp", "#include \"client/shell/tfmain.h\"", false},
      {"client/tests/demoshopfixture.h", "#include \"client/documents/tfwcheck.h\"", false},
  };
  for (const Planted& c : cases) {
    // Names the case in a failure message; the assertions sit in a loop and would otherwise all
    // report the same place.
    SCOPED_TRACE(std::string(c.file) + ": " + c.line);
    // Made anew in each round, so the file planted for one case cannot raise a fault in the next.
    testsupport::TempDir tree;
    // The files the relative includes above find.
    for (const char* present : {"client/shell/tfmain.h", "server/host/tfmain.h", "server/host/tglasses.h",
                                "client/session/tdata.h", "platform/db/database.h"})
      write(tree.path(), present, "#pragma once\n");
    write(tree.path(), c.file, QByteArray("// planted\n") + c.line + "\n");
    const QList<layering::Fault> found = layering::faults(tree.path());
    // Compares only whether there is a fault, not how many: one include may break more than one
    // rule.
    EXPECT_EQ(!found.isEmpty(), c.refused) << describe(found);
    // EXPECT_EQ does not end the test, so the list may still be empty here, and first() needs an
    // element.
    if (c.refused && !found.isEmpty()) {
      EXPECT_EQ(found.first().file, c.file);
      EXPECT_EQ(found.first().line, 2);
    }
  }
}

// The same include is planted inside and outside a build tree. Just the outer one may be reported,
// which shows that the build folder is left out while the rest is still scanned.
TEST(LayeringTest, BuildTreesInsideTheSourceAreSkipped) {
  testsupport::TempDir tree;
  // Empty on purpose: the presence of this file marks the folder as a build tree, not its content.
  write(tree.path(), "build/CMakeCache.txt", "");
  write(tree.path(), "build/platform/moc_fonts.cpp", "#include \"common/fonts.h\"\n");
  write(tree.path(), "platform/ui/fonts.cpp", "#include \"common/fonts.h\"\n");
  const QList<layering::Fault> found = layering::faults(tree.path());
  // An ASSERT rather than an EXPECT, because the next line takes the first element.
  ASSERT_EQ(found.size(), 1) << describe(found);
  EXPECT_EQ(found.first().file, "platform/ui/fonts.cpp");
}

}  // namespace
