/*
 * Splits and replaces text, cuts amounts to two decimals, shortens pinyin codes and divides text
 * messages. The message functions strip CR LF through one helper and count whole Unicode
 * characters, so the length reported agrees with the parts made.
 */
#include "strings.h"

#include "platform/pinyin/pinyin.h"

namespace common {

QStringList SplitString(const QString& text, const QString& separator) {
  if (text.isEmpty()) return {};
  if (separator.isEmpty() || !text.contains(separator, Qt::CaseSensitive)) return {text};
  return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText) {
  if (text.isEmpty() || oldText.isEmpty()) return text;
  QString out = text;
  // Qt's replace does not search the inserted text again, so newText may contain oldText.
  return out.replace(oldText, newText, Qt::CaseSensitive);
}

QString FormatTwoDecimals(const QString& numberText) {
  const QStringList pieces = SplitString(numberText, QStringLiteral("."));
  if (pieces.size() == 1) return numberText + QStringLiteral(".00");
  // An empty text splits into no pieces and also leaves here unchanged.
  if (pieces.size() != 2) return numberText;
  const QString& decimals = pieces[1];
  if (decimals.size() == 1) return numberText + QLatin1Char('0');
  if (decimals.size() > 2) return pieces[0] + QLatin1Char('.') + decimals.left(2);
  return numberText;
}

QString GetPinyinInitials(const QString& text, pinyin::Text kind) {
  const QString all = pinyin::initials(text, kind);
  // Cut by characters, not UTF-16 units, so that no character is halved.
  const QList<uint> chars = all.toUcs4();
  if (chars.size() <= kPinyinInitialsMax) return all;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), kPinyinInitialsMax);
}

namespace {

QString withoutCrLf(const QString& text) {
  QString s = text;
  // Only the pair is removed; a lone CR or LF stays and counts as a character.
  return s.remove(QStringLiteral("\r\n"));
}

}  // namespace

void SplitSmsText(const QString& text, QStringList& parts) {
  const QString body = withoutCrLf(text);
  if (body.isEmpty()) return;
  const QList<uint> chars = body.toUcs4();
  const auto* data = reinterpret_cast<const char32_t*>(chars.constData());
  const qsizetype count = chars.size();
  qsizetype start = 0;
  // With 130 characters the parts hold 62, 62 and 6; exactly 62 make one full part and leave no
  // empty one behind.
  while (count - start >= kSmsPartLength) {
    parts.append(QString::fromUcs4(data + start, kSmsPartLength));
    start += kSmsPartLength;
  }
  if (start < count) parts.append(QString::fromUcs4(data + start, count - start));
}

int SmsTextLength(const QString& text) {
  return int(withoutCrLf(text).toUcs4().size());
}

}  // namespace common
