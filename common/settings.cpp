/*
 * Keeps settings, record id counters and automatic numbering in rows of one table, systemset, told
 * apart by group (mkey) and name. Rows added here take their ids from NextId, whose counters are
 * rows of that same table, so the table counts itself too. NextAutoNumber raises a kind's counter,
 * then moves it past numbers already stored; RaiseAutoNumberPast lifts the counter to numbers that
 * were saved without it. The writing functions throw outside a transaction, and undoing a
 * half-done change is left to the caller's rollback.
 */
#include "settings.h"

#include "autonumbers.h"

#include "platform/db/numbers.h"

#include <QLoggingCategory>

#include <algorithm>

namespace common {

namespace {

Q_LOGGING_CATEGORY(lcNumbers, "lumora.numbers")

void requireTransaction(db::Connection& c) {
  // Counters are only safe inside the caller's IMMEDIATE transaction: the read and the raise must
  // not be split by another writer.
  if (!c.inTransaction()) throw std::logic_error("counters and settings are written inside a transaction");
}

// Should several rows match, the lowest id wins, so reading and writing settle on the same row.
std::optional<db::Row> findRow(db::Connection& c, const QString& group, const QString& key) {
  return c.queryOne(
      "SELECT id, f_value, f_param FROM systemset WHERE mkey = ? COLLATE NOCASE AND name = ? COLLATE NOCASE "
      "ORDER BY id LIMIT 1",
      {group, key});
}

// Values are stored as text, so one that does not parse throws rather than counting as 0, which
// would hand out old ids again.
qint64 counterInteger(const db::Row& row, const QString& what) {
  auto v = db::parseInteger(row.text("f_value"));
  if (!v) throw CounterError(QStringLiteral("计数器“%1”的值不是整数：%2").arg(what, row.text("f_value")).toStdString());
  return *v;
}

// Raises the counter row found and answers its new value.
qint64 raise(db::Connection& c, const db::Row& row, const QString& what) {
  const qint64 next = counterInteger(row, what) + 1;
  // Updating by id touches just the row that was read, even if another row has the same group and
  // name.
  c.exec("UPDATE systemset SET f_value = ? WHERE id = ?", {QString::number(next), row.integer("id")});
  return next;
}

void addRow(db::Connection& c, qint64 id, const QString& group, const QString& key, const QString& value) {
  c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (?, ?, ?, ?, '')", {id, group, key, value});
}

}  // namespace

std::optional<QString> Setting(db::Connection& c, const QString& group, const QString& key) {
  auto r = findRow(c, group, key);
  if (!r) return std::nullopt;
  return r->text("f_value");
}

std::optional<QString> YearStart(db::Connection& c) {
  const std::optional<QString> day = Setting(c, QString::fromUtf8(kYearStartGroup), QString::fromUtf8(kYearStartName));
  // A row holding only blanks counts as no closed year, the same as a missing row.
  if (!day || day->trimmed().isEmpty()) return std::nullopt;
  return day->trimmed();
}

QString SettingOr(db::Connection& c, const QString& group, const QString& key, const QString& fallback) {
  return Setting(c, group, key).value_or(fallback);
}

std::optional<QString> SettingParam(db::Connection& c, const QString& group, const QString& key) {
  auto r = findRow(c, group, key);
  if (!r) return std::nullopt;
  return r->text("f_param");
}

bool SettingFlag(db::Connection& c, const QString& group, const QString& key) {
  auto v = Setting(c, group, key);
  // The value is compared exactly: "TRUE", "1" or "true " with a blank all read as off.
  return v && *v == QLatin1String("true");
}

// Without param an existing row keeps its f_param, while a new row gets an empty one. The row is
// looked up before any id is drawn, so an update does not use up an id.
void WriteSetting(db::Connection& c, const QString& group, const QString& key, const QString& value,
                  const std::optional<QString>& param) {
  requireTransaction(c);
  if (auto r = findRow(c, group, key)) {
    if (param)
      c.exec("UPDATE systemset SET f_value = ?, f_param = ? WHERE id = ?", {value, *param, r->integer("id")});
    else
      c.exec("UPDATE systemset SET f_value = ? WHERE id = ?", {value, r->integer("id")});
    return;
  }
  const qint64 id = NextId(c, QStringLiteral("systemset"));
  c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (?, ?, ?, ?, ?)",
         {id, group, key, value, param.value_or(QString())});
}

// A missing counter is itself a new systemset row and needs an id from systemset's own counter.
// Asked for "goods" on an empty table, this adds row 1 (systemset, value 2) and row 2 (goods,
// value 1), then returns 1.
qint64 NextId(db::Connection& c, const QString& table) {
  requireTransaction(c);
  const QString group = QString::fromUtf8(kCounterGroup);
  // The group is matched exactly, the table name without regard to case.
  auto counter = [&](const QString& name) {
    return c.queryOne("SELECT id, f_value FROM systemset WHERE mkey = ? AND name = ? COLLATE NOCASE ORDER BY id LIMIT 1",
                      {group, name});
  };
  if (auto row = counter(table)) return raise(c, *row, table);

  qint64 s = 0;
  const QString self = QStringLiteral("systemset");
  if (auto own = counter(self)) {
    s = raise(c, *own, self);
  } else {
    // The counter's own row takes id 1 and the caller's next row takes id 2, so the stored value
    // starts at 2, the last id given.
    addRow(c, 1, group, self, QStringLiteral("2"));
    s = 2;
  }
  // When systemset itself was asked for, s is already the caller's id; going on would add a second
  // counter row for it.
  if (table.compare(self, Qt::CaseInsensitive) == 0) return s;
  addRow(c, s, group, table, QStringLiteral("1"));
  return 1;
}

// Reads without raising, so no transaction is asked for; a value that is not an integer still
// throws CounterError.
std::optional<qint64> CounterValue(db::Connection& c, const QString& table) {
  auto row = c.queryOne("SELECT id, f_value FROM systemset WHERE mkey = ? AND name = ? COLLATE NOCASE ORDER BY id LIMIT 1",
                        {QString::fromUtf8(kCounterGroup), table});
  if (!row) return std::nullopt;
  return counterInteger(*row, table);
}

void SetCounter(db::Connection& c, const QString& table, qint64 value) {
  requireTransaction(c);
  const int n = c.exec(
      "UPDATE systemset SET f_value = ? WHERE id = (SELECT id FROM systemset WHERE mkey = ? AND name = ? COLLATE NOCASE "
      "ORDER BY id LIMIT 1)",
      {QString::number(value), QString::fromUtf8(kCounterGroup), table});
  // With no counter row the subquery yields NULL, nothing is updated and n is 0.
  if (n != 1) throw CounterError(QStringLiteral("没有计数器“%1”").arg(table).toStdString());
}

// Later ids come from last_ without reading the counter again, so nothing else may draw ids for
// this table during a run: after 7 here and 8 from NextId elsewhere, the run would give 8 again.
qint64 IdRun::next() {
  if (!last_) {
    last_ = NextId(c_, table_);
  } else {
    last_ = *last_ + 1;
    SetCounter(c_, table_, *last_);
  }
  return *last_;
}

// Padding never cuts: 12 with prefix "A" gives "A000012", and 1234567 keeps its seven digits.
QString FormatAutoNumber(const QString& prefix, qint64 n) {
  return prefix + QString::number(n).rightJustified(6, QLatin1Char('0'));
}

std::optional<qint64> readAutoNumberCounter(const QString& text) {
  const std::optional<qint64> n = db::parseInteger(text);
  if (!n || *n < 0 || *n > kMaxAutoNumberCounter) return std::nullopt;
  return n;
}

QString badAutoNumberCounter(const QString& kind, const QString& value, const QString& prefix) {
  // All four values are filled in by one arg call, so a "%1" inside the stored value or prefix is
  // not taken for a placeholder.
  return QStringLiteral("“系统配置”→“自动编号配置”中%1的当前号码是“%2”，不是 0 到 %3 之间的整数，不能自动编号。"
                        "请在那里把%1的当前号码改为已经用过的最大编号的数字部分（例如已用到 %4 就填 123，还没有用过就填 0），再保存。")
      .arg(kind, value, QString::number(kMaxAutoNumberCounter), FormatAutoNumber(prefix, 123));
}

QString usedUpAutoNumberCounter(const QString& kind) {
  return QStringLiteral("“系统配置”→“自动编号配置”中%1的当前号码已是 %2，自动编号最大只到 %2，不能再编号。"
                        "请在那里给%1换一个还没有用过的编号前缀，并把当前号码改为 0，再保存。")
      .arg(kind, QString::number(kMaxAutoNumberCounter));
}

// Both refusals come before anything is written, so a refused counter keeps its stored text. "41"
// gives 42, "0" gives 1, and "abc" or "-1" is refused.
qint64 RaisedAutoNumberCounter(const QString& kind, const QString& value, const QString& prefix) {
  const std::optional<qint64> last = readAutoNumberCounter(value);
  if (!last) throw AutoNumberRefused(badAutoNumberCounter(kind, value, prefix));
  if (*last >= kMaxAutoNumberCounter) throw AutoNumberRefused(usedUpAutoNumberCounter(kind));
  return *last + 1;
}

// A number already taken in the kind's scope (autonumbers.h) is passed over and the counter raised past it,
// so that numbers typed by hand or brought by an exchange are never handed out again.
QString NextAutoNumber(db::Connection& c, const QString& kind, MissingPrefix missingPrefix) {
  requireTransaction(c);
  const QString group = QString::fromUtf8(kAutoNumberGroup);
  const QString counterName = kind + QStringLiteral("自动编号当前号码");
  const QString prefixName = kind + QStringLiteral("自动编号前缀");

  // The row is kept, not just its text, because a missing prefix row and one holding an empty
  // prefix are treated differently below.
  const std::optional<db::Row> prefixRow = findRow(c, group, prefixName);
  const QString prefix = prefixRow ? prefixRow->text("f_value") : QString();
  std::optional<db::Row> counter = findRow(c, group, counterName);
  qint64 n = 1;
  if (counter) {
    n = RaisedAutoNumberCounter(kind, counter->text("f_value"), prefix);
    c.exec("UPDATE systemset SET f_value = ? WHERE id = ?", {QString::number(n), counter->integer("id")});
  } else {
    // A kind numbered for the first time starts at 1, matching n above.
    addRow(c, NextId(c, QStringLiteral("systemset")), group, counterName, QStringLiteral("1"));
  }
  if (!prefixRow && missingPrefix == MissingPrefix::Add)
    addRow(c, NextId(c, QStringLiteral("systemset")), group, prefixName, QString());

  // A settings store without the kind's table (no account set) has no numbers to pass over.
  const bool kept = !NumberFamilyOfKind(kind).isEmpty() ? c.hasTable(QStringLiteral("customer"))
                    : kind == QStringLiteral("商品")    ? c.hasTable(QStringLiteral("goods"))
                                                        : kind == QStringLiteral("单据") && c.hasTable(QStringLiteral("maincheck"));
  // The search starts at the raised value: with "41" stored and 42 and 43 taken, n is 42 and free
  // is 44.
  const qint64 free = !kept ? n : FirstFreeAutoNumber(kind, prefix, n, [&c](const BoundQuery& q) {
    QStringList out;
    for (const db::Row& r : c.query(q.sql, q.params)) out << r.text("number");
    return out;
  });
  if (free != n) {
    // A counter row added just above has not been read back yet, and its id is needed for the
    // update.
    if (!counter) counter = findRow(c, group, counterName);
    c.exec("UPDATE systemset SET f_value = ? WHERE id = ?", {QString::number(free), counter->integer("id")});
  }
  return FormatAutoNumber(prefix, free);
}

// The first level of a class path, with its leading slash if it has one: "/零售客户/北京" gives "/零售客户".
// The search skips a leading slash, which would otherwise end the result at once and leave it
// empty.
QString CustomerFamily(const QString& customerClass) {
  const QString cls = customerClass.trimmed();
  const qsizetype end = cls.indexOf(QLatin1Char('/'), cls.startsWith(QLatin1Char('/')) ? 1 : 0);
  return end < 0 ? cls : cls.left(end);
}

// Customers and suppliers share the customer table and are told apart by this class root. The
// empty answer for other kinds is what sends callers on to goods and maincheck, or to no table.
QString NumberFamilyOfKind(const QString& kind) {
  if (kind == QStringLiteral("零售客户") || kind == QStringLiteral("批发客户") || kind == QStringLiteral("供货商"))
    return QLatin1Char('/') + kind;
  return {};
}

// Both bounds are inclusive and compared as text. A negative limit means no limit in SQLite, which
// RaiseAutoNumberPast uses to read the whole range. An unknown kind gives nothing.
std::optional<BoundQuery> TakenNumbersQuery(const QString& kind, const QString& from, const QString& to, int limit) {
  const QString tail = QStringLiteral(" ORDER BY number LIMIT %1").arg(limit);
  if (kind == QStringLiteral("商品"))
    return BoundQuery{QStringLiteral("SELECT number FROM goods WHERE number >= ? AND number <= ?") + tail, {from, to}};
  if (kind == QStringLiteral("单据"))
    return BoundQuery{QStringLiteral("SELECT number FROM maincheck WHERE number >= ? AND number <= ?") + tail, {from, to}};
  const QString family = NumberFamilyOfKind(kind);
  if (family.isEmpty()) return std::nullopt;
  // The slash before % keeps the match to the family and its subclasses; a class such as "/零售客户2"
  // stays out.
  return BoundQuery{QStringLiteral("SELECT number FROM customer WHERE number >= ? AND number <= ? AND (class = ? OR class LIKE ?)") + tail,
                    {from, to, family, QString(family + QStringLiteral("/%"))}};
}

// Returns n itself when it is free, else the first number after it that is not taken. The caller
// supplies fetch to run the query, so no connection is needed here.
qint64 FirstFreeAutoNumber(const QString& kind, const QString& prefix, qint64 n,
                           const std::function<QStringList(const BoundQuery&)>& fetch) {
  // Six-digit numbers of one prefix sort as their counters do: one ordered walk finds the gap.
  constexpr int kBatch = 500;
  const QString last = prefix + QStringLiteral("999999");
  for (;;) {
    const QString wanted = FormatAutoNumber(prefix, n);
    if (wanted > last) return n;
    const std::optional<BoundQuery> q = TakenNumbersQuery(kind, wanted, last, kBatch);
    if (!q) return n;
    const QStringList numbers = fetch(*q);
    bool gap = false;
    // Numbers below the candidate match neither branch and are skipped: a duplicate, or a
    // hand-typed "A000012x" that sorts between "A000012" and "A000013".
    for (const QString& number : numbers) {
      const QString candidate = FormatAutoNumber(prefix, n);
      if (number == candidate) {
        ++n;
      } else if (number > candidate) {
        gap = true;
        break;
      }
    }
    // A short batch means the range is exhausted, so n is free. A full batch without a gap asks
    // again from the new n.
    if (gap || numbers.size() < kBatch) return n;
  }
}

// The reverse of FormatAutoNumber for six-digit numbers: with prefix "A", "A000123" gives 123,
// while "A123", "A1000000" and "a000123" give nothing.
std::optional<qint64> AutoNumberCounter(const QString& number, const QString& prefix) {
  if (!number.startsWith(prefix)) return std::nullopt;
  const QStringView digits = QStringView(number).mid(prefix.size());
  // The explicit range takes ASCII digits only; QChar::isDigit would also accept digits of other
  // scripts.
  if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }))
    return std::nullopt;
  return digits.toLongLong();
}

namespace {

// Sets the kind's counter to n when it stands below it. A counter the numbering refuses is left for
// the shop to mend: the record it was raised for is saved all the same, and the log says which setting.
void raiseCounterTo(db::Connection& c, const QString& kind, qint64 n, const QString& prefix, const QString& number) {
  const QString group = QString::fromUtf8(kAutoNumberGroup);
  const QString counterName = kind + QStringLiteral("自动编号当前号码");
  // Zero means no stored number fitted the prefix, so no counter row is created for it.
  if (n <= 0) return;
  const std::optional<db::Row> counter = findRow(c, group, counterName);
  if (counter) {
    const std::optional<qint64> last = readAutoNumberCounter(counter->text("f_value"));
    if (!last) {
      qCWarning(lcNumbers).noquote() << QStringLiteral("counter %1 not raised past %2:").arg(counterName, number)
                                     << badAutoNumberCounter(kind, counter->text("f_value"), prefix);
      return;
    }
    // The counter only moves up; lowering it would offer used numbers again.
    if (*last >= n) return;
  }
  WriteSetting(c, group, counterName, QString::number(n));
}

QString prefixOfKind(db::Connection& c, const QString& kind) {
  return Setting(c, QString::fromUtf8(kAutoNumberGroup), kind + QStringLiteral("自动编号前缀")).value_or(QString());
}

}  // namespace

// Scans the stored numbers of the kind and raises the counter to the largest. The text range also
// lets through entries such as "A000012x", so AutoNumberCounter filters each one. A kind without a
// table changes nothing.
void RaiseAutoNumberPast(db::Connection& c, const QString& kind) {
  requireTransaction(c);
  const QString prefix = prefixOfKind(c, kind);
  const std::optional<BoundQuery> q = TakenNumbersQuery(kind, FormatAutoNumber(prefix, 1), prefix + QStringLiteral("999999"), -1);
  if (!q) return;
  qint64 largest = 0;
  QString largestNumber;
  for (const db::Row& r : c.query(q->sql, q->params))
    if (const qint64 n = AutoNumberCounter(r.text("number"), prefix).value_or(0); n > largest) {
      largest = n;
      largestNumber = r.text("number");
    }
  raiseCounterTo(c, kind, largest, prefix, largestNumber);
}

// For one number just saved: one without the current prefix and exactly six digits leaves the
// counter alone, as does an empty kind.
void RaiseAutoNumberPast(db::Connection& c, const QString& kind, const QString& number) {
  requireTransaction(c);
  if (kind.isEmpty()) return;
  const QString prefix = prefixOfKind(c, kind);
  if (const std::optional<qint64> n = AutoNumberCounter(number, prefix)) raiseCounterTo(c, kind, *n, prefix, number);
}

}  // namespace common
