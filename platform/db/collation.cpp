#include "collation.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <cstring>
#include <stdexcept>

namespace db {

PinyinCollation::PinyinCollation() {
  UErrorCode status = U_ZERO_ERROR;
  coll_ = ucol_open("zh@collation=pinyin", &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU collator: ") + u_errorName(status));
}

PinyinCollation::~PinyinCollation() {
  if (coll_) ucol_close(coll_);
}

int PinyinCollation::compare(const void* a, int aBytes, const void* b, int bBytes) const {
  // SQLite hands UTF-16 in the machine's byte order (SQLITE_UTF16), which is what ICU takes.
  UCollationResult r = ucol_strcoll(coll_, static_cast<const UChar*>(a), aBytes / 2,
                                    static_cast<const UChar*>(b), bBytes / 2);
  if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  // Equal under the collator (e.g. full-width and half-width forms): fall back to the bytes so the
  // order stays total and stable.
  int n = std::memcmp(a, b, size_t(aBytes < bBytes ? aBytes : bBytes));
  if (n != 0) return n;
  return aBytes - bBytes;
}

void PinyinCollation::registerOn(sqlite3* db, const char* name) {
  auto cmp = [](void* self, int an, const void* a, int bn, const void* b) {
    return static_cast<PinyinCollation*>(self)->compare(a, an, b, bn);
  };
  sqlite3_create_collation_v2(db, name, SQLITE_UTF16, this, cmp, nullptr);
}

}  // namespace db
