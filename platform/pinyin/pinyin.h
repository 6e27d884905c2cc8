// Pinyin initials of Chinese text, the search codes of customers and goods.
#pragma once

#include <QString>

namespace pinyin {

// What a text is, for the reading of its first Han character.
enum class Text {
  Words,       // goods, services, companies: every character read as in words
  PersonName,  // a person's name: the first Han character is read as a surname (曾 -> Z, 单 -> S)
};

// Every Han character becomes the upper-case first letter of its pinyin reading; every other
// character is kept as it is ("钛架 A1" -> "TJ A1"). Known words are read as words, the longest
// first (银行 -> "YH", 长度 -> "CD"); a character no word covers takes ICU's reading, and one
// without any reading is kept. The word and surname tables load once per process. Safe to call
// from several threads at once.
QString initials(const QString& text, Text kind = Text::Words);

}  // namespace pinyin
