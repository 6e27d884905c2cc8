/*
 * Maps system font names to installed families through one table, built on first use. A lookup
 * takes the first family of the matching row, and a name without a row gets the sans family, which
 * is also the default.
 */
#include "fonts.h"

namespace common {

namespace {
// These are built at program start and copied into the table, so no static initialiser of another
// source file may ask for the table first.
const QString kSans = QStringLiteral("Noto Sans CJK SC");
const QString kSerif = QStringLiteral("Noto Serif CJK SC");
const QString kKai = QStringLiteral("AR PL UKai CN");
const QString kMono = QStringLiteral("Noto Sans Mono CJK SC");
}  // namespace

const std::vector<std::pair<QString, QStringList>>& fontSubstitutions() {
  // No clerical-script (隶书) or FangSong font ships with the system: the brush-like Kai stands in.
  static const std::vector<std::pair<QString, QStringList>> table = {
      {QStringLiteral("宋体"), {kSerif, kSans}},
      {QStringLiteral("新宋体"), {kSerif, kSans}},
      {QStringLiteral("SimSun"), {kSerif, kSans}},
      {QStringLiteral("NSimSun"), {kSerif, kSans}},
      {QStringLiteral("仿宋_GB2312"), {kKai, kSerif}},
      {QStringLiteral("仿宋"), {kKai, kSerif}},
      {QStringLiteral("黑体"), {kSans}},
      {QStringLiteral("SimHei"), {kSans}},
      {QStringLiteral("楷体_GB2312"), {kKai, kSerif}},
      {QStringLiteral("楷体"), {kKai, kSerif}},
      {QStringLiteral("KaiTi"), {kKai, kSerif}},
      {QStringLiteral("隶书"), {kKai, kSerif}},
      {QStringLiteral("LiSu"), {kKai, kSerif}},
      {QStringLiteral("MS Sans Serif"), {kSans}},
      {QStringLiteral("Arial"), {kSans}},
      {QStringLiteral("Tahoma"), {kSans}},
      {QStringLiteral("Times New Roman"), {kSerif}},
      {QStringLiteral("Courier New"), {kMono}},
  };
  return table;
}

QString substituteFontFamily(const QString& systemName) {
  // Case is ignored, so "simsun" gives Noto Serif CJK SC. Each row needs at least one family,
  // because first() on an empty list is invalid.
  for (const auto& [name, families] : fontSubstitutions())
    if (name.compare(systemName, Qt::CaseInsensitive) == 0) return families.first();
  return kSans;
}

// Must stay equal to the first family of the "MS Sans Serif" row above.
QString defaultFontFamily() { return kSans; }

}  // namespace common
