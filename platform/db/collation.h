// Chinese order (by pinyin) for ORDER BY ... COLLATE PINYIN.
#pragma once

struct sqlite3;
struct UCollator;

namespace db {

class PinyinCollation {
 public:
  PinyinCollation();  // one ICU collator per connection: collators are not shared across threads
  ~PinyinCollation();
  PinyinCollation(const PinyinCollation&) = delete;
  PinyinCollation& operator=(const PinyinCollation&) = delete;
  // Registers the collation on a connection; it must outlive the connection.
  void registerOn(sqlite3* db, const char* name);
  int compare(const void* a, int aBytes, const void* b, int bBytes) const;

 private:
  UCollator* coll_ = nullptr;
};

}  // namespace db
