// The server's input dialog; its one kind asks for a new account set's name and database name.
#pragma once

#include <QDialog>
#include <QStringList>

class QGroupBox;
class QLineEdit;
class QPushButton;

class TFdialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFdialog(QWidget* parent = nullptr);

  QString DialogKind;   // "创建帐套"
  QStringList Results;  // [帐套名称, 数据库名称] after 确定, else empty

  // Builds the controls of DialogKind; showing the dialog does it when the caller has not.
  void build();
  void setVisible(bool visible) override;

  QLineEdit* edit1 = nullptr;
  QLineEdit* edit2 = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;

 private:
  void ok();
  bool built_ = false;
};
