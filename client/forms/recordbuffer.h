// One record being entered: the columns and types the server answers for a table, and one row of
// values. It holds the head (or a line) of a document while the window is open; nothing in it is
// written anywhere until the window sends it to the server.
#pragma once

#include "platform/transport/dataset.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <stdexcept>

class QWidget;

namespace transport {
class ClientConnection;
}

namespace forms {

// Writing a column the record does not have.
class NoSuchColumn : public std::runtime_error {
 public:
  explicit NoSuchColumn(const QString& column)
      : std::runtime_error(QStringLiteral("记录中没有字段 %1").arg(column).toStdString()) {}
};

class RecordBuffer {
 public:
  // The columns of table, as the server describes them, with one empty record (every value NULL).
  void open(transport::ClientConnection& connection, const QString& table);
  void setColumns(const QList<transport::ResultColumn>& columns);
  void clear();  // every value NULL again

  bool isOpen() const { return !columns_.isEmpty(); }
  const QList<transport::ResultColumn>& columns() const { return columns_; }
  bool has(const QString& column) const { return indexOf(column) >= 0; }
  int indexOf(const QString& column) const;  // letter case ignored; -1 when absent

  QVariant value(const QString& column) const;  // invalid when NULL or absent
  QString text(const QString& column) const;    // NULL as "", numbers in the C locale
  // Throws NoSuchColumn. The value is kept as given (typed value, NULL included).
  void setValue(const QString& column, const QVariant& value);
  // Text into a column of its declared type: a number column takes the number the text reads as,
  // an empty text is NULL; a text that is no number throws std::invalid_argument.
  void setText(const QString& column, const QString& text);

  // Every column of row that this record also has, unchanged; the others stay as they were.
  void copyFrom(const transport::ClientDataset& data, int row);

 private:
  QList<transport::ResultColumn> columns_;
  QVariantList values_;
};

// Shows text in an edit, memo or combo box and writes what the user types into the record's column;
// a text the column cannot take waits for the save's checks. A custom field ("ABC…") whose column
// the record lacks is shown empty and read-only (property "missingColumn" set on the editor).
void bindEditor(QWidget* editor, RecordBuffer& record, const QString& column, const QString& text);

// Every empty number column of the record := 0 (the discount zk := 1 when discountOne): the server
// takes no empty number.
void zeroEmptyNumbers(RecordBuffer& r, bool discountOne = false);
// The record as a record text: every column in column order.
QString recordText(const RecordBuffer& r);

}  // namespace forms
