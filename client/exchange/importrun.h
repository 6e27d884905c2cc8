// The import of both import windows (ImportRun): the package restored on this client, its tables
// uploaded into the server's intemp, and the server's import method.
#pragma once

#include <QString>

class QWidget;

namespace exchange {

inline const QString kImportFolderOption = QStringLiteral("导入目录");

// What differs between the two imports.
struct ImportValues {
  QString right{};        // tested when the import starts
  QString group{};        // the option rows' mkey
  QString method{};       // the server method
  QString successText{};  // shown after a success, its note (common::reply::ReadSuccess) on the next line
  bool deletePackage{};   // the package file (all its volumes) deleted after a success
};
const ImportValues& branchPackageImport();      // TFgetfddata: the head office takes in a branch package
const ImportValues& headOfficePackageImport();  // TFdralldata: a branch takes in the head-office package

// The open dialog for packages, starting in folder; the chosen file, empty when cancelled.
QString OpenDialog1(QWidget* parent, const QString& folder);

// The import from window. The server is called only when every entry of the package restored and
// checked and every upload arrived as sent; otherwise the archive handler's message, nothing is
// imported and the package stays. intemp is cleared before every restore. Answers whether the
// server imported. A failure of a server call travels on after the lease is given back, the
// temporary folder removed and the window restored.
bool ImportRun(QWidget* window, const ImportValues& v);

}  // namespace exchange
