/*
 * Makes random row keys, checks their form, and issues change stamps later than any readable stamp
 * held.
 */
#include "rowkey.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>

namespace common {

QString newRowKey() {
  // Four 32-bit words are 16 bytes, which toHex writes as 32 digits.
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

bool IsRowKey(const QString& key) {
  if (key.size() != 32) return false;
  for (const QChar ch : key)
    if (!((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f')))) return false;
  return true;
}

QString NewChangeStamp(const QString& held) {
  QDateTime now = QDateTime::currentDateTimeUtc();
  const QDateTime before = QDateTime::fromString(held.trimmed(), Qt::ISODateWithMs);
  // Clock at 10:00:00.000, held stamp 10:00:00.005: the result is 10:00:00.006.
  if (before.isValid() && now <= before) now = before.addMSecs(1).toUTC();
  return now.toString(Qt::ISODateWithMs);
}

}  // namespace common
