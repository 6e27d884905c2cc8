// The program's name and version as the caption and the about window show them.
#pragma once

#include <QString>

namespace shell {

inline const QString kProgramTitle = QStringLiteral("《Lumora》眼镜行业");
inline const QString kProgramVersion = QStringLiteral("V6.2-4.3");

}  // namespace shell
