/*
 * Builds the separator-joined texts with QStringList::join and reads them back with SplitString.
 * Records nest: a record list splits into records, a record into items, an item into name and
 * value. NameValueText parses once in its constructor, and its lookups then scan the stored items.
 * The builders join values as they are, so a separator inside one shifts the pieces on reading.
 */
#include "textformats.h"

#include "strings.h"

namespace common {

QString BuildRecordText(const TextItems& items) {
  QStringList parts;
  parts.reserve(items.size());
  for (const TextItem& item : items) parts.append(item.name + kValueSeparator + item.value);
  return parts.join(kFieldSeparator);
}

TextItems ReadRecordText(const QString& text) {
  TextItems out;
  for (const QString& piece : SplitString(text, kFieldSeparator)) {
    const QStringList parts = SplitString(piece, kValueSeparator);
    if (parts.size() == 2) out.append({parts[0], parts[1]});
  }
  return out;
}

QString BuildRecordListText(const QStringList& records) { return records.join(kRecordSeparator); }

QStringList ReadRecordListText(const QString& text) { return SplitString(text, kRecordSeparator); }

QString BuildPipeText(const QStringList& values) { return values.join(kPipeSeparator); }

QStringList ReadPipeText(const QString& text) { return SplitString(text, kPipeSeparator); }

NameValueText::NameValueText(const QString& text) {
  for (const QString& piece : SplitString(text, kPipeSeparator)) {
    // Cutting at the first sign leaves later ones in the value: b=x=y gives the name b and the
    // value x=y, and =lonely gives an empty name.
    const qsizetype sign = piece.indexOf(kNameValueSign);
    if (sign < 0) continue;
    items_.append({piece.left(sign), piece.mid(sign + 1)});
  }
}

QString NameValueText::build(const TextItems& items) {
  QStringList parts;
  parts.reserve(items.size());
  for (const TextItem& item : items) parts.append(item.name + kNameValueSign + item.value);
  return parts.join(kPipeSeparator);
}

// Scans in text order, so the first of several equal names wins. The pointer refers into items_
// and must not outlive it.
const TextItem* NameValueText::find(const QString& name) const {
  for (const TextItem& item : items_)
    if (item.name.compare(name, Qt::CaseInsensitive) == 0) return &item;
  return nullptr;
}

QString NameValueText::value(const QString& name) const {
  const TextItem* item = find(name);
  return item ? item->value : QString();
}

bool NameValueText::contains(const QString& name) const { return find(name) != nullptr; }

}  // namespace common
