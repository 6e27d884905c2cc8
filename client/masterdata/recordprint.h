// The print layout of one master-data record ("<kind without 录入>资料打印"): its 上部 items follow the
// kind's fields before every print.
#pragma once

#include "platform/db/database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace masterdata {

struct RecordField {
  int ord = 0;
  QString caption;
  std::optional<QString> content;  // the control's text; nullopt: a control without text (a picture)
  bool memo = false;
  bool hasControl = true;  // rows without a control are left alone
};

// "零售客户录入" -> "零售客户资料打印".
QString RecordLayoutName(const QString& kind);

// Brings the 上部 items of the layout in line with the fields (captions matched without regard to
// case): a matching row takes the content and the kind ("名+值", "名+多行" for a memo), a missing one is
// appended chosen; 名+值 rows whose caption is no field any more are deleted, rows of other kinds stay.
// Answers the lines of the last memo met, for the print window.
std::optional<QStringList> BringRecordLayout(db::Connection& printset, const QString& layoutName,
                                             const QList<RecordField>& fields);

}  // namespace masterdata
