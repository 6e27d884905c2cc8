/*
 * Keeps one record in memory as two parallel lists, the column descriptions and their values, and
 * ties editors to it. The columns must be set first, through open or setColumns, since names are
 * resolved to positions by indexOf. Values then arrive raw through setValue and copyFrom, or as
 * text through setText, which converts by the declared column type and is what bound editors call.
 * Before sending, zeroEmptyNumbers can fill the gaps and recordText turns the record into one
 * text.
 */
#include "recordbuffer.h"

#include "common/textformats.h"

#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/transport/client.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace forms {

void RecordBuffer::open(transport::ClientConnection& connection, const QString& table) {
  // No row has id 0: the answer carries the columns alone.
  setColumns(connection.open(1, QStringLiteral("select * from ") + table + QStringLiteral(" where id=0")).columns);
}

void RecordBuffer::setColumns(const QList<transport::ResultColumn>& columns) {
  columns_ = columns;
  // Gives values_ one entry per new column; the positions from indexOf are valid for both lists
  // only while their lengths agree.
  clear();
}

void RecordBuffer::clear() {
  values_.clear();
  for (int i = 0; i < columns_.size(); ++i) values_ << QVariant();
}

int RecordBuffer::indexOf(const QString& column) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].name.compare(column, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// An absent column gives index -1, for which the list returns an invalid QVariant, the same as for
// NULL; has() tells the two apart.
QVariant RecordBuffer::value(const QString& column) const { return values_.value(indexOf(column)); }

QString RecordBuffer::text(const QString& column) const { return db::valueText(value(column)); }

// No conversion by column type happens here: a text given for a number column stays a text.
void RecordBuffer::setValue(const QString& column, const QVariant& v) {
  const int i = indexOf(column);
  if (i < 0) throw NoSuchColumn(column);
  values_[i] = v;
}

void RecordBuffer::setText(const QString& column, const QString& text) {
  const int i = indexOf(column);
  if (i < 0) throw NoSuchColumn(column);
  const QString& type = columns_[i].type;
  const bool integer = db::isIntegerType(type);
  const bool real = !integer && db::isNumericType(type);
  // A text column keeps the text untrimmed, and an empty one is stored as "" and not as NULL.
  if (!integer && !real) {
    values_[i] = text;
    return;
  }
  if (text.trimmed().isEmpty()) {
    values_[i] = QVariant();
    return;
  }
  const auto n = db::parseNumber(text.trimmed());
  // Thrown before values_ is touched, so the column keeps its former value.
  if (!n) throw std::invalid_argument(QStringLiteral("'%1'不是有效的数值").arg(text).toStdString());
  // In an integer column "3" is stored as the integer 3, while "2.5" stays the double 2.5 and is
  // not cut to 2.
  values_[i] = integer && *n == qint64(*n) ? QVariant(qint64(*n)) : QVariant(*n);
}

void RecordBuffer::copyFrom(const transport::ClientDataset& data, int row) {
  for (int c = 0; c < data.columnCount(); ++c) {
    const int i = indexOf(data.columns().at(c).name);
    if (i >= 0) values_[i] = data.value(row, c);
  }
}

// The connected handlers hold the record by reference, so it must outlive the editor.
void bindEditor(QWidget* editor, RecordBuffer& record, const QString& column, const QString& text) {
  // A custom field whose column this set's table lacks (an older backup, a failed add) would drop
  // what is typed: it shows empty and takes nothing.
  if (record.isOpen() && column.contains(QStringLiteral("ABC"), Qt::CaseInsensitive) && !record.has(column)) {
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
      e->clear();
      e->setReadOnly(true);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
      m->clear();
      m->setReadOnly(true);
    } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
      c->setCurrentText(QString());
      c->setEnabled(false);
    }
    editor->setProperty("missingColumn", true);
    return;
  }
  // A text that is no number leaves the record at its last accepted value while the editor shows
  // what was typed. NoSuchColumn is not an invalid_argument and passes through.
  auto store = [&record, column](const QString& t) {
    try {
      record.setText(column, t);
    } catch (const std::invalid_argument&) {
    }
  };
  if (auto* e = qobject_cast<QLineEdit*>(editor)) {
    // The text is set before the signal is connected, so showing it does not write to the record.
    // textEdited also ignores later setText calls, whereas the memo and combo signals below fire
    // on changes made by code too.
    e->setText(text);
    QObject::connect(e, &QLineEdit::textEdited, e, store);
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
    m->setPlainText(text);
    QObject::connect(m, &QPlainTextEdit::textChanged, m, [m, store] { store(m->toPlainText()); });
  } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
    c->setCurrentText(text);
    QObject::connect(c, &QComboBox::currentTextChanged, c, store);
  }
}

// Only NULL counts as empty: a number already entered, zero included, is kept, even for zk.
void zeroEmptyNumbers(RecordBuffer& r, bool discountOne) {
  for (const transport::ResultColumn& c : r.columns())
    if (db::isNumericType(c.type) && !r.value(c.name).isValid())
      r.setValue(c.name, discountOne && c.name.compare(QStringLiteral("zk"), Qt::CaseInsensitive) == 0 ? QVariant(1.0)
                                                                                                       : QVariant(0.0));
}

QString recordText(const RecordBuffer& r) {
  common::TextItems items;
  for (const transport::ResultColumn& c : r.columns()) items << common::TextItem{c.name, r.text(c.name)};
  return common::BuildRecordText(items);
}

}  // namespace forms
