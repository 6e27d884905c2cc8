// Text functions that both programs share: splitting the text formats, amounts with two decimals,
// pinyin search codes and the length and parts of text messages. Text is Unicode throughout, so a
// separator is matched as characters and never inside a Chinese character.
#pragma once

#include "platform/db/numbers.h"
#include "platform/pinyin/pinyin.h"

#include <QString>
#include <QStringList>

namespace common {

// The pieces of text between the separators, in order, empty pieces kept ("a|b|" -> a, b, "";
// "|a" -> "", a). An empty text gives no piece; a text without the separator, or an empty
// separator, gives the text itself as the one piece. The comparison respects case.
QStringList SplitString(const QString& text, const QString& separator);

// Every occurrence of oldText replaced by newText, left to right, case respected; an empty oldText
// changes nothing.
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);

// An amount as typed, shown with two decimals by cutting, never rounding: "5" -> "5.00",
// "5.1" -> "5.10", "5.129" -> "5.12". Texts it cannot read ("", "1.2.3") and "5." stay as they are.
QString FormatTwoDecimals(const QString& numberText);

// Pinyin initials of a name (its search code), at most 101 characters. A person's name reads its
// first Han character as a surname.
inline constexpr int kPinyinInitialsMax = 101;
QString GetPinyinInitials(const QString& text, pinyin::Text kind = pinyin::Text::Words);

// One text message holds this many characters.
inline constexpr int kSmsPartLength = 62;

// Appends the parts of a text message to parts (the list is not cleared): CR LF pairs are removed,
// then every 62 characters close a part; what is left after the last full part is the last part.
// An empty text, or one of CR LF pairs only, adds nothing.
void SplitSmsText(const QString& text, QStringList& parts);

// Number of characters of a text message, CR LF pairs not counted.
int SmsTextLength(const QString& text);

// Numbers in the server's messages and texts: the shortest decimal form in the C locale.
using db::formatNumber;

}  // namespace common
