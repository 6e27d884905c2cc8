// tablereader --firebird FILE TARGET TABLE...: the tables named (case ignored) of a database file of
// on-disk structure 12 as package tables <table>.db in TARGET. The file is copied into TARGET/engine
// first and the copy opened through the embedded engine alone (no server, no network), with the engine's
// lock and temporary files in that folder too, so the operator's file and other users of the engine on
// this machine are never touched. A table the file lacks is left out; the migration decides.
#include "tablereader.h"

#ifdef TABLEREADER_FIREBIRD
#include <ibase.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace tablereader {

#ifndef TABLEREADER_FIREBIRD

int readFirebird(int, char**) {
  std::fprintf(stderr, "tablereader: built without the Firebird engine\n");
  return 1;
}

#else

namespace {

constexpr size_t kBlobMax = 64u << 20;

// True when a call succeeded; the engine's message otherwise goes to stderr.
bool succeeded(ISC_STATUS rc, const ISC_STATUS* status) {
  if (rc == 0) return true;
  const ISC_STATUS* p = status;
  char text[512];
  while (fb_interpret(text, sizeof text, &p) > 0) std::fprintf(stderr, "tablereader: %s\n", text);
  return false;
}

// The source copied byte for byte: only a regular file, no link followed.
bool copyFile(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (in >= 0) close(in);
    return false;
  }
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  std::vector<char> buffer(1 << 20);
  while (ok) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    ok = n > 0 && write(out, buffer.data(), size_t(n)) == n;
  }
  close(in);
  if (out >= 0) ok = close(out) == 0 && ok;
  return ok;
}

void addText(std::vector<char>& dpb, char tag, const std::string& value) {
  dpb.push_back(tag);
  dpb.push_back(char(value.size()));
  dpb.insert(dpb.end(), value.begin(), value.end());
}

class Reader {
 public:
  ~Reader() {
    ISC_STATUS_ARRAY st;
    if (tr_) isc_rollback_transaction(st, &tr_);
    if (db_) isc_detach_database(st, &db_);
  }

  bool attach(const std::string& path) {
    std::vector<char> dpb{isc_dpb_version1};
    // The embedded engine takes the user as given and holds every right for it.
    addText(dpb, isc_dpb_user_name, "SYSDBA");
    addText(dpb, isc_dpb_lc_ctype, "UTF8");
    addText(dpb, isc_dpb_config, "Providers = Engine12");
    // A foreign file's connect triggers do not run here.
    dpb.insert(dpb.end(), {char(isc_dpb_no_db_triggers), 1, 1});
    dpb.insert(dpb.end(), {char(isc_dpb_no_garbage_collect), 1, 0});
    ISC_STATUS_ARRAY st;
    if (!succeeded(isc_attach_database(st, 0, path.c_str(), &db_, short(dpb.size()), dpb.data()), st)) return false;
    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char result[32] = {};
    if (!succeeded(isc_database_info(st, &db_, sizeof items, items, sizeof result, result), st)) return false;
    if (result[0] == isc_info_db_sql_dialect) {
      const short length = short(isc_vax_integer(result + 1, 2));
      dialect_ = static_cast<unsigned short>(isc_vax_integer(result + 3, length));
    }
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
    return succeeded(isc_start_transaction(st, &tr_, 1, &db_, short(sizeof tpb), tpb), st);
  }

  // The user tables' names, as the catalogue holds them.
  bool tables(std::vector<std::string>& out) {
    out.clear();
    return select("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL",
                  [&](XSQLDA* row) {
                    std::string name;
                    if (!text(row->sqlvar[0], name)) return false;
                    out.push_back(name);
                    return true;
                  });
  }

  bool copyTable(const std::string& name, const std::string& target, const std::string& table) {
    std::string sql = "SELECT * FROM ";
    if (dialect_ >= 3) {
      sql += quote(name);
    } else {
      // Dialect 1 knows no quoted names: only a plain upper-case one can be named.
      bool plain = plainTableName(name);
      for (char c : name) plain = plain && !(c >= 'a' && c <= 'z');
      if (!plain) return false;
      sql += name;
    }
    PackageFile file;
    const bool ok = select(
        sql, [&](XSQLDA* row) {
          for (int i = 0; i < row->sqld; ++i)
            if (!bind(row->sqlvar[i], file.insert(), i + 1)) return false;
          return file.insertRow();
        },
        [&](XSQLDA* described) {
          // Made before the first row, so that an empty table still gives its file.
          std::vector<std::string> names;
          std::vector<const char*> types;
          for (int i = 0; i < described->sqld; ++i) {
            const XSQLVAR& v = described->sqlvar[i];
            std::string column;
            if (!toUtf8(std::string(v.sqlname, size_t(v.sqlname_length)), column) || column.empty()) return false;
            names.push_back(column);
            types.push_back(declaredType(v));
          }
          return file.create(target, table, names, types);
        });
    return file.finish(ok);
  }

  bool detach() {
    ISC_STATUS_ARRAY st;
    if (tr_ && !succeeded(isc_commit_transaction(st, &tr_), st)) return false;
    return !db_ || succeeded(isc_detach_database(st, &db_), st);
  }

 private:
  struct Buffers {
    std::vector<char> sqlda;
    std::vector<std::vector<char>> data;
    std::vector<short> nulls;
  };

  static XSQLDA* allocate(Buffers& b, int n) {
    b.sqlda.assign(XSQLDA_LENGTH(n), 0);
    auto* d = reinterpret_cast<XSQLDA*>(b.sqlda.data());
    d->version = SQLDA_VERSION1;
    d->sqln = short(n);
    return d;
  }

  // Runs a statement and hands each row to the callback; the described columns first, when asked.
  bool select(const std::string& sql, const std::function<bool(XSQLDA*)>& onRow, const std::function<bool(XSQLDA*)>& onDescribed = {}) {
    ISC_STATUS_ARRAY st;
    isc_stmt_handle stmt = 0;
    if (!succeeded(isc_dsql_allocate_statement(st, &db_, &stmt), st)) return false;
    Buffers b;
    XSQLDA* out = allocate(b, 20);
    bool ok = succeeded(isc_dsql_prepare(st, &tr_, &stmt, 0, sql.c_str(), dialect_, out), st);
    if (ok && out->sqld > out->sqln) {
      out = allocate(b, out->sqld);
      ok = succeeded(isc_dsql_describe(st, &stmt, 1, out), st);
    }
    if (ok) {
      b.data.resize(size_t(out->sqld));
      b.nulls.assign(size_t(out->sqld), 0);
      for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        b.data[size_t(i)].assign(size_t(v.sqllen) + 2 + 8, 0);
        v.sqldata = b.data[size_t(i)].data();
        v.sqlind = &b.nulls[size_t(i)];
        v.sqltype = short(v.sqltype | 1);
      }
    }
    if (ok && onDescribed) ok = onDescribed(out);
    ok = ok && succeeded(isc_dsql_execute(st, &tr_, &stmt, dialect_, nullptr), st);
    while (ok) {
      const ISC_STATUS rc = isc_dsql_fetch(st, &stmt, dialect_, out);
      if (rc == 100) break;
      if (!succeeded(rc, st)) {
        ok = false;
        break;
      }
      ok = onRow(out);
    }
    ISC_STATUS_ARRAY ignored;
    isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
    return ok;
  }

  static int kind(const XSQLVAR& v) { return v.sqltype & ~1; }
  static bool octets(const XSQLVAR& v) { return (v.sqlsubtype & 0xff) == 1; }

  static const char* declaredType(const XSQLVAR& v) {
    switch (kind(v)) {
      case SQL_SHORT:
      case SQL_LONG:
      case SQL_INT64:
        return v.sqlscale == 0 ? "INTEGER" : "REAL";
      case SQL_FLOAT:
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        return "REAL";
      case SQL_TEXT:
      case SQL_VARYING:
        return octets(v) ? "BLOB" : "TEXT";
      case SQL_BLOB:
        return v.sqlsubtype == 1 ? "TEXT" : "BLOB";
      case SQL_ARRAY:
        return "BLOB";
      default:
        return "TEXT";
    }
  }

  // A text column's value; a CHAR column's padding is no part of it.
  static bool text(const XSQLVAR& v, std::string& out) {
    std::string raw;
    if (kind(v) == SQL_VARYING) {
      short length = 0;
      std::memcpy(&length, v.sqldata, sizeof length);
      if (length < 0 || length > v.sqllen) return false;
      raw.assign(v.sqldata + 2, size_t(length));
    } else if (kind(v) == SQL_TEXT) {
      raw.assign(v.sqldata, size_t(v.sqllen));
      while (!raw.empty() && raw.back() == ' ') raw.pop_back();
    } else {
      return false;
    }
    return toUtf8(raw, out);
  }

  bool blob(const XSQLVAR& v, std::string& out) {
    ISC_STATUS_ARRAY st;
    isc_blob_handle handle = 0;
    ISC_QUAD id;
    std::memcpy(&id, v.sqldata, sizeof id);
    if (!succeeded(isc_open_blob2(st, &db_, &tr_, &handle, &id, 0, nullptr), st)) return false;
    out.clear();
    char segment[32768];
    bool ok = true;
    for (;;) {
      unsigned short got = 0;
      const ISC_STATUS rc = isc_get_segment(st, &handle, &got, sizeof segment, segment);
      if (rc == isc_segstr_eof) break;
      if (rc != 0 && rc != isc_segment) {
        succeeded(rc, st);
        ok = false;
        break;
      }
      out.append(segment, got);
      if (out.size() > kBlobMax) {
        ok = false;
        break;
      }
    }
    ISC_STATUS_ARRAY ignored;
    isc_close_blob(ignored, &handle);
    return ok;
  }

  bool bind(const XSQLVAR& v, sqlite3_stmt* insert, int at) {
    if (*v.sqlind < 0) return sqlite3_bind_null(insert, at) == SQLITE_OK;
    switch (kind(v)) {
      case SQL_SHORT: return bindScaled(v, insert, at, raw<short>(v));
      case SQL_LONG: return bindScaled(v, insert, at, raw<ISC_LONG>(v));
      case SQL_INT64: return bindScaled(v, insert, at, raw<ISC_INT64>(v));
      case SQL_FLOAT: return sqlite3_bind_double(insert, at, double(raw<float>(v))) == SQLITE_OK;
      case SQL_DOUBLE:
      case SQL_D_FLOAT: return sqlite3_bind_double(insert, at, raw<double>(v)) == SQLITE_OK;
      case SQL_TYPE_DATE: return bindString(insert, at, dateText(raw<ISC_DATE>(v)));
      case SQL_TYPE_TIME: return bindString(insert, at, timeText(raw<ISC_TIME>(v)));
      case SQL_TIMESTAMP: return bindString(insert, at, timestampText(raw<ISC_TIMESTAMP>(v)));
      case SQL_BOOLEAN: return bindString(insert, at, *v.sqldata ? "true" : "false");
      case SQL_TEXT:
      case SQL_VARYING: return bindChars(v, insert, at);
      case SQL_BLOB: return bindBlob(v, insert, at);
      default:  // arrays and the like: nothing an account set holds
        return sqlite3_bind_null(insert, at) == SQLITE_OK;
    }
  }

  // The column's value as the engine left it in the buffer.
  template <typename T>
  static T raw(const XSQLVAR& v) {
    T value{};
    std::memcpy(&value, v.sqldata, sizeof value);
    return value;
  }

  static bool bindString(sqlite3_stmt* insert, int at, const std::string& s) {
    return sqlite3_bind_text(insert, at, s.data(), int(s.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  }

  // An exact number with a scale is stored as a real number.
  static bool bindScaled(const XSQLVAR& v, sqlite3_stmt* insert, int at, long long n) {
    if (v.sqlscale == 0) return sqlite3_bind_int64(insert, at, n) == SQLITE_OK;
    const double factor = std::pow(10.0, -v.sqlscale);
    return sqlite3_bind_double(insert, at, v.sqlscale < 0 ? double(n) / factor : double(n) * std::pow(10.0, v.sqlscale)) == SQLITE_OK;
  }

  static std::string dateText(ISC_DATE d) {
    struct tm t {};
    isc_decode_sql_date(&d, &t);
    char when[40];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return when;
  }

  static std::string timeText(ISC_TIME d) {
    struct tm t {};
    isc_decode_sql_time(&d, &t);
    char when[40];
    std::snprintf(when, sizeof when, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return when;
  }

  std::string timestampText(ISC_TIMESTAMP d) const {
    struct tm t {};
    isc_decode_timestamp(&d, &t);
    char when[40];
    // Dialect 1 has no other date type: its DATE at midnight is a date, as the account set keeps one.
    if (dialect_ < 3 && d.timestamp_time == 0)
      std::snprintf(when, sizeof when, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    else
      std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                    t.tm_hour, t.tm_min, t.tm_sec);
    return when;
  }

  // A CHAR or VARCHAR column: octets as they are, text in UTF-8.
  static bool bindChars(const XSQLVAR& v, sqlite3_stmt* insert, int at) {
    if (!octets(v)) {
      std::string s;
      return text(v, s) && bindString(insert, at, s);
    }
    short length = v.sqllen;
    const char* from = v.sqldata;
    if (kind(v) == SQL_VARYING) {
      std::memcpy(&length, v.sqldata, sizeof length);
      from += 2;
      if (length < 0 || length > v.sqllen) return false;
    }
    return sqlite3_bind_blob(insert, at, from, length, SQLITE_TRANSIENT) == SQLITE_OK;
  }

  // A blob of subtype 1 is text, converted to UTF-8; any other is stored as bytes.
  bool bindBlob(const XSQLVAR& v, sqlite3_stmt* insert, int at) {
    std::string bytes;
    if (!blob(v, bytes)) return false;
    if (v.sqlsubtype != 1) return sqlite3_bind_blob(insert, at, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    std::string s;
    return toUtf8(bytes, s) && bindString(insert, at, s);
  }

  isc_db_handle db_ = 0;
  isc_tr_handle tr_ = 0;
  unsigned short dialect_ = 3;
};

std::string trimmed(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

bool readTables(const std::string& file, const std::string& target, const std::vector<std::string>& wanted) {
  // The engine's own folder, private to this run.
  const std::string engine = target + "/engine";
  if (mkdir(engine.c_str(), 0700) != 0 || mkdir((engine + "/lock").c_str(), 0700) != 0 || mkdir((engine + "/tmp").c_str(), 0700) != 0)
    return false;
  setenv("FIREBIRD_LOCK", (engine + "/lock").c_str(), 1);
  setenv("FIREBIRD_TMP", (engine + "/tmp").c_str(), 1);
  const std::string copy = engine + "/source.fdb";
  if (!copyFile(file, copy)) return false;

  bool ok = false;
  {
    Reader reader;
    std::vector<std::string> names;
    ok = reader.attach(copy) && reader.tables(names);
    for (size_t w = 0; ok && w < wanted.size(); ++w) {
      const std::string& table = wanted[w];
      if (!plainTableName(table)) {
        ok = false;
        break;
      }
      std::string found;
      int matches = 0;
      for (const std::string& name : names)
        if (lower(trimmed(name)) == lower(table)) {
          found = trimmed(name);
          ++matches;
        }
      if (matches == 0) continue;
      // Two tables that differ in case only: no telling which is meant.
      ok = matches == 1 && reader.copyTable(found, target, lower(table));
    }
    ok = reader.detach() && ok;
  }
  fb_shutdown(0, fb_shutrsn_app_stopped);
  unlink(copy.c_str());
  return ok;
}

}  // namespace

int readFirebird(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tablereader --firebird FILE TARGET TABLE...\n");
    return 2;
  }
  return readTables(argv[0], argv[1], std::vector<std::string>(argv + 2, argv + argc)) ? 0 : 1;
}

#endif

}  // namespace tablereader
