#include "rowkey.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>

namespace common {

QString newRowKey() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

QString NewChangeStamp(const QString& held) {
  QDateTime now = QDateTime::currentDateTimeUtc();
  const QDateTime before = QDateTime::fromString(held.trimmed(), Qt::ISODateWithMs);
  if (before.isValid() && now <= before) now = before.addMSecs(1).toUTC();
  return now.toString(Qt::ISODateWithMs);
}

}  // namespace common
