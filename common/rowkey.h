// A row's own identity across sites: random, so that no site, row id, code or time can give it twice.
#pragma once

#include <QString>

namespace common {

// 128 random bits as 32 lowercase hex digits.
QString newRowKey();
// Whether a key has that form; any other (an empty key aside) was not made by this system.
bool IsRowKey(const QString& key);

// The stamp of a change of a customer's master values, carried with her in every package: the time
// (UTC, to the millisecond, as sortable text), and never at or before the stamp she held, so that a
// change made after one taken from another site reads as later whatever this site's clock says.
QString NewChangeStamp(const QString& held = {});

}  // namespace common
