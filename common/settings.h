// Settings rows, record ids and automatic numbers, all kept in the table systemset. The same rules
// serve the account-set database and the local settings table of each program.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace common {

// A counter row whose value is not a whole number: the calling method fails with its failure reply.
class CounterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A kind's counter (自动编号当前号码) that gives no number: its text tells the shop where the setting is
// and what to put there, so the windows show it to the clerk.
class AutoNumberRefused : public CounterError {
 public:
  explicit AutoNumberRefused(const QString& instruction) : CounterError(instruction.toStdString()) {}
};

inline constexpr const char* kCounterGroup = "标识";
inline constexpr const char* kAutoNumberGroup = "自动编号配置";
// The day the set's year began: the day after the business date of its last 年结存 (a year-month-day
// text). Absent while the set has closed no year. The first posting after 年结存 is checked against
// it, and every exchange package carries the row, so that the importing site passes over the
// documents of a year it closed.
inline constexpr const char* kYearStartGroup = "年结存";
inline constexpr const char* kYearStartName = "本年度起始日期";

// The value of the row (group, key), compared without regard to ASCII case; nothing when absent.
std::optional<QString> Setting(db::Connection& c, const QString& group, const QString& key);
// The value, or the reader's own default when the row is absent.
QString SettingOr(db::Connection& c, const QString& group, const QString& key, const QString& fallback);
// The second value (f_param) of the row; nothing when absent.
std::optional<QString> SettingParam(db::Connection& c, const QString& group, const QString& key);
// A flag is on only when its row exists and holds exactly "true".
bool SettingFlag(db::Connection& c, const QString& group, const QString& key);
// The day the set's year began (kYearStartName); nothing while it has closed no year.
std::optional<QString> YearStart(db::Connection& c);

// Keeps (group, key) unique: updates the row found, or adds one with an id from NextId("systemset").
// Must run inside the caller's transaction.
void WriteSetting(db::Connection& c, const QString& group, const QString& key, const QString& value,
                  const std::optional<QString>& param = std::nullopt);

// The id for a new row of a table: its counter row (标识, table) raised by one, created with 1 when
// missing. Runs inside the caller's open transaction; the change commits or rolls back with it.
qint64 NextId(db::Connection& c, const QString& table);

// The last id given for a table, or nothing when it has no counter row yet.
std::optional<qint64> CounterValue(db::Connection& c, const QString& table);
// Sets a table's counter; the row must exist (a run of ids always starts with NextId).
void SetCounter(db::Connection& c, const QString& table, qint64 value);

// Ids for several rows of one table added one after another in one call: the first comes from
// NextId, each further one is the previous plus one and the counter follows it, so the counter always
// holds the id of the last row added.
class IdRun {
 public:
  IdRun(db::Connection& c, QString table) : c_(c), table_(std::move(table)) {}
  qint64 next();
  std::optional<qint64> last() const { return last_; }

 private:
  db::Connection& c_;
  QString table_;
  std::optional<qint64> last_;
};

enum class MissingPrefix {
  Skip,  // the master-data writer adds no prefix row
  Add,   // the document writer adds the missing prefix row with an empty value
};

// The number for a new record of a kind (零售客户, 批发客户, 供货商, 商品, 单据): prefix + the raised
// counter, padded with zeros to at least six digits. A counter readAutoNumberCounter does not take, or
// one at kMaxAutoNumberCounter, is refused with AutoNumberRefused (RaisedAutoNumberCounter), and left
// as it is.
QString NextAutoNumber(db::Connection& c, const QString& kind, MissingPrefix missingPrefix);

// The largest value a kind's counter (自动编号当前号码) may hold: the window's spin box and a number's
// digits stay well inside a 64-bit count, so raising it never wraps to a negative number.
inline constexpr qint64 kMaxAutoNumberCounter = 999999999;
// A counter's stored text as its value: a whole number from 0 to kMaxAutoNumberCounter (blanks around
// it allowed); nothing for any other text.
std::optional<qint64> readAutoNumberCounter(const QString& text);
// Why a kind's counter holding value gives no number, in the shop's words: where the setting is
// (“系统配置”→“自动编号配置”) and what to put there.
QString badAutoNumberCounter(const QString& kind, const QString& value, const QString& prefix);
// Why a kind's counter at kMaxAutoNumberCounter gives no number, in the same words: a longer number
// would not be one the numbering can pass over or raise a counter past again.
QString usedUpAutoNumberCounter(const QString& kind);
// The counter's value raised by one for the next number; AutoNumberRefused for a stored value that
// readAutoNumberCounter does not take or that stands at kMaxAutoNumberCounter.
qint64 RaisedAutoNumberCounter(const QString& kind, const QString& value, const QString& prefix);

// Prefix + number padded to six digits (the counter's own formatting, also used where a number is
// drawn without raising rows).
QString FormatAutoNumber(const QString& prefix, qint64 n);

}  // namespace common
