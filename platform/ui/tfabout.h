// The about window: the program's name and version.
#pragma once

#include <QDialog>

class QPushButton;

class TFabout : public QDialog {
  Q_OBJECT
 public:
  // Name and version default to the application's.
  explicit TFabout(QWidget* parent = nullptr, const QString& name = {}, const QString& version = {});
  QPushButton* okButton = nullptr;
};
