#include "translatecondition.h"

#include <QRegularExpression>
#include <QStringList>

namespace query {

namespace {

struct Part {
  QString text;
  int depth = 0;     // open structural parentheses
  int joinTail = 0;  // letters of a join word waiting for a condition ("and" 3, "or" 2)
};

QString operatorSql(const QString& word, bool having) {
  if (word == QStringLiteral("小于")) return QStringLiteral("<");
  if (word == QStringLiteral("小于等于")) return QStringLiteral("<=");
  if (word == QStringLiteral("等于")) return QStringLiteral("=");
  if (word == QStringLiteral("不等于")) return QStringLiteral("<>");
  if (word == QStringLiteral("大于")) return QStringLiteral(">");
  if (word == QStringLiteral("大于等于")) return QStringLiteral(">=");
  if (word == QStringLiteral("包含")) return QStringLiteral(" like ");
  if (word == QStringLiteral("不包含")) return QStringLiteral(" not like ");
  if (word == QStringLiteral("为空或为零")) return having ? QStringLiteral(" is null") : QStringLiteral(" is null ");
  if (word == QStringLiteral("不为空")) return QStringLiteral(" is not null ");
  return {};
}

bool isNumber(const QString& value) {
  static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)\\z"));
  return number.match(value).hasMatch();
}

// After " like " or " not like ".
bool endsWithLike(const QString& text) { return text.size() >= 5 && text.mid(text.size() - 5, 4) == QStringLiteral("like"); }

int fieldIndex(const QList<ConditionDef>& fields, const QString& caption) {
  for (int i = 0; i < fields.size(); ++i)
    if (fields.at(i).cfname.compare(caption, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void join(Part& p, const QString& word) {
  if (p.text.isEmpty()) return;
  if (p.joinTail == word.size()) return;  // the same word already waits
  if (p.joinTail) p.text.chop(p.joinTail);
  p.text += QLatin1Char(' ') + word;
  p.joinTail = int(word.size());
}

}  // namespace

QString escapeWildcards(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  v.replace(QLatin1Char('%'), QStringLiteral("\\%"));
  v.replace(QLatin1Char('_'), QStringLiteral("\\_"));
  return v;
}

namespace {

// A condition's value after its operator: a quoted text (through the lookup of a picked field, as a
// pattern after like, else another field's column or the text), or unquoted another field, a number
// or a text. Answers what the field's content keeps.
QString appendConditionValue(Part& part, const QString& value, const ConditionDef& field, const QList<ConditionDef>& fields,
                             const ConditionLookup& lookup, bool literalWildcards) {
  const QStringList lookupParts = field.efname.split(QLatin1Char(','));
  const bool isLookup = lookupParts.size() == 3;
  const bool like = endsWithLike(part.text);
  auto pattern = [&](const QString& inner) -> QString {
    if (!literalWildcards) return literal(QLatin1Char('%') + inner + QLatin1Char('%'));
    return literal(QLatin1Char('%') + escapeWildcards(inner) + QLatin1Char('%')) + likeEscape();
  };
  if (value.startsWith(QLatin1Char('\''))) {
    const QString inner = value.size() >= 2 ? value.mid(1, value.size() - 2) : QString();
    if (isLookup) {
      const std::optional<QString> found = lookup ? lookup(field.etname, lookupParts.at(0), inner, lookupParts.at(2)) : std::nullopt;
      // Nothing found compares with NULL: no row matches, rather than every row.
      if (!found) part.text += QStringLiteral("NULL");
      else part.text += like ? pattern(*found) : literal(*found);
    } else if (like) {
      part.text += pattern(inner);
    } else {
      const int other = fieldIndex(fields, inner);
      part.text += other >= 0 ? fields.at(other).efname : literal(inner);
    }
    return inner;
  }
  const int other = value.isEmpty() ? -1 : fieldIndex(fields, value);
  if (other >= 0) part.text += fields.at(other).efname;
  else if (value.isEmpty() || isNumber(value)) part.text += value;
  else if (like && literalWildcards) part.text += literal(escapeWildcards(value)) + likeEscape();
  else part.text += literal(value);
  return value;
}

// 并且 and 或者 join the next condition in both parts; any other word joins nothing.
void joinBoth(Part& where, Part& having, const QString& word) {
  const QString sql = word == QStringLiteral("并且") ? QStringLiteral("and") : word == QStringLiteral("或者") ? QStringLiteral("or") : QString();
  if (sql.isEmpty()) return;
  join(where, sql);
  join(having, sql);
}

}  // namespace

Translation TranslateCondition(const QString& text, const QList<ConditionDef>& fields, const ConditionLookup& lookup,
                               bool literalWildcards) {
  Translation out;
  for (const ConditionDef& f : fields) out.contents.insert(f.ord, QString());
  if (text.isEmpty()) {
    out.ok = true;
    return out;
  }
  Part where, having;
  const qsizetype n = text.size();
  qsizetype pos = 0;
  auto fail = [&out] {
    Translation bad;
    bad.contents = out.contents;
    for (QString& v : bad.contents) v.clear();
    return bad;
  };

  for (;;) {
    // The field's caption, an opening bracket before it.
    const qsizetype open = text.indexOf(QLatin1Char('['), pos);
    if (open < 0 || open >= n - 2) return fail();
    QString caption = text.mid(pos, open - pos).trimmed();
    bool opened = false;
    if (caption.startsWith(QLatin1Char('('))) {
      caption.remove(0, 1);
      opened = true;
    }
    const int fi = fieldIndex(fields, caption);
    if (fi < 0) return fail();
    const ConditionDef& field = fields.at(fi);
    const bool aggregate = field.efname.contains(QStringLiteral("sum")) || field.efname.contains(QStringLiteral("avg"));
    Part& part = aggregate ? having : where;
    if (opened) {
      // The group belongs to the part this condition goes to.
      part.text += QLatin1Char('(');
      ++part.depth;
    }
    const QStringList lookupParts = field.efname.split(QLatin1Char(','));
    const bool isLookup = lookupParts.size() == 3;
    part.text += QLatin1Char(' ') + (isLookup ? lookupParts.at(1) : field.efname);
    part.joinTail = 0;

    // The operator between brackets.
    const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0 || close == n - 1) return fail();
    part.text += operatorSql(text.mid(open + 1, close - open - 1).trimmed(), aggregate);

    // The value up to the next bracket, a closing bracket after it.
    const qsizetype next = text.indexOf(QLatin1Char('['), close + 1);
    QString value = text.mid(close + 1, (next < 0 ? n : next) - close - 1).trimmed();
    bool closing = false;
    if (value.endsWith(QLatin1Char(')'))) {
      value.chop(1);
      closing = true;
    }
    out.contents[field.ord] = appendConditionValue(part, value, field, fields, lookup, literalWildcards);
    if (closing) {
      if (part.depth == 0) return fail();
      part.text += QLatin1Char(')');
      --part.depth;
    }
    if (next < 0) break;

    // The joining word between brackets.
    const qsizetype end = text.indexOf(QLatin1Char(']'), next + 1);
    if (end < 0 || end == n - 1) return fail();
    joinBoth(where, having, text.mid(next + 1, end - next - 1).trimmed());
    pos = end + 1;
  }

  for (Part* p : {&where, &having}) {
    if (p->depth != 0) return fail();
    p->text.chop(p->joinTail);
  }
  out.ok = true;
  out.where = where.text;
  out.having = having.text;
  return out;
}

}  // namespace query
