// What the readers of tablereader share: texts as UTF-8 and the package table they write.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace tablereader {

bool validUtf8(const std::string& s);
// A text of the file as UTF-8: as it is when it already is, else from GBK.
bool toUtf8(const std::string& in, std::string& out);
std::string quote(const std::string& name);
bool plainTableName(const std::string& name);
std::string lower(std::string s);
// The regular file of the folder with that name, case ignored; empty when none.
std::string findFile(const std::string& folder, const std::string& name);
bool exec(sqlite3* db, const char* sql);

// One package table <target>/<table>.db, created anew (never over a file or a link), filled in one
// transaction; removed again unless finish(true) commits it.
class PackageFile {
 public:
  PackageFile() = default;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile();
  bool create(const std::string& target, const std::string& table, const std::vector<std::string>& names,
              const std::vector<const char*>& types);
  // Binds go to insert() (parameters from 1); insertRow() writes them and clears them.
  sqlite3_stmt* insert() const { return insert_; }
  bool insertRow();
  bool finish(bool ok);

 private:
  std::string path_{};
  bool created_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

// tablereader --firebird FILE TARGET TABLE...; the exit status.
int readFirebird(int argc, char** argv);

}  // namespace tablereader
