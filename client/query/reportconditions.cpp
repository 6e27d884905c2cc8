/*
 * Turns the condition rows of a report into terms appended to a statement, and collects the values
 * and states to be written back. Each row is handled by the first rule that fits it: fixed text,
 * empty value, date bound, box, radio button, and last the plain edit. An edit whose field has
 * three comma-separated parts goes through the lookup, which translates the typed value into a
 * stored one before comparing. The statement text is extended in place, so terms stand in row
 * order.
 */
#include "client/query/reportconditions.h"

#include "platform/db/database.h"

namespace query {

namespace {

const QString kHideEmptyStock = QStringLiteral("不显示库存为零的商品");

}  // namespace

// The returned function holds the connection by reference, so the connection must outlive it.
// Names cannot be bound as parameters, so table and column are put into the text and only the
// value is bound.
ReportLookup serverLookup(transport::ClientConnection& c) {
  return [&c](const QString& table, const QString& shown, const QString& value, const QString& source) -> std::optional<QString> {
    const transport::OpenResult r = c.open(2, QStringLiteral("select * from ") + table + QStringLiteral(" where ") + shown + QStringLiteral("=?"), {value});
    if (r.rows.isEmpty()) return std::nullopt;
    // The source column is found by name, ignoring case. If the table lacks it, the answer is the
    // same as for no row.
    for (int i = 0; i < r.columns.size(); ++i)
      if (r.columns.at(i).name.compare(source.trimmed(), Qt::CaseInsensitive) == 0) return db::valueText(r.rows.at(0).value(i));
    return std::nullopt;
  };
}

// Needs at least three parts. With parts name, partnerid, id and a typed value whose row has id 7,
// the term is partnerid= followed by 7 as a literal. An unset lookup counts as nothing found.
QString lookupTerm(const ReportLookup& lookup, const QString& table, const QStringList& parts, const QString& value) {
  const std::optional<QString> found = lookup ? lookup(table, parts.at(0).trimmed(), value, parts.at(2).trimmed()) : std::nullopt;
  // No row: nothing can match, where a bare "target=" would be refused by the server.
  if (!found) return QStringLiteral("1=0");
  return parts.at(1).trimmed() + QLatin1Char('=') + literal(*found);
}

ReportConditionOutput appendReportConditions(QString& text, const ReportConditionInput& in) {
  ReportConditionOutput out;
  const bool stock = in.boxes == BoxRules::Stock;
  for (const ConditionDef& row : in.rows) {
    // Fixed text is added as it stands, without appendTerm, so it must bring its own connective.
    // It needs no control and writes nothing back.
    if (!row.qstring.isEmpty()) {
      text += QLatin1Char(' ') + row.qstring;
      continue;
    }
    const auto control = in.controls.constFind(row.ord);
    if (control == in.controls.constEnd()) continue;
    const QString& value = control->text;
    if (value.isEmpty()) {
      out.contents[row.ord] = QString();
      continue;
    }
    // Both bounds are inclusive, so documents of the first and the last day are kept.
    if (row.cfname == QStringLiteral("起始日期") || row.cfname == QStringLiteral("终止日期")) {
      appendTerm(text, row.efname + (row.cfname == QStringLiteral("起始日期") ? QStringLiteral(">=") : QStringLiteral("<=")) + literal(value));
      out.contents[row.ord] = value;
      continue;
    }
    const bool box = row.wobject == QStringLiteral("checkbox"), radio = row.wobject == QStringLiteral("radiobutton");
    if (box && !stock) {
      // Every box, ticked or not, first opens the group: with none ticked it matches nothing.
      if (!in.placeholder.isEmpty() && !text.contains(in.placeholder)) appendTerm(text, QLatin1Char('(') + in.placeholder + QLatin1Char(')'));
      // Comes after the group has been opened, so that a ticked box finds the placeholder in the
      // text.
      if (control->checked) tickBox(text, row.efname, row.content);
      out.states[row.ord] = control->checked ? QStringLiteral("true") : QStringLiteral("false");
      continue;
    }
    if (box && !control->checked) {
      out.states[row.ord] = QStringLiteral("false");
      continue;
    }
    if (box && row.cfname == kHideEmptyStock) {
      text += QStringLiteral(" and kcnumber<>0");
      out.states[row.ord] = QStringLiteral("true");
      continue;
    }
    // Only the chosen button adds a term, an exact match on its content, but the state of each is
    // written back.
    if (radio && !stock) {
      if (control->checked) appendTerm(text, row.efname + QLatin1Char('=') + literal(row.content));
      out.states[row.ord] = control->checked ? QStringLiteral("true") : QStringLiteral("false");
      continue;
    }
    // An edit, or a button the stock kind reads as one: its caption is the value.
    const QStringList parts = row.efname.split(QLatin1Char(','));
    if (parts.size() == 3) appendTerm(text, lookupTerm(in.lookup, row.etname, parts, value));
    else appendTerm(text, row.efname + QStringLiteral(" like ") + literal(QLatin1Char('%') + value + QLatin1Char('%')));
    out.contents[row.ord] = value;
    if (box) out.states[row.ord] = QStringLiteral("true");
  }
  return out;
}

}  // namespace query
