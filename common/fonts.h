// The system's font names and the installed fonts that stand in for them, the same on every machine,
// for windows and print alike.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace common {

// (system font name, installed families in order of preference).
const std::vector<std::pair<QString, QStringList>>& fontSubstitutions();

// The installed family for a system font name (compared without regard to case); an unknown name
// gets the default user-interface family.
QString substituteFontFamily(const QString& systemName);

// The family windows use where they name no font of their own (the system's "MS Sans Serif").
QString defaultFontFamily();

}  // namespace common
