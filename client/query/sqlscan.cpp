/*
 * Finds keywords in SQL text by one left-to-right walk that steps over quotes and comments and
 * counts parentheses. The search for a word at the outer level and the check for an open level's
 * "where" both run on that walk; the cutting functions and the result scope build on the search.
 * Nothing here parses or validates the statement. The last two functions stand apart and form a
 * matching pair of term and bound value.
 */
#include "sqlscan.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace query {

namespace {

// Letters of any script, digits, "_" and "$" continue a word, as SQLite's identifiers do.
bool wordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The end of the quoted run that begins at i (its closing character included); a doubled closing
// character stays inside.
qsizetype quotedEnd(const QString& sql, qsizetype i, QChar close) {
  for (qsizetype j = i + 1; j < sql.size(); ++j) {
    if (sql.at(j) != close) continue;
    // A bracketed name ends at its first "]". In 'a''b' the pair at 2 and 3 is skipped and the run
    // ends at 6.
    if (close != QLatin1Char(']') && j + 1 < sql.size() && sql.at(j + 1) == close) {
      ++j;
      continue;
    }
    return j + 1;
  }
  // An unclosed quote takes in the rest of the text, so no word after it is reported.
  return sql.size();
}

// Calls visit(start, end, depth) for every word outside literals, quoted identifiers and comments,
// and open(depth) / close(depth) at each parenthesis, until visit answers true.
template <typename Visit, typename Paren>
void scanWords(const QString& sql, Visit visit, Paren paren) {
  int depth = 0;
  qsizetype i = 0;
  const qsizetype n = sql.size();
  while (i < n) {
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      i = quotedEnd(sql, i, c);
    } else if (c == QLatin1Char('[')) {
      i = quotedEnd(sql, i, QLatin1Char(']'));
    } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
      const qsizetype eol = sql.indexOf(QLatin1Char('\n'), i);
      i = eol < 0 ? n : eol + 1;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
      const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else if (c == QLatin1Char('(')) {
      // An opening reports the level it enters and a closing the level it leaves; an unmatched ")"
      // is ignored, so the depth never goes below 0.
      paren(true, ++depth);
      ++i;
    } else if (c == QLatin1Char(')')) {
      if (depth > 0) paren(false, depth--);
      ++i;
    } else if (wordChar(c)) {
      qsizetype j = i;
      while (j < n && wordChar(sql.at(j))) ++j;
      if (visit(i, j, depth)) return;
      i = j;
    } else {
      ++i;
    }
  }
}

bool isWord(const QString& sql, qsizetype start, qsizetype end, const QString& word) {
  return end - start == word.size() && QStringView(sql).mid(start, end - start).compare(word, Qt::CaseInsensitive) == 0;
}

}  // namespace

qsizetype topLevelWord(const QString& sql, const QString& word, qsizetype from) {
  qsizetype found = -1;
  scanWords(
      sql,
      [&](qsizetype start, qsizetype end, int depth) {
        // The walk starts at 0 even when from is later, because depth and quoting at from are
        // known only from the text before it.
        if (depth != 0 || start < from || !isWord(sql, start, end, word)) return false;
        found = start;
        return true;
      },
      [](bool, int) {});
  return found;
}

bool endLevelHasWhere(const QString& sql) {
  // One flag per open level: whether a "where" stands in it.
  QList<bool> seen{false};
  // For "select a from t where b in (select c from u" the flags end as true, false, so the answer
  // is false; a closing ")" would drop the last flag and make it true. The statement's own flag is
  // never removed.
  scanWords(
      sql,
      [&](qsizetype start, qsizetype end, int) {
        if (isWord(sql, start, end, QStringLiteral("where"))) seen.last() = true;
        return false;
      },
      [&](bool open, int) {
        if (open) seen.append(false);
        else if (seen.size() > 1) seen.removeLast();
      });
  return seen.last();
}

QString conditionPart(const QString& sql) {
  const qsizetype at = topLevelWord(sql, QStringLiteral("where"));
  return at < 0 ? QString() : sql.mid(at);
}

QString cutAtWhereOrLeft(const QString& sql) {
  const qsizetype where = topLevelWord(sql, QStringLiteral("where"));
  const qsizetype left = topLevelWord(sql, QStringLiteral("left"));
  qsizetype at = where;
  // Either position may be -1, so "left" wins only when found and when "where" is absent or later.
  if (left >= 0 && (at < 0 || left < at)) at = left;
  return at < 0 ? sql : sql.left(at);
}

QString rightToLeft(const QString& sql) {
  const qsizetype at = topLevelWord(sql, QStringLiteral("right"));
  if (at < 0) return sql;
  QString out = sql;
  out.replace(at, 5, QStringLiteral("left"));
  return out;
}

QString resultScope(const QString& key, const QString& currentSql) {
  // With key goods.id, "select name from goods where class=1" becomes "goods.id in (select
  // goods.id from goods where class=1)". All text after the condition is carried along too.
  const qsizetype from = topLevelWord(currentSql, QStringLiteral("from"));
  if (from < 0 || topLevelWord(currentSql, QStringLiteral("where"), from) < 0) return {};
  return key + QStringLiteral(" in (select ") + key + QLatin1Char(' ') + currentSql.mid(from).trimmed() + QLatin1Char(')');
}

QString listedKeysTerm(const QString& key) { return key + QStringLiteral(" in (select value from json_each(?))"); }

QString listedKeysValue(const QStringList& keys) {
  // The keys 12 and A7 give [12,"A7"]; an empty list gives [], which matches no row.
  QJsonArray a;
  for (const QString& k : keys) {
    bool whole = false;
    const qint64 n = k.toLongLong(&whole);
    if (whole) a.append(n);
    else a.append(k);
  }
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

}  // namespace query
