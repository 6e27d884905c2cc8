// Opening a file with the desktop's program for its type. The desktop's opener answers success as
// soon as it has started, whether or not any program takes the file, so the program is looked up
// first: the file type's default and added associations of the XDG lists (mimeapps.list) and the
// desktop's cache of what each installed program declares (mimeinfo.cache).
#pragma once

#include <QString>

namespace ui {

// The installed desktop entry (.desktop file) that opens files of mimeType, empty when none does.
// Outside the XDG desktops (Windows, macOS) the system's association is asked when opening instead,
// and this answers empty.
QString desktopProgramFor(const QString& mimeType);

// Opens path with the desktop's program for mimeType; false when no program handles the type or the
// desktop could not start it.
bool openWithDesktop(const QString& path, const QString& mimeType);

}  // namespace ui
