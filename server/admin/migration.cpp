/*
 * Replaces tables of the open account set with those of another source: an account-set file, a
 * folder of table files or a Firebird file. The registered handler gathers paths and limits under
 * the exchange lease and calls drbeforedata, which opens a Source and runs migrate inside one
 * transaction. Table files in other formats first pass through a separate reader process into a
 * temporary folder that the Source owns. Rows then flow through copyTable, where hooks rewrite or
 * drop them. The trees follow the tables, and the movement sums come last. Helpers report trouble
 * by throwing, and drbeforedata turns that into false and a reason.
 */
#include "migration.h"

#include "package.h"
#include "passwords.h"

#include "common/categorytree.h"
#include "common/diskfull.h"
#include "common/exchange.h"
#include "common/movementsums.h"
#include "common/record.h"
#include "common/replies.h"
#include "common/rights.h"
#include "common/settings.h"
#include "common/strings.h"
#include "platform/db/diskfull.h"
#include "platform/transport/errors.h"
#include "platform/transport/frame.h"
#include "server/files/filenames.h"
#include "server/registry/hostcontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

namespace admin {

namespace {

// The text travels as UTF-8 in the exception, and drbeforedata decodes it the same way into why.
// Throwing, not returning, is what stops a half-done copy from reaching the commit.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// The tables a migration reads.
const QStringList kTables{QStringLiteral("customer"),   QStringLiteral("customerbl"),  QStringLiteral("customerbz"),
                          QStringLiteral("customergoods"), QStringLiteral("detailcheck"), QStringLiteral("employee"),
                          QStringLiteral("goods"),      QStringLiteral("goodsinout"),  QStringLiteral("maincheck"),
                          QStringLiteral("monthtable"), QStringLiteral("pay"),         QStringLiteral("store"),
                          QStringLiteral("storegoods"), QStringLiteral("subchange"),   QStringLiteral("subject"),
                          QStringLiteral("submonth"),   QStringLiteral("systemparam"), QStringLiteral("systemset"),
                          QStringLiteral("timebook"),   QStringLiteral("news"),        QStringLiteral("userinfo"),
                          QStringLiteral("userright"),  QStringLiteral("noteinout"),   QStringLiteral("note"),
                          QStringLiteral("t_blob")};

// Process-wide settings of the reader program, filled by setMigrationHelper and read at each call
// of the method.
struct Config {
  QString helper{};
  int timeoutMs = 300000;  // an earlier table of a million rows reads in well under it
  // Tells a configured path, even an empty one, from no configuration. Only while it is false does
  // registerMigration look for the reader beside the server's executable.
  bool set = false;
};
Config& config() {
  static Config c;
  return c;
}

// Kept inside a function so that it is built at first use, whatever the order in which static
// objects of other files are initialised.
std::function<void(const QString&)>& faultHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
// Does nothing without a hook. A hook that throws makes the migration fail at that named point,
// with the tables before it already copied but not committed.
void fault(const char* point) {
  if (faultHook()) faultHook()(QLatin1String(point));
}

// Marks a password value that is already a hash: copyUsers keeps such a value and hashes one
// without this prefix.
const QString kStoredHashPrefix = QStringLiteral("pbkdf2-sha256$");
// 16 × 1,048,576 = 16,777,216 bytes. A file of exactly this size is still read; one byte more
// makes readText fail.
constexpr qint64 kTextFileMax = 16 << 20;

// lstat looks at the entry itself, so a symbolic link to a folder does not count as a folder.
bool isDirectory(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
// As in isDirectory, a symbolic link is refused even when its target is a regular file.
bool isRegularFile(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular file of the folder with that name, case ignored; empty when none or more than one.
QString findFile(const QString& folder, const QString& name) {
  QString found;
  for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (f.compare(name, Qt::CaseInsensitive) == 0) {
      // On a case-sensitive file system "Goods.db" and "goods.db" can stand side by side. Neither
      // is preferred, so the caller sees the same empty result as for a missing file.
      if (!found.isEmpty()) return {};
      found = f;
    }
  // The folder listing also returns links and special files, so the match is checked again before
  // its path is handed out.
  if (found.isEmpty() || !isRegularFile(QDir(folder).filePath(found))) return {};
  return QDir(folder).filePath(found);
}

// Strict conversion: an invalid or cut-off GBK sequence throws instead of leaving replacement
// characters in a password or a tree name.
QString fromGbk(const QByteArray& bytes) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == iconv_t(-1)) fail(QStringLiteral("no GBK decoder"));
  // Three output bytes for each input byte are enough, since a GBK character of one or two bytes
  // needs at most three in UTF-8. Two Chinese characters, 4 bytes in, get 28 bytes of room and use
  // 6.
  QByteArray out(bytes.size() * 3 + 16, Qt::Uninitialized);
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = size_t(bytes.size());
  char* to = out.data();
  size_t outLeft = size_t(out.size());
  const size_t rc = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (rc == size_t(-1)) fail(QStringLiteral("neither UTF-8 nor GBK"));
  // iconv lowers outLeft by what it wrote, so the difference is the length in use: 28 - 22 = 6 in
  // the example above.
  out.truncate(out.size() - qsizetype(outLeft));
  return QString::fromUtf8(out);
}

// A text file of the source folder (the passwords, the trees) as UTF-8 or else GBK; nothing when the
// file is missing.
std::optional<QString> readText(const QString& folder, const QString& name) {
  // An empty path would make QDir look in the process's working directory, so a source without a
  // folder ends here.
  if (folder.isEmpty()) return std::nullopt;
  const QString path = findFile(folder, name);
  if (path.isEmpty()) return std::nullopt;
  QFile f(path);
  // A file that exists but cannot be read, or is too large, is an error and not "missing". The
  // callers differ on missing files: readMima goes on with an empty map, treesFromFiles stops.
  if (!f.open(QIODevice::ReadOnly) || f.size() > kTextFileMax) fail(QStringLiteral("cannot read ") + name);
  QByteArray bytes = f.readAll();
  // The byte order mark must go first, or it would cling to the first id or tree name and break
  // comparisons.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(bytes);
  // UTF-8 is tried first because its rules are strict, while a GBK decoder accepts many UTF-8 byte
  // runs and would return wrong characters. Plain ASCII reads the same either way.
  if (!utf8.hasError()) return text;
  return fromGbk(bytes);
}

// Where the source's tables come from.
class Source {
 public:
  virtual ~Source() = default;
  // Gives null when the source has no such table. copyTable and copyUsers turn that into Missing,
  // and the caller decides whether the table was optional.
  virtual std::unique_ptr<package::Table> open(const QString& table) = 0;
  QString folder;         // tree files and "mima"; empty: none
  bool paradox = false;   // passwords rebuilt from "mima" and the password column
};

// An account-set file of this system.
class AccountFile : public Source {
 public:
  // Leaves paradox false, so copyUsers works from the f_password column and does not look for
  // "mima".
  explicit AccountFile(QString path) : path_(std::move(path)) {}
  std::unique_ptr<package::Table> open(const QString& table) override { return package::Table::openInDatabase(path_, table); }

 private:
  QString path_;
};

bool isSqliteFile(const QString& path) {
  QFile f(path);
  // The length 16 takes in the zero byte that ends the signature. A shorter file gives fewer bytes
  // and so compares unequal.
  return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// A private folder for the reader's package tables, owner-only.
std::unique_ptr<QTemporaryDir> privateFolder() {
  // QTemporaryDir removes the folder when it is destroyed, so the Source holds the pointer for as
  // long as converted tables may be opened.
  auto dir = std::make_unique<QTemporaryDir>();
  if (!dir->isValid()) fail(QStringLiteral("no temporary folder"));
  QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir;
}

// Runs the reader program; any failure of it throws.
void runReader(const MigrationSource& s, const QStringList& arguments) {
  // Reached only when something needs converting. A folder holding nothing but package tables
  // migrates without a reader program.
  if (s.helper.isEmpty()) fail(QStringLiteral("no reader of earlier tables"));
  QProcess p;
  // The reader's error output goes to the server's own, while its standard output is dropped. Only
  // the exit status and the files it writes count.
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(s.helper, arguments);
  // A source that hangs or crashes the reader library fails the child alone.
  if (!p.waitForStarted(10000)) fail(QStringLiteral("the reader did not start"));
  if (!p.waitForFinished(s.helperTimeoutMs)) {
    // After the kill, a further wait of up to five seconds lets the child be reaped before the
    // QProcess object goes away.
    p.kill();
    p.waitForFinished(5000);
    fail(QStringLiteral("the reader ran out of time"));
  }
  // Both checks are needed: the exit code means something only after a normal exit, and a normal
  // exit may still report failure.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) fail(QStringLiteral("the reader failed"));
}

// A folder of table files: our package tables as they are, the earlier version's tables converted by
// the helper program into a private folder first.
class TableFolder : public Source {
 public:
  TableFolder(const QString& path, const MigrationSource& s) {
    folder = path;
    paradox = true;
    QStringList foreign;
    // Picks files by table name without regard to case: "Goods.DB" loses its last three characters
    // and matches "goods". Other files, links and package tables are left out, so the reader gets
    // only what it must convert.
    for (const QString& f : QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System))
      if (f.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) && kTables.contains(f.chopped(3), Qt::CaseInsensitive) &&
          isRegularFile(QDir(path).filePath(f)) && !isSqliteFile(QDir(path).filePath(f)))
        foreign << f;
    // With no foreign file there is no reader run and converted_ stays null, which open checks.
    if (foreign.isEmpty()) return;
    converted_ = privateFolder();
    // The arguments are the source folder, the target folder and then the file names as they are
    // spelled on disk.
    runReader(s, QStringList{path, converted_->path()} + foreign);
  }
  std::unique_ptr<package::Table> open(const QString& table) override {
    const QString path = findFile(folder, table + QStringLiteral(".db"));
    if (path.isEmpty()) return nullptr;
    // The format is decided for each table, so one folder may mix package tables, read in place,
    // with earlier ones, read from the converted copy.
    if (isSqliteFile(path)) return package::Table::openAnyCase(folder, table);
    if (!converted_) return nullptr;
    return package::Table::open(converted_->path(), table);
  }

 private:
  std::unique_ptr<QTemporaryDir> converted_;
};

// The header page of a Firebird database of on-disk structure 12, the one Debian's engine opens: page
// type 1, the page size at byte 16 and the structure at 18 (with the Firebird flag 0x8000), little-endian.
bool isFirebirdStructure12(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray h = f.read(20);
  if (h.size() < 20 || h.at(0) != 1) return false;
  // The uchar casts keep bytes from 0x80 up from being sign-extended. Bytes 0C 80 give 0x0C | 0x80
  // << 8 = 0x800C, and 00 20 give 0x2000 = 8192.
  const auto word = [&](int at) { return unsigned(uchar(h.at(at))) | unsigned(uchar(h.at(at + 1))) << 8; };
  const unsigned pageSize = word(16);
  return (pageSize == 4096 || pageSize == 8192 || pageSize == 16384 || pageSize == 32768) && word(18) == 0x800c;
}

// A Firebird database file: its tables converted by the helper program through the embedded engine
// into a private folder first; tree files, when it has no T_BLOB, in intemp as for an account set.
class FirebirdFile : public Source {
 public:
  // The file does not show from outside which tables it holds, so the whole of kTables is passed
  // on. The conversion runs in the constructor, and a failure there throws before any transaction
  // is begun.
  FirebirdFile(const QString& path, const MigrationSource& s) {
    folder = s.incoming;
    converted_ = privateFolder();
    runReader(s, QStringList{QStringLiteral("--firebird"), path, converted_->path()} + kTables);
  }
  std::unique_ptr<package::Table> open(const QString& table) override { return package::Table::open(converted_->path(), table); }

 private:
  std::unique_ptr<QTemporaryDir> converted_;
};

// Null means the kind, the name or the file format is not accepted. A source that is accepted but
// cannot be converted throws from its constructor instead.
std::unique_ptr<Source> openSource(const MigrationSource& s) {
  if (s.kind == QLatin1String("interbase")) {
    // Only a bare file name is taken, which keeps the joined path inside the incoming folder.
    if (!files::isPlainFileName(s.pstring)) return nullptr;
    const QString path = QDir(s.incoming).filePath(s.pstring);
    if (!isRegularFile(path)) return nullptr;
    if (isSqliteFile(path)) {
      auto source = std::make_unique<AccountFile>(path);
      source->folder = s.incoming;
      return source;
    }
    // Debian's engine opens structure 12 only; the earlier version's own files are older.
    if (isFirebirdStructure12(path)) return std::make_unique<FirebirdFile>(path, s);
    return nullptr;
  }
  if (s.kind == QLatin1String("paradox")) {
    // An empty name is allowed for this kind: the tables then lie directly in the incoming folder
    // instead of a subfolder.
    if (!s.pstring.isEmpty() && !files::isPlainFileName(s.pstring)) return nullptr;
    const QString path = s.pstring.isEmpty() ? s.incoming : QDir(s.incoming).filePath(s.pstring);
    if (!isDirectory(path)) return nullptr;
    return std::make_unique<TableFolder>(path, s);
  }
  return nullptr;  // "sqlserver": no engine here restores such a backup; any other kind
}

// Carries just the table name, so when a required table is absent that name is the whole reason
// the caller gets.
struct Missing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A local row's values from a source row; false drops the row.
using RowHook = std::function<bool(package::RowValues&)>;
using Renames = QList<QPair<QString, QString>>;  // earlier source column -> local column

// Empties the local table and fills it with the source table's rows, columns by name (case ignored);
// an earlier column of renames arrives in its local column unless that is filled.
qint64 copyTable(db::Connection& c, Source& src, const QString& table, const Renames& renames = {}, const RowHook& hook = {}) {
  // A missing table throws before the DELETE below, so the local rows are still there at that
  // point. The same holds for an unknown local table and for no shared column.
  std::unique_ptr<package::Table> t = src.open(table);
  if (!t) throw Missing(table.toStdString());
  const QList<db::Column> local = c.tableColumns(table);
  if (local.isEmpty()) fail(QStringLiteral("no local table ") + table);
  QStringList columns = t->sharedColumns(local);
  QHash<QString, QString> target;
  for (const auto& [from, to] : renames) {
    const bool sourceHas = std::any_of(t->columns().begin(), t->columns().end(),
                                       [&](const db::Column& col) { return col.name.compare(from, Qt::CaseInsensitive) == 0; });
    const bool localHas = std::any_of(local.begin(), local.end(), [&](const db::Column& col) { return col.name == to; });
    // A rename applies only if both sides have their column and the earlier name is not already
    // copied under its own name. Otherwise the same value would be asked for twice.
    if (sourceHas && localHas && !columns.contains(from, Qt::CaseInsensitive)) {
      columns << from;
      target.insert(from, to);
    }
  }
  if (columns.isEmpty()) fail(QStringLiteral("no shared column in ") + table);
  c.exec(QStringLiteral("DELETE FROM %1").arg(common::QuoteIdentifier(table)));
  package::Inserter insert(c, table);
  qint64 rows = 0;
  t->eachRow(columns, [&](const db::Row& r) {
    package::RowValues values;
    // Renamed values are held back until the row's own columns are in, because they may only fill
    // a gap. With "use" = A, an empty "yt" becomes A, while a "yt" of B stays B.
    QList<QPair<QString, QVariant>> renamed;
    for (int i = 0; i < columns.size(); ++i) {
      if (target.contains(columns.at(i)))
        renamed.append({target.value(columns.at(i)), r.at(i)});
      else
        values.append({columns.at(i), r.at(i)});
    }
    for (const auto& [to, v] : renamed) {
      const auto filled = std::find_if(values.begin(), values.end(), [&](const auto& p) { return p.first == to; });
      if (filled == values.end() || db::valueText(filled->second).isEmpty()) package::setValue(values, to, v);
    }
    // The hook runs after the renames and so sees local column names. A dropped row is neither
    // inserted nor counted.
    if (hook && !hook(values)) return;
    insert.insert(values);
    ++rows;
  });
  return rows;
}

// A column that is absent gives the same empty string as an empty value, so hooks need not care
// which columns the source had.
QString valueOf(const package::RowValues& values, const QString& column) {
  for (const auto& [name, v] : values)
    if (name.compare(column, Qt::CaseInsensitive) == 0) return db::valueText(v);
  return {};
}

// A step the source may lack: any failure leaves the local table as it was.
void optionalStep(db::Connection& c, const std::function<void()>& step) {
  // Needs the open transaction of drbeforedata. copyTable deletes the local rows before it
  // inserts, and the savepoint is what brings them back when the copy then fails.
  c.exec(QStringLiteral("SAVEPOINT optional_step"));
  try {
    step();
  } catch (const std::exception&) {
    c.exec(QStringLiteral("ROLLBACK TO optional_step"));
  }
  // Runs on both paths: ROLLBACK TO undoes the changes but leaves the savepoint open, and RELEASE
  // closes it.
  c.exec(QStringLiteral("RELEASE optional_step"));
}

// A repeated key keeps its first row (a sign-in or a right given twice).
RowHook firstOfKey(const QStringList& key) {
  // Shared because std::function may copy the hook, and the copies must see one set of keys. Each
  // call of firstOfKey starts a new set, so a hook serves one table copy.
  auto seen = std::make_shared<QSet<QString>>();
  return [key, seen](package::RowValues& v) {
    QStringList parts;
    for (const QString& k : key) parts << valueOf(v, k);
    // The separator keeps the parts apart: without it the keys "1","23" and "12","3" would both
    // read "123".
    const QString joined = parts.join(QChar(0x1f));
    if (seen->contains(joined)) return false;
    seen->insert(joined);
    return true;
  };
}

// Fills only rows without a spelling, so initials from the source stay. The table name goes into
// the SQL text as it is; the callers pass literals. One name that cannot be handled does not stop
// the others.
void fillSpelling(db::Connection& c, const QString& table) {
  for (const db::Row& r : c.query(QStringLiteral("SELECT rowid AS r, name FROM %1 WHERE spelling IS NULL OR spelling = ''").arg(table))) {
    try {
      c.exec(QStringLiteral("UPDATE %1 SET spelling = ? WHERE rowid = ?").arg(table), {common::GetPinyinInitials(r.text("name")), r.integer("r")});
    } catch (const std::exception&) {
      // Keeps it empty.
    }
  }
}

// The password of an earlier table: A's and B's characters in turn, for as many as A has.
QString interleave(const QString& a, const QString& b) {
  // A = "ace" and B = "bd" give "abcde". The loop follows A, so what B has beyond A's length is
  // ignored: "a" and "bcd" give "ab".
  QString out;
  for (qsizetype i = 0; i < a.size(); ++i) {
    out += a.at(i);
    if (i < b.size()) out += b.at(i);
  }
  return out;
}

QHash<QString, QString> readMima(const Source& src) {
  QHash<QString, QString> out;
  const std::optional<QString> text = readText(src.folder, QStringLiteral("mima"));
  if (!text) return out;
  // The two-character ending stands first in the pattern, so a Windows line end counts as one
  // break and not two.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  for (const QString& line : text->split(lineEnd)) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Skips lines without "=" and lines that begin with it, as they name no id.
    if (eq <= 0) continue;
    const QString id = line.left(eq).trimmed();
    // Only the first "=" splits: "12=ab=c" gives id 12 and the value "ab=c". The value is not
    // trimmed, since spaces may belong to it, and the first line of a repeated id wins.
    if (!out.contains(id)) out.insert(id, line.mid(eq + 1));
  }
  return out;
}

void copyUsers(db::Connection& c, Source& src, int iterations) {
  std::unique_ptr<package::Table> t = src.open(QStringLiteral("userinfo"));
  if (!t) throw Missing("userinfo");
  // Rebuilding needs the earlier "password" column as well as a table folder. A folder of package
  // tables without that column takes the f_password path instead.
  const bool rebuild = src.paradox && std::any_of(t->columns().begin(), t->columns().end(), [](const db::Column& col) {
                         return col.name.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
                       });
  const QHash<QString, QString> mima = rebuild ? readMima(src) : QHash<QString, QString>{};
  QHash<QString, QString> plain;  // id -> the earlier table's password part B
  if (rebuild) {
    const QStringList cols{QStringLiteral("id"), QStringLiteral("password")};
    for (const db::Row& r : t->rows(cols)) plain.insert(r.text("id"), r.text("password"));
  }
  // Closes this reader before copyTable opens the same table again. The password parts were
  // collected first because the hook sees only columns shared with the local table.
  t.reset();
  copyTable(c, src, QStringLiteral("userinfo"), {}, [&](package::RowValues& v) {
    QString password;
    if (rebuild) {
      const QString id = valueOf(v, QStringLiteral("id"));
      password = interleave(mima.value(id), plain.value(id));
      package::setValue(v, QStringLiteral("f_password"), HashPassword(password, iterations));
    } else {
      const QString stored = valueOf(v, QStringLiteral("f_password"));
      // Hashes stay; an earlier plain text is hashed, never kept.
      if (!stored.startsWith(kStoredHashPrefix)) package::setValue(v, QStringLiteral("f_password"), HashPassword(stored, iterations));
    }
    return true;
  });
  // The copy must leave user 1 under the super user's name, the name the server's own checks
  // compare with. Otherwise the whole migration fails and rolls back.
  if (c.scalar(QStringLiteral("SELECT count(*) FROM userinfo WHERE id = 1 AND name = ?"), {common::kSuperUser}).toLongLong() != 1)
    fail(QStringLiteral("no super user"));
}

void copySettings(db::Connection& c, Source& src) {
  // Caught by the hook while the rows pass and written to smsaccount at the end, so it does not
  // enter systemset.
  QString gatewayPassword;
  copyTable(c, src, QStringLiteral("systemset"), {{QStringLiteral("value"), QStringLiteral("f_value")}}, [&](package::RowValues& v) {
    const QString name = valueOf(v, QStringLiteral("name"));
    if (name == QStringLiteral("客户每购买一次商品所能获得的积分") || name == QStringLiteral("应收应付明细不显示应收应付为零的单据"))
      return false;
    // The gateway's password lives where the server keeps its secrets.
    if (valueOf(v, QStringLiteral("mkey")) == QStringLiteral("短信管理") && name == QStringLiteral("密码")) {
      gatewayPassword = valueOf(v, QStringLiteral("f_value"));
      return false;
    }
    return true;
  });
  // Each entry is a group, a name and a default value. They are added only where the copied
  // settings lack the pair, so a value from the source wins.
  static const char* const added[][3] = {
      {"标识", "customergoods", "0"}, {"标识", "subchange", "0"},     {"标识", "userright", "0"},  {"日期录入", "是否自动保存", "false"},
      {"日期录入", "起始日期", ""},   {"日期录入", "终止日期", ""}, {"标识", "note", "0"},       {"标识", "noteinout", "0"},
  };
  for (const auto& row : added) {
    const QString mkey = QString::fromUtf8(row[0]), name = QString::fromUtf8(row[1]);
    if (c.queryOne(QStringLiteral("SELECT 1 FROM systemset WHERE mkey = ? AND name = ?"), {mkey, name})) continue;
    const qint64 id = common::NextId(c, QStringLiteral("systemset"));
    c.exec(QStringLiteral("INSERT INTO systemset (id, mkey, name, f_value) VALUES (?, ?, ?, ?)"), {id, mkey, name, QString::fromUtf8(row[2])});
  }
  // Without a password in the source, the account row already stored here stays as it is.
  if (!gatewayPassword.isEmpty())
    c.exec(QStringLiteral("INSERT INTO smsaccount (slot, f_password) VALUES (1, ?) ON CONFLICT (slot) DO UPDATE SET f_password = excluded.f_password"),
           {gatewayPassword});
}

// Trees -------------------------------------------------------------------------------------------

QString treeText(db::Connection& c, const QString& name) {
  return db::valueText(c.scalar(QStringLiteral("SELECT f_value FROM t_blob WHERE f_name = ?"), {name}));
}
// Tells a stored empty tree from a missing one, which the text alone cannot: 客户备注类别 is stored
// empty on purpose.
bool hasTree(db::Connection& c, const QString& name) {
  return c.queryOne(QStringLiteral("SELECT 1 FROM t_blob WHERE f_name = ?"), {name}).has_value();
}
// Deleting first leaves exactly one row for the name, whether or not the tree existed.
void putTree(db::Connection& c, const QString& name, const QString& text) {
  c.exec(QStringLiteral("DELETE FROM t_blob WHERE f_name = ?"), {name});
  c.exec(QStringLiteral("INSERT INTO t_blob (f_name, f_value) VALUES (?, ?)"), {name, text});
}
// Turns a parse error into an exception, so a damaged tree stops its step instead of being written
// back cut short.
QList<common::CategoryNode> readTree(const QString& text) {
  const common::CategoryTreeRead read = common::ReadCategoryTree(text);
  if (!read.error.isEmpty()) fail(read.error);
  return read.roots;
}
bool anyNamed(const QList<common::CategoryNode>& nodes, const QString& name) {
  return std::any_of(nodes.begin(), nodes.end(), [&](const common::CategoryNode& n) { return n.name == name || anyNamed(n.children, name); });
}

void addSmsTree(db::Connection& c) {
  if (hasTree(c, QStringLiteral("短信类别"))) return;
  putTree(c, QStringLiteral("短信类别"), common::WriteCategoryTree({{QStringLiteral("生日祝福"), {}}, {QStringLiteral("节日祝福"), {}}, {QStringLiteral("复查提醒"), {}}}));
}
// Supplies the parent for the subject that migrate moves to /资产类/待摊费用合计. A node of that name at
// any depth counts as present, and nothing is added.
void addPrepaidNode(db::Connection& c) {
  if (!hasTree(c, QStringLiteral("科目类别"))) return;
  QList<common::CategoryNode> roots = readTree(treeText(c, QStringLiteral("科目类别")));
  if (anyNamed(roots, QStringLiteral("待摊费用合计"))) return;
  for (common::CategoryNode& root : roots)
    if (root.name == QStringLiteral("资产类")) root.children.append({QStringLiteral("待摊费用合计"), {}});
  putTree(c, QStringLiteral("科目类别"), common::WriteCategoryTree(roots));
}

// Sets apart the one failure that must not fall back to the tree files. It derives from
// runtime_error, so migrateTrees has to catch it before std::exception.
struct HardFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void treesFromBlob(db::Connection& c, Source& src) {
  std::unique_ptr<package::Table> t = src.open(QStringLiteral("t_blob"));
  if (!t) throw Missing("t_blob");
  // No copy can tell which of two trees of one name is right.
  QSet<QString> names;
  // Checked on the source before any row is copied.
  for (const auto& [name, rowid] : t->keys(QStringLiteral("f_name"))) {
    if (names.contains(name)) throw HardFailure("a tree name is repeated");
    names.insert(name);
  }
  t.reset();
  copyTable(c, src, QStringLiteral("t_blob"));
  addSmsTree(c);
  if (!hasTree(c, QStringLiteral("客户备注类别"))) putTree(c, QStringLiteral("客户备注类别"), QString());
  addPrepaidNode(c);
}

void treesFromFiles(db::Connection& c, Source& src) {
  // File name and tree name. The four files are all required, though findFile ignores their case.
  static const char* const files[][2] = {{"Subject", "科目类别"}, {"customer", "客商类别"}, {"goods", "商品类别"}, {"employee", "职员类别"}};
  for (const auto& f : files) {
    const std::optional<QString> text = readText(src.folder, QString::fromUtf8(f[0]));
    if (!text) fail(QStringLiteral("no tree file ") + QString::fromUtf8(f[0]));
    QList<common::CategoryNode> roots = readTree(*text);
    // The goods tree must have the roots 服务项目 and 设备; each is appended only when no root bears
    // that name.
    if (qstrcmp(f[0], "goods") == 0)
      for (const QString& root : {QStringLiteral("服务项目"), QStringLiteral("设备")})
        if (std::none_of(roots.begin(), roots.end(), [&](const common::CategoryNode& n) { return n.name == root; }))
          roots.append({root, {}});
    putTree(c, QString::fromUtf8(f[1]), common::WriteCategoryTree(roots));
  }
  // The fallback replaces trees by name and does not empty t_blob, so a local 短信类别 tree is kept,
  // while the customer remark tree is reset to empty.
  addSmsTree(c);
  putTree(c, QStringLiteral("客户备注类别"), QString());
  addPrepaidNode(c);
}

void migrateTrees(db::Connection& c, Source& src) {
  c.exec(QStringLiteral("SAVEPOINT blob_trees"));
  bool fromBlob = false;
  try {
    treesFromBlob(c, src);
    fromBlob = true;
  } catch (const HardFailure&) {
    c.exec(QStringLiteral("ROLLBACK TO blob_trees"));
    c.exec(QStringLiteral("RELEASE blob_trees"));
    throw;
  } catch (const std::exception&) {
    // Brings back the t_blob rows that a partial copy had deleted, so the file trees start from
    // the untouched local table.
    c.exec(QStringLiteral("ROLLBACK TO blob_trees"));
  }
  c.exec(QStringLiteral("RELEASE blob_trees"));
  // Runs after the savepoint is closed. A failure here is not absorbed and ends the whole
  // migration.
  if (!fromBlob) treesFromFiles(c, src);
}

// Must run inside the caller's transaction. A failing copy ends everything, while a failing
// optional step keeps the local rows of that table.
void migrate(db::Connection& c, Source& src, int iterations) {
  const auto copy = [&](const char* table) { copyTable(c, src, QString::fromLatin1(table)); };
  const auto optional = [&](const char* table) { optionalStep(c, [&] { copy(table); }); };
  const Renames use{{QStringLiteral("use"), QStringLiteral("yt")}};

  copyTable(c, src, QStringLiteral("customer"), use);
  c.exec(QStringLiteral("UPDATE customer SET ifhf = '是' WHERE ifhf IS NULL OR ifhf = ''"));
  fillSpelling(c, QStringLiteral("customer"));
  optional("customerbl");
  optional("customerbz");
  optional("customergoods");
  copy("detailcheck");
  copy("employee");
  copy("goods");
  c.exec(QStringLiteral("UPDATE goods SET ifdz = '是' WHERE ifdz IS NULL OR ifdz = ''"));
  fillSpelling(c, QStringLiteral("goods"));
  copy("goodsinout");
  copyTable(c, src, QStringLiteral("maincheck"), use);
  // Must come before the next update, which picks rows by the new name 批发单; rows still called 销售单
  // would be passed over.
  c.exec(QStringLiteral("UPDATE maincheck SET djtype = '批发单' WHERE djtype = '销售单'"));
  // Fills only a missing or zero amount: skje 0 with sfmoney 80 becomes 80, while skje 50 stays
  // 50.
  c.exec(QStringLiteral("UPDATE maincheck SET skje = sfmoney WHERE djtype IN ('批发单', '零售单') AND IFNULL(skje, 0) = 0"));
  copy("monthtable");
  copy("pay");
  copy("store");
  // A repeated stock row fails the unique key: no copy can tell which row is right.
  copy("storegoods");
  c.exec(QStringLiteral("UPDATE storegoods SET ifcheck = ' ' WHERE ifcheck IS NULL OR ifcheck = ''"));
  c.exec(QStringLiteral("UPDATE storegoods SET reallynumber = 0 WHERE reallynumber IS NULL"));
  copy("subchange");
  copy("subject");
  // Name and class change together, to fit the node that addPrepaidNode puts into the subject tree
  // later in this run.
  c.exec(QStringLiteral("UPDATE subject SET name = '其它待摊费用', class = '/资产类/待摊费用合计' WHERE name = '待摊费用'"));
  copy("submonth");
  copy("systemparam");
  copySettings(c, src);
  copyTable(c, src, QStringLiteral("timebook"), {}, firstOfKey({QStringLiteral("rq"), QStringLiteral("employeeid"), QStringLiteral("bsmc")}));
  optional("news");
  copyUsers(c, src, iterations);
  copyTable(c, src, QStringLiteral("userright"), {}, firstOfKey({QStringLiteral("userid"), QStringLiteral("rightid")}));
  optional("noteinout");
  optional("note");
  fault("trees");
  migrateTrees(c, src);
  // The copied lines' movement sums, in the same transaction.
  common::RebuildMovementSums(c);
}

}  // namespace

bool drbeforedata(db::Connection& c, const MigrationSource& s, QString* why) {
  try {
    // Opened before the transaction begins, so a reader run of several minutes does not hold one
    // open.
    std::unique_ptr<Source> src = openSource(s);
    if (!src) {
      if (why) *why = QStringLiteral("no source of kind %1 can be opened there").arg(transport::printableText(s.kind.left(40)));
      return false;
    }
    // One transaction: the others see the old data or the new, and a stop changes nothing.
    db::Transaction t(c);
    migrate(c, *src, s.iterations);
    t.commit();
    return true;
  } catch (const std::exception& e) {
    // A full disk gets the fixed reply text in place of the database's own message. why may be
    // null when the caller wants only the result.
    if (why) *why = db::isDiskFull(e) ? common::reply::kDiskFull : QString::fromUtf8(e.what());
    return false;
  }
}

// Once called, the lookup beside the executable is off for good, even for an empty path;
// conversions then fail with "no reader of earlier tables".
void setMigrationHelper(const QString& path, int timeoutMs) {
  config().helper = path;
  config().timeoutMs = timeoutMs;
  config().set = true;
}

void setMigrationFault(std::function<void(const QString& point)> hook) { faultHook() = std::move(hook); }

void registerMigration() {
  registry::registerHostMethod(QStringLiteral("drbeforedata"), [](registry::HostContext& g, const QStringList& a) {
    // No window calls it and no right of the catalogue names it: the super user alone.
    if (g.UserName != common::kSuperUser) throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
    db::Connection& c = g.requireDatabase();
    // Preset for the case that the lease is not granted: the body does not run then, and the log
    // line below still has a reason. Otherwise drbeforedata overwrites it on failure.
    QString why = registry::exchangeBusyMessage();
    const std::optional<QString> reply = g.underExchangeLease([&] {
      MigrationSource s;
      // The name comes first and the kind second. value() gives an empty string for a missing
      // argument, and an empty kind is refused by openSource.
      s.kind = a.value(1);
      s.pstring = a.value(0);
      s.incoming = g.exchangeFolder(common::kIncomingFolder);
      s.iterations = g.passwordIterations();
      if (config().set) {
        s.helper = config().helper;
      } else {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tablereader"));
        // Without the program the path stays empty, which matters only to a source that needs
        // converting.
        if (QFileInfo::exists(beside)) s.helper = beside;
      }
      s.helperTimeoutMs = config().timeoutMs;
      return common::reply::Status(drbeforedata(c, s, &why));
    });
    // An empty reply, when the lease was not granted, also differs from kTrue, so it is logged
    // here and answered with kFalse below.
    if (reply != common::reply::kTrue)
      registry::logFailure(QStringLiteral("drbeforedata"), transport::printableText(a.value(0).left(80)), why);
    return std::optional(reply.value_or(common::reply::kFalse));
  });
}

}  // namespace admin
