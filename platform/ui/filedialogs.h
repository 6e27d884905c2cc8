// File dialogs in Chinese: Qt's own dialog rather than the desktop's, its dates in the Chinese format.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace ui {

// Makes a dialog built by the caller Qt's own, with Chinese dates.
void prepareFileDialog(QFileDialog& dialog);

// The chosen file, or empty when the user cancels. filter is a name filter as QFileDialog takes it.
QString openFileName(QWidget* parent, const QString& folder, const QString& filter);
QString saveFileName(QWidget* parent, const QString& folder, const QString& filter);

}  // namespace ui
