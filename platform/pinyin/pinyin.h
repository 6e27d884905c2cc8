// Pinyin initials of Chinese text, the search codes of customers and goods.
#pragma once

#include <QString>

namespace pinyin {

// Every Han character becomes the upper-case first letter of its pinyin reading; every other
// character is kept as it is ("钛架 A1" -> "TJ A1"). A Han character without a reading is kept too.
// Runs of Han characters are read together so that ICU can pick the reading of a known word
// (重庆 -> "CQ"). Safe to call from several threads at once.
QString initials(const QString& text);

}  // namespace pinyin
