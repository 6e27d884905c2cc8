// The query demo set printing to a PDF file instead of a printer, for tests that read what was printed.
#pragma once

#include "querysmoke.h"

#include "client/printing/printtables.h"

#include <QDir>

namespace querysmoke {

class PdfPrintSet : public QueryDemoSet {
 protected:
  QString pdf;

  void SetUp() override {
    QueryDemoSet::SetUp();
    pdf = QDir(root.path()).filePath("print.pdf");
    db::Connection local(QDir(dataDir).filePath("systemset.db"));
    db::Transaction t(local);
    common::WriteSetting(local, "打印设置", "打印到PDF文件", pdf);
    t.commit();
  }
  void TearDown() override {
    printing::setStore(nullptr);
    QueryDemoSet::TearDown();
  }

  static db::Connection& layouts() { return printing::sessionStore().layouts(); }
};

}  // namespace querysmoke
