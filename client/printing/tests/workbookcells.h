// A written .xlsx read back: its zip entries and the text cells of its first sheet, for tests that
// check what a spreadsheet program would open. Built apart (workbookcells.cpp): libarchive's
// `struct archive` clashes with the project's own `archive` namespace.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>

namespace workbookcells {

using Cells = std::map<std::pair<int, int>, QString>;  // (row, column) from 1 -> text

// The entries of a zip file by name.
std::map<QString, QByteArray> unzip(const QString& path);

// The text cells of the first sheet, inline or shared strings alike.
Cells readSheet(const QString& path);

}  // namespace workbookcells
