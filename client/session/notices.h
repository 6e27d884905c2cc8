// Notices between users (table news): who a notice reaches, the nearest one a user may read, and the
// poll that shows new ones.
#pragma once

#include "platform/transport/client.h"

#include <QString>

#include <optional>

namespace client {

// Whether a notice with the recipient list jsr reaches the user: an empty list reaches everyone,
// otherwise one of its items (split at "," or "，", trimmed) must be the user's name. A substring
// test would show a notice for 张三丰 to 张三 and record it as read by him.
bool NoticeReaches(const QString& jsr, const QString& user);

struct NoticeSearch {
  qint64 from = 0;                  // the search starts beyond this id
  bool backwards = false;           // towards smaller ids
  std::optional<qint64> bound;      // the last id tried (inclusive); none: no bound
  bool skipOwn = false;             // leave out the user's own notices (the poll does)
};

// The id of the nearest notice that reaches the user, one query; nullopt when none does.
std::optional<qint64> NearestNotice(transport::ClientConnection& server, const QString& user, const NoticeSearch& search);

}  // namespace client
