/*
 * Breaks SQL text into normalised tokens and reads column names out of them. CreateTableColumns
 * works on the output of SqlTokens, so comments, spacing and quoted names are already dealt with
 * when it counts brackets. Neither function checks that the SQL is valid.
 */
#include "common/sqltext.h"

namespace common {

QStringList SqlTokens(const QString& sql) {
  QStringList out;
  const qsizetype n = sql.size();
  // The dot counts as part of a word, so an unquoted main.goods or 1.5 stays one token.
  const auto isWord = [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('$') || ch == QLatin1Char('.'); };
  for (qsizetype i = 0; i < n;) {
    const QChar ch = sql.at(i);
    if (ch.isSpace()) {
      ++i;
    } else if (sql.mid(i, 2) == QLatin1String("--")) {
      while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
    } else if (sql.mid(i, 2) == QLatin1String("/*")) {
      const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('[')) {
      const QChar close = ch == QLatin1Char('[') ? QLatin1Char(']') : ch;
      QString text;
      qsizetype j = i + 1;
      for (; j < n; ++j) {
        if (sql.at(j) == close) {
          // A doubled quote stands for one quote inside the text, so "a""b" becomes a"b; square
          // brackets have no such escape.
          if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
            text += close;
            ++j;
            continue;
          }
          break;
        }
        text += sql.at(j);
      }
      // A literal as written; a quoted identifier as its plain name.
      out << (ch == QLatin1Char('\'') ? QLatin1Char('\'') + text + QLatin1Char('\'') : text.toLower());
      // An unclosed quote runs to the end of the text, and i then passes n and ends the loop.
      i = j + 1;
    } else if (isWord(ch)) {
      qsizetype j = i;
      while (j < n && isWord(sql.at(j))) ++j;
      out << sql.mid(i, j - i).toLower();
      i = j;
    } else {
      out << QString(ch);
      ++i;
    }
  }
  return out;
}

QStringList CreateTableColumns(const QString& sql) {
  const QStringList tokens = SqlTokens(sql);
  if (tokens.value(0) != QLatin1String("create")) return {};
  const qsizetype open = tokens.indexOf(QStringLiteral("("));
  if (open < 0) return {};
  static const QStringList constraintWords{QStringLiteral("constraint"), QStringLiteral("primary"), QStringLiteral("unique"),
                                           QStringLiteral("check"), QStringLiteral("foreign")};
  QStringList columns;
  bool itemStart = true;
  int depth = 0;
  for (qsizetype i = open + 1; i < tokens.size(); ++i) {
    const QString& t = tokens.at(i);
    if (t == QLatin1String("(")) ++depth;
    // Depth counts from inside the outer bracket, so a closing one at depth 0 ends the list. In (a
    // decimal(10,2), b text) the comma in 10,2 is at depth 1 and splits nothing, giving a and b.
    if (t == QLatin1String(")") && depth-- == 0) return columns;
    if (depth == 0 && t == QLatin1String(",")) {
      itemStart = true;
      continue;
    }
    if (itemStart && !constraintWords.contains(t)) columns << t;
    itemStart = false;
  }
  return {};  // never closed
}

}  // namespace common
