// tablereader SOURCE TARGET FILE...: converts table files of the earlier version (Paradox, read with
// pxlib) from the folder SOURCE into package tables <table>.db in the folder TARGET, one SQLite file
// each holding one table, texts as UTF-8 (GBK recoded), memos from the .mb file beside their table.
// tablereader --firebird FILE TARGET TABLE...: the same from a database file of on-disk structure 12,
// read through the embedded engine (firebird.cpp).
// The server runs it as a child with a time limit, so a file that crashes or hangs the reader library
// fails this process alone. Exit status 0 only when every file was converted.
#include "tablereader.h"

#include <sqlite3.h>

// The library's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tablereader {

namespace {

bool failed = false;

void onError(pxdoc_t*, int type, const char* message, void*) {
  if (type != PX_Warning) failed = true;
  std::fprintf(stderr, "tablereader: %s\n", message);
}

}  // namespace

bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : 99;
    if (n == 99 || i + n >= s.size() + (n ? 0 : 1)) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n + 1;
  }
  return true;
}

// A text of the file as UTF-8: as it is when it already is, else from GBK.
bool toUtf8(const std::string& in, std::string& out) {
  if (validUtf8(in)) {
    out = in;
    return true;
  }
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == iconv_t(-1)) return false;
  std::string buffer(in.size() * 3 + 16, '\0');
  char* from = const_cast<char*>(in.data());
  size_t fromLeft = in.size();
  char* to = buffer.data();
  size_t toLeft = buffer.size();
  const size_t rc = iconv(cd, &from, &fromLeft, &to, &toLeft);
  iconv_close(cd);
  if (rc == size_t(-1)) return false;
  buffer.resize(buffer.size() - toLeft);
  out = buffer;
  return true;
}

std::string quote(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

bool plainTableName(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The file of the folder with that name, case ignored; empty when none.
std::string findFile(const std::string& folder, const std::string& name) {
  std::string found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (lower(e->d_name) == lower(name)) found = folder + "/" + e->d_name;
    closedir(d);
  }
  struct stat st {};
  if (found.empty() || lstat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return found;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool PackageFile::create(const std::string& target, const std::string& table, const std::vector<std::string>& names,
                         const std::vector<const char*>& types) {
  path_ = target + "/" + table + ".db";
  const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  created_ = true;
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) return false;
  std::string columns, marks;
  for (size_t i = 0; i < names.size(); ++i) {
    columns += (i ? ", " : "") + quote(names[i]) + " " + types[i];
    marks += i ? ",?" : "?";
  }
  return exec(db_, "PRAGMA journal_mode=DELETE") && exec(db_, "BEGIN") &&
         exec(db_, ("CREATE TABLE " + quote(table) + " (" + columns + ")").c_str()) &&
         sqlite3_prepare_v2(db_, ("INSERT INTO " + quote(table) + " VALUES (" + marks + ")").c_str(), -1, &insert_, nullptr) == SQLITE_OK;
}

bool PackageFile::insertRow() {
  const bool ok = sqlite3_step(insert_) == SQLITE_DONE;
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  return ok;
}

bool PackageFile::finish(bool ok) {
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  ok = ok && db_ && exec(db_, "COMMIT");
  sqlite3_close_v2(db_);
  db_ = nullptr;
  if (!ok && created_) unlink(path_.c_str());
  created_ = false;
  return ok;
}

PackageFile::~PackageFile() {
  if (db_ || created_) finish(false);
}

namespace {

unsigned le(const char* p, int n) {
  unsigned v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// A memo field: its leader, then the place of the whole text in the .mb file (offset: the block's
// start, its low byte the entry of a block of small memos or 0xff), its length and a counter.
bool readMemo(FILE* mb, const char* fieldBytes, int fieldLength, std::string& out) {
  out.clear();
  if (fieldLength < 10) return false;
  const char* tail = fieldBytes + fieldLength - 10;
  const unsigned offset = le(tail, 4), length = le(tail + 4, 4);
  if (length == 0) return true;
  const unsigned leader = unsigned(fieldLength - 10);
  if (length <= leader) {
    out.assign(fieldBytes, length);
    return true;
  }
  if (!mb || length > (64u << 20)) return false;
  const long block = long(offset & 0xffffff00u);
  const unsigned index = offset & 0xffu;
  char head[12];
  if (std::fseek(mb, block, SEEK_SET) != 0 || std::fread(head, 1, 1, mb) != 1) return false;
  long start = 0;
  if (index == 0xff) {
    if (head[0] != 2) return false;
    start = block + 9;
  } else {
    char entry[5];
    if (head[0] != 3 || index >= 64 || std::fseek(mb, block + 12 + long(index) * 5, SEEK_SET) != 0 ||
        std::fread(entry, 1, 5, mb) != 5)
      return false;
    start = block + long(static_cast<unsigned char>(entry[0])) * 16;
  }
  out.resize(length);
  return std::fseek(mb, start, SEEK_SET) == 0 && std::fread(out.data(), 1, length, mb) == length;
}

// One field of a raw record and the insert's parameter `at` it goes to. Each reader answers what
// pxlib's readers answer (> 0 bound, 0 empty, < 0 failed).
class FieldBinder {
 public:
  FieldBinder(pxdoc_t* px, sqlite3_stmt* insert, int at, char* p, int len) : px_(px), insert_(insert), at_(at), p_(p), len_(len) {}

  int shortInt() {
    short v = 0;
    const int got = PX_get_data_short(px_, p_, len_, &v);
    if (got > 0) sqlite3_bind_int64(insert_, at_, v);
    return got;
  }

  int longInt() {
    long v = 0;
    const int got = PX_get_data_long(px_, p_, len_, &v);
    if (got > 0) sqlite3_bind_int64(insert_, at_, v);
    return got;
  }

  int logical() {
    char v = 0;
    const int got = PX_get_data_byte(px_, p_, len_, &v);
    if (got > 0) sqlite3_bind_text(insert_, at_, v ? "true" : "false", -1, SQLITE_STATIC);
    return got;
  }

  int number() {
    double v = 0;
    const int got = PX_get_data_double(px_, p_, len_, &v);
    if (got > 0) sqlite3_bind_double(insert_, at_, v);
    return got;
  }

  int date() {
    long v = 0;
    const int got = PX_get_data_long(px_, p_, len_, &v);
    if (got <= 0) return got;
    int y = 0, m = 0, d = 0;
    PX_SdnToGregorian(v + 1721425, &y, &m, &d);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    sqlite3_bind_text(insert_, at_, text, -1, SQLITE_TRANSIENT);
    return got;
  }

  int timeOfDay() {
    long v = 0;
    const int got = PX_get_data_long(px_, p_, len_, &v);
    if (got <= 0) return got;
    char* text = PX_time2string(px_, v, "H:i:s");
    sqlite3_bind_text(insert_, at_, text ? text : "", -1, SQLITE_TRANSIENT);
    return got;
  }

  int timestamp() {
    double v = 0;
    const int got = PX_get_data_double(px_, p_, len_, &v);
    if (got <= 0) return got;
    char* text = PX_timestamp2string(px_, v, "Y-m-d H:i:s");
    sqlite3_bind_text(insert_, at_, text ? text : "", -1, SQLITE_TRANSIENT);
    return got;
  }

  int bcd(int decimals) {
    char* v = nullptr;
    const int got = PX_get_data_bcd(px_, reinterpret_cast<unsigned char*>(p_), decimals, &v);
    if (got > 0 && v) sqlite3_bind_text(insert_, at_, v, -1, SQLITE_TRANSIENT);
    return got;
  }

  int bytes() {
    sqlite3_bind_blob(insert_, at_, p_, len_, SQLITE_TRANSIENT);
    return 1;
  }

  // A memo that cannot be read, or a text memo that cannot be converted, is a failure.
  int memo(FILE* memoFile, bool text) {
    std::string bytes;
    if (!readMemo(memoFile, p_, len_, bytes)) return -1;
    if (text && !toUtf8(bytes, bytes)) return -1;
    if (text)
      sqlite3_bind_text(insert_, at_, bytes.c_str(), int(bytes.size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_blob(insert_, at_, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    return 1;
  }

  int alpha() {
    char* v = nullptr;
    const int got = PX_get_data_alpha(px_, p_, len_, &v);
    if (got <= 0 || !v) return got;
    std::string text;
    if (!toUtf8(std::string(v, strnlen(v, size_t(len_))), text)) return -1;
    sqlite3_bind_text(insert_, at_, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    return got;
  }

 private:
  pxdoc_t* px_;
  sqlite3_stmt* insert_;
  int at_;
  char* p_;
  int len_;
};

// One field of a raw record bound to the insert as its column `at`: answers what pxlib's readers
// answer (> 0 bound, 0 empty, < 0 failed); a memo that cannot be read or a text that cannot be
// converted is a failure.
int bindField(pxdoc_t* px, sqlite3_stmt* insert, int at, const pxfield_t& field, char* p, FILE* memoFile) {
  FieldBinder b(px, insert, at, p, field.px_flen);
  switch (field.px_ftype) {
    case pxfShort: return b.shortInt();
    case pxfLong:
    case pxfAutoInc: return b.longInt();
    case pxfLogical: return b.logical();
    case pxfNumber:
    case pxfCurrency: return b.number();
    case pxfDate: return b.date();
    case pxfTime: return b.timeOfDay();
    case pxfTimestamp: return b.timestamp();
    case pxfBCD: return b.bcd(field.px_fdc);
    case pxfBytes: return b.bytes();
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb: return b.memo(memoFile, true);
    case pxfBLOb:
    case pxfGraphic:
    case pxfOLE: return b.memo(memoFile, false);
    default: return b.alpha();
  }
}

// The column list of the new table, the names in UTF-8 and the types SQLite gives the values; false
// for a field without a name or with one that does not convert.
bool tableColumns(const pxfield_t* field, int fields, std::string& columns) {
  for (int i = 0; i < fields; ++i) {
    std::string name;
    if (!toUtf8(field[i].px_fname ? field[i].px_fname : "", name) || name.empty()) return false;
    const char t = field[i].px_ftype;
    const char* type = (t == pxfShort || t == pxfLong || t == pxfAutoInc) ? "INTEGER"
                       : (t == pxfNumber || t == pxfCurrency || t == pxfBCD) ? "REAL"
                       : (t == pxfBLOb || t == pxfGraphic || t == pxfOLE || t == pxfBytes) ? "BLOB"
                                                                                          : "TEXT";
    columns += (i ? ", " : "") + quote(name) + " " + type;
  }
  return true;
}

// An open Paradox table and its memo file, closed however the conversion ends.
struct ParadoxTable {
  pxdoc_t* px = nullptr;
  bool opened = false;
  FILE* memoFile = nullptr;
  ~ParadoxTable() {
    if (memoFile) std::fclose(memoFile);
    if (opened) PX_close(px);
    if (px) PX_delete(px);
  }
};

// Every record into the open insert, each field decoded from the raw record: pxlib's whole-record
// reading needs its own memo reader.
bool copyRecords(const ParadoxTable& table, sqlite3_stmt* insert) {
  pxdoc_t* px = table.px;
  const int fields = PX_get_num_fields(px);
  const int records = PX_get_num_records(px);
  const pxfield_t* field = PX_get_fields(px);
  std::vector<int> offsets;  // of each field in a record
  for (int i = 0, at = 0; i < fields; at += field[i].px_flen, ++i) offsets.push_back(at);
  std::vector<char> raw(size_t(PX_get_recordsize(px)) + 1);
  bool ok = true;
  for (int r = 0; ok && r < records; ++r) {
    if (!PX_get_record(px, r, raw.data()) || failed) return false;
    for (int i = 0; ok && i < fields; ++i) {
      const int got = bindField(px, insert, i + 1, field[i], raw.data() + offsets[size_t(i)], table.memoFile);
      if (got < 0 || failed) ok = false;
      if (ok && got == 0) sqlite3_bind_null(insert, i + 1);
    }
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  return ok;
}

// The table's rows into the new, empty database file `out` in one transaction.
bool writeDatabase(const ParadoxTable& table, const std::string& out, const std::string& name, const std::string& columns) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return false;
  }
  bool ok = exec(db, "PRAGMA journal_mode=DELETE") && exec(db, "BEGIN") &&
            exec(db, ("CREATE TABLE " + quote(name) + " (" + columns + ")").c_str());
  sqlite3_stmt* insert = nullptr;
  if (ok) {
    std::string marks;
    for (int i = 0; i < PX_get_num_fields(table.px); ++i) marks += i ? ",?" : "?";
    ok = sqlite3_prepare_v2(db, ("INSERT INTO " + quote(name) + " VALUES (" + marks + ")").c_str(), -1, &insert, nullptr) == SQLITE_OK;
  }
  ok = ok && copyRecords(table, insert);
  sqlite3_finalize(insert);
  ok = ok && exec(db, "COMMIT");
  sqlite3_close_v2(db);
  return ok;
}

bool convert(const std::string& folder, const std::string& target, const std::string& file) {
  if (file.find('/') != std::string::npos) return false;
  const std::string path = findFile(folder, file);
  const size_t dot = file.rfind('.');
  const std::string name = lower(file.substr(0, dot));
  if (path.empty() || dot == std::string::npos || !plainTableName(name)) return false;

  failed = false;
  ParadoxTable table;
  table.px = PX_new2(onError, nullptr, nullptr, nullptr);
  if (!table.px || PX_open_file(table.px, path.c_str()) < 0 || failed) return false;
  table.opened = true;
  // pxlib 0.6.8 overruns its stack opening a memo file (even one it wrote): memos are read here.
  const std::string memo = findFile(folder, file.substr(0, dot) + ".mb");
  table.memoFile = memo.empty() ? nullptr : std::fopen(memo.c_str(), "rb");
  const int fields = PX_get_num_fields(table.px);
  const int records = PX_get_num_records(table.px);
  const pxfield_t* field = PX_get_fields(table.px);
  if (fields <= 0 || records < 0 || !field) return false;
  // A header that claims more records than the file can hold is damaged.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || PX_get_recordsize(table.px) <= 0 ||
      static_cast<long long>(records) * PX_get_recordsize(table.px) > st.st_size)
    return false;
  std::string columns;
  if (!tableColumns(field, fields, columns)) return false;

  // The file is created here and never replaces one that exists; a failed copy removes it.
  const std::string out = target + "/" + name + ".db";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  if (writeDatabase(table, out, name, columns)) return true;
  unlink(out.c_str());
  return false;
}

}  // namespace

}  // namespace tablereader

int main(int argc, char** argv) {
  using namespace tablereader;
  if (argc >= 2 && std::strcmp(argv[1], "--firebird") == 0) return readFirebird(argc - 2, argv + 2);
  if (argc < 3) {
    std::fprintf(stderr, "usage: tablereader SOURCE TARGET FILE... | tablereader --firebird FILE TARGET TABLE...\n");
    return 2;
  }
  PX_boot();
  int status = 0;
  for (int i = 3; i < argc; ++i)
    if (!convert(argv[1], argv[2], argv[i])) {
      std::fprintf(stderr, "tablereader: cannot read %s\n", argv[i]);
      status = 1;
      break;
    }
  PX_shutdown();
  return status;
}
