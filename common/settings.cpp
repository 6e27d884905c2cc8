#include "settings.h"

#include "platform/db/numbers.h"

namespace common {

namespace {

void requireTransaction(db::Connection& c) {
  // Counters are only safe inside the caller's IMMEDIATE transaction: the read and the raise must
  // not be split by another writer.
  if (!c.inTransaction()) throw std::logic_error("counters and settings are written inside a transaction");
}

std::optional<db::Row> findRow(db::Connection& c, const QString& group, const QString& key) {
  return c.queryOne(
      "SELECT id, f_value, f_param FROM systemset WHERE mkey = ? COLLATE NOCASE AND name = ? COLLATE NOCASE "
      "ORDER BY id LIMIT 1",
      {group, key});
}

qint64 counterInteger(const db::Row& row, const QString& what) {
  auto v = db::parseInteger(row.text("f_value"));
  if (!v) throw CounterError(QStringLiteral("计数器“%1”的值不是整数：%2").arg(what, row.text("f_value")).toStdString());
  return *v;
}

// Raises the counter row found and answers its new value.
qint64 raise(db::Connection& c, const db::Row& row, const QString& what) {
  const qint64 next = counterInteger(row, what) + 1;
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
  return v && *v == QLatin1String("true");
}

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
    addRow(c, 1, group, self, QStringLiteral("2"));
    s = 2;
  }
  if (table.compare(self, Qt::CaseInsensitive) == 0) return s;
  addRow(c, s, group, table, QStringLiteral("1"));
  return 1;
}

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
  if (n != 1) throw CounterError(QStringLiteral("没有计数器“%1”").arg(table).toStdString());
}

qint64 IdRun::next() {
  if (!last_) {
    last_ = NextId(c_, table_);
  } else {
    last_ = *last_ + 1;
    SetCounter(c_, table_, *last_);
  }
  return *last_;
}

QString FormatAutoNumber(const QString& prefix, qint64 n) {
  return prefix + QString::number(n).rightJustified(6, QLatin1Char('0'));
}

QString NextAutoNumber(db::Connection& c, const QString& kind, MissingPrefix missingPrefix) {
  requireTransaction(c);
  const QString group = QString::fromUtf8(kAutoNumberGroup);
  const QString counterName = kind + QStringLiteral("自动编号当前号码");
  const QString prefixName = kind + QStringLiteral("自动编号前缀");

  qint64 n = 1;
  if (auto row = findRow(c, group, counterName))
    n = raise(c, *row, counterName);
  else
    addRow(c, NextId(c, QStringLiteral("systemset")), group, counterName, QStringLiteral("1"));

  QString prefix;
  if (auto row = findRow(c, group, prefixName))
    prefix = row->text("f_value");
  else if (missingPrefix == MissingPrefix::Add)
    addRow(c, NextId(c, QStringLiteral("systemset")), group, prefixName, QString());
  return FormatAutoNumber(prefix, n);
}

}  // namespace common
