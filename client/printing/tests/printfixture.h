// A client's local tables on a temporary folder, with the print store set on them.
#pragma once

#include "client/printing/builder.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/render.h"
#include "client/printing/report.h"
#include "data/rootgen.h"
#include "platform/ui/messages.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <memory>

// Records previews and prints instead of showing or printing them.
class RecordingOutput : public printing::Output {
 public:
  // Installs itself as the program's print output for as long as it lives. The destructor sets
  // none rather than the previous one, so two of these must not overlap, and it should be declared
  // before the windows that print through it.
  RecordingOutput() { printing::setOutput(this); }
  ~RecordingOutput() override { printing::setOutput(nullptr); }
  struct Job {
    bool preview;
    printing::Report report;
    std::vector<printing::Page> pages;
  };
  // One entry for each preview or print call, with the report and pages stored by value so a test
  // can look at them after the window has closed.
  std::vector<Job> jobs;
  // Counts endRun calls, not jobs: a direct print of three pages gives three jobs but one run.
  int runs = 0;
  void preview(QWidget*, const printing::Report& r, const std::vector<printing::Page>& p) override { jobs.push_back({true, r, p}); }
  void print(const printing::Report& r, const std::vector<printing::Page>& p) override { jobs.push_back({false, r, p}); }
  void endRun() override { ++runs; }
};

// Tests write layout rows with setting, paper, item and option, add data with dataRows, then call
// build, which reads all of it back from the tables as the window would.
class PrintTest : public ::testing::Test {
 protected:
  // Declared before the store so that it is destroyed after it: the database connections are gone
  // before the folder is.
  testsupport::TempDir dir;
  std::unique_ptr<printing::PrintStore> store;
  ui::ScriptedMessages messages;
  // The layout name that the helpers write under and build reads. A test that changes it must do
  // so before adding rows.
  QString layout = QStringLiteral("零售单打印");

  void SetUp() override {
    rootgen::buildLocalTable(dir.path(), "printset");
    rootgen::buildLocalTable(dir.path(), "systemset");
    store = std::make_unique<printing::PrintStore>(dir.file("printset.db"));
    printing::setStore(store.get());
    // Each test writes the layout it prints; the shipped document layouts share its name.
    layouts().exec("DELETE FROM printset");
  }
  // The registered pointer is cleared while the store still exists, because the member itself is
  // destroyed only after TearDown.
  void TearDown() override { printing::setStore(nullptr); }

  db::Connection& layouts() { return store->layouts(); }
  db::Connection& tables() { return store->tables(); }

  // The columns text goes straight into the SQL while the values are bound, so it must name
  // exactly as many columns as there are values, in the same order.
  void setting(const QString& setname, const QString& columns, const QVariantList& values) {
    QStringList marks;
    for (int i = 0; i < values.size(); ++i) marks << "?";
    QVariantList all{layout, setname};
    all += values;
    layouts().exec("INSERT INTO printset (pname, setname, " + columns + ") VALUES (?, ?, " + marks.join(',') + ")", all);
  }
  void paper(const QString& size, double length, double width, double left = 10, double top = 10, double right = 10,
             double bottom = 10) {
    // The length goes into the height column. Tests that name a known size pass 0 for both
    // measures.
    setting("打印纸", "pagesize, height, width, way", {size, length, width, "纵向"});
    // In the margins row the width and height columns hold the right and bottom margins.
    setting("页边距", "lft, tp, width, height", {left, top, right, bottom});
  }
  void item(const QString& part, qint64 ord, const QString& cfname, const QString& ptype, double width,
            const QString& content = {}, const QString& efname = {}, const QString& ifp = "true", double lft = 0,
            double tp = 0, double height = 0) {
    layouts().exec(
        "INSERT INTO printset (pname, setname, ord, cfname, ptype, width, content, efname, ifp, lft, tp, height, idstring) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {layout, part, ord, cfname, ptype, width, content, efname, ifp, lft, tp, height, cfname});
  }
  // The switch is the text in efname and the number is in height, such as 10 for the rows printed
  // on a page.
  void option(const QString& name, double height = 0) { setting(name, "efname, height", {"true", height}); }

  // A data table of n rows: AB1 the row number, AB2 a goods name, AB3 an amount.
  void dataRows(int n) {
    printing::createDataTable(tables(), printing::kDataTable, 3);
    for (int i = 1; i <= n; ++i)
      printing::appendDataRow(tables(), printing::kDataTable,
                              {QString::number(i), QStringLiteral("商品%1").arg(i), QString::number(i * 10)});
  }

  // Kept after build so that a test can alter the settings and call rebuild, which does not load
  // them again.
  printing::PrintSettings settings;
  // What the window does: load the controls from the layout, then build.
  std::optional<printing::Report> build(bool withData = true, std::optional<QStringList> memo = {}) {
    const auto rows = printing::readLayout(layouts(), layout);
    settings = printing::PrintSettings::fromLayout(rows, printing::FontSpec{});
    return rebuild(withData, memo);
  }
  std::optional<printing::Report> rebuild(bool withData = true, std::optional<QStringList> memo = {}) {
    printing::BuildInput in;
    in.layoutName = layout;
    in.chosen = printing::chosenFromLayout(printing::readLayout(layouts(), layout));
    // Without a data table the report is built with empty data, so tests that never call dataRows
    // can keep the default argument.
    if (withData && tables().hasTable(printing::kDataTable)) in.data = printing::readTable(tables(), printing::kDataTable);
    in.memoLines = memo;
    if (tables().hasTable(printing::kLinesTable))
      in.lensLines = printing::readTable(tables(), printing::kLinesTable, "goodsname, gd");
    // A fixed day, so that tests can expect the printed date word for word.
    in.workDate = "2024-03-15";
    return printing::BuildReport(layouts(), settings, in);
  }

  // Texts of the labels of a band, in band order.
  static QStringList texts(const printing::Band& b) {
    QStringList out;
    for (const auto& e : b.items)
      if (e.kind == printing::ElementKind::Label || e.kind == printing::ElementKind::Memo) out << e.text;
    return out;
  }
  // Gives the first element with exactly this text, or null. The pointer leads into the band and
  // is valid only while the band lives unchanged.
  static const printing::Element* find(const printing::Band& b, const QString& text) {
    for (const auto& e : b.items)
      if (e.text == text) return &e;
    return nullptr;
  }
};
