// The text formats in which records, document lines and argument lists travel between the client
// and the server. Separators have no escape: a value must not contain the separators of its format.
#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

namespace common {

// RecordText: items "name=^=value" joined by "|^|".
inline constexpr QLatin1String kFieldSeparator{"|^|"};
inline constexpr QLatin1String kValueSeparator{"=^="};
// RecordListText: RecordTexts joined by "&^&".
inline constexpr QLatin1String kRecordSeparator{"&^&"};
// PipeText and the items of a NameValueText: "|".
inline constexpr QLatin1String kPipeSeparator{"|"};
inline constexpr QLatin1String kNameValueSign{"="};

struct TextItem {
  QString name;
  QString value;
  bool operator==(const TextItem&) const = default;
};
using TextItems = QList<TextItem>;

// One record: the fields in the order given, no leading or trailing separator, an empty value as
// nothing after "=^=".
QString BuildRecordText(const TextItems& items);
// The items of a record that split into exactly a name and a value, in order. Items without "=^=",
// or with it more than once, are left out; "name=^=" gives an empty value.
TextItems ReadRecordText(const QString& text);

// The lines of a document, in order. Reading keeps every piece: a text ending with "&^&" holds a
// last, empty record; an empty text holds none.
QString BuildRecordListText(const QStringList& records);
QStringList ReadRecordListText(const QString& text);

// Positional values; the receiving method fixes their number and meaning.
QString BuildPipeText(const QStringList& values);
QStringList ReadPipeText(const QString& text);

// Options as "name=value" items joined by "|". A name is the text before the item's first "=", so
// a value may itself contain "="; an item without "=" has no name.
class NameValueText {
 public:
  NameValueText() = default;
  explicit NameValueText(const QString& text);
  static QString build(const TextItems& items);

  // The value of the first item of that name, names compared without regard to case; the empty
  // text when no item carries it.
  QString value(const QString& name) const;
  bool contains(const QString& name) const;
  const TextItems& items() const { return items_; }

 private:
  const TextItem* find(const QString& name) const;
  TextItems items_;
};

}  // namespace common
