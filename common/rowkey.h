// A row's own identity across sites: random, so that no site, row id, code or time can give it twice.
#pragma once

#include <QString>

namespace common {

// 128 random bits as 32 lowercase hex digits.
QString newRowKey();

}  // namespace common
