// Whether a failure was a full disk, whichever layer wrapped it.
#pragma once

#include <exception>

namespace db {

// An Error of SQLITE_FULL, or any failure whose text carries SQLite's or the system's word for a full
// disk (the file writers that wrap SQLite's message in their own).
bool isDiskFull(const std::exception& e);

}  // namespace db
