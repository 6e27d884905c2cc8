// The custom tab's own state and steps (tfquerycustom.cpp): the fields the custom definition offers
// for a condition, the value picked for a field, the result of a custom statement, and the condition
// files saved and loaded. The window keeps the tab's controls and their handlers, and holds this
// panel for as long as it lives.
#pragma once

#include <QList>
#include <QString>

class QWidget;
class TFquery;

namespace query {

class CustomTabPanel {
 public:
  struct CustomField {
    int ord = 0;
    QString cfname, ftype, wobject, xzparam;
    int width = 0;
    QString xzname, efname, etname;  // the value picker and the column read back from its record
  };

  explicit CustomTabPanel(TFquery& q) : q_(q) {}

  // The captioned condition rows of the kind's custom definition, read again.
  void loadCustomFields();
  const QList<CustomField>& fields() const { return customFields_; }
  const CustomField* customField(const QString& caption) const;
  const CustomField* fieldTagged(int tag) const;
  // Opens the picker of the custom field with that tag and writes the chosen value into the editor.
  void PickCustomValue(int tag, QWidget* sender);
  // The custom statement's result into the grid; 应收应付查询 of a user limited to one partner refuses more.
  void fillCustomResult(const QString& sql);
  // The file parts of 保存条件 and 装入条件, after their dialogs: the memo's text in the file's encoding.
  void SaveConditions(const QString& path);
  void LoadConditions(const QString& path);

 private:
  TFquery& q_;
  QList<CustomField> customFields_;
};

}  // namespace query
