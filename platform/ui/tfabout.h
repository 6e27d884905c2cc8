// The about window of both programs: a fixed dialog with the maker's texts in the group "关于" and
// the button "确认"; Esc closes it too.
#pragma once

#include <QDialog>

class QPushButton;

class TFabout : public QDialog {
  Q_OBJECT
 public:
  // Name and version default to the application's.
  explicit TFabout(QWidget* parent = nullptr, const QString& name = {}, const QString& version = {});
  QPushButton* okButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};
