// The one text of a write the server's disk had no room for.
#pragma once

#include <QString>

namespace common::reply {

inline const QString kDiskFull = QStringLiteral("磁盘空间不足，请清理服务器的磁盘后再试。");

}  // namespace common::reply
