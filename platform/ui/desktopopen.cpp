/*
 * Finds the desktop entry registered for a MIME type and opens files through Qt. On Unix other
 * than macOS, desktopProgramFor gathers entry ids from the association files in order of
 * precedence and returns the first that is not removed and exists on disk. openWithDesktop uses
 * that result only as a condition; QDesktopServices chooses the program itself. Nothing is cached,
 * so each call reads the environment and files again.
 */
#include "desktopopen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace ui {

namespace {

// Keeps only absolute paths: "/a:rel::/b" gives /a and /b. The fallback applies when the variable
// is unset, empty or holds no absolute path.
QStringList splitDirs(const QByteArray& value, const QStringList& fallback) {
  QStringList out;
  for (const QString& d : QString::fromLocal8Bit(value).split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(d)) out << d;
  return out.isEmpty() ? fallback : out;
}

QStringList configDirs() {
  // The order is the precedence: the user's folder must stay ahead of the system ones.
  QStringList out = splitDirs(qgetenv("XDG_CONFIG_HOME"), {QDir::homePath() + QStringLiteral("/.config")});
  out << splitDirs(qgetenv("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
  return out;
}

// The applications folders, the user's first.
QStringList applicationDirs() {
  QStringList out;
  for (const QString& d : splitDirs(qgetenv("XDG_DATA_HOME"), {QDir::homePath() + QStringLiteral("/.local/share")}))
    out << d + QStringLiteral("/applications");
  for (const QString& d : splitDirs(qgetenv("XDG_DATA_DIRS"), {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}))
    out << d + QStringLiteral("/applications");
  return out;
}

// A desktop entry id ("vendor-app.desktop") as a file: subfolders of applications/ turn into "-".
QString entryFile(const QString& id) {
  // An earlier folder wins, and within a folder the literal name is tried before the nested one:
  // "kde-foo.desktop", then "kde/foo.desktop". The result is empty when no folder has either.
  for (const QString& dir : applicationDirs()) {
    const QString direct = dir + QLatin1Char('/') + id;
    if (QFileInfo::exists(direct)) return direct;
    QString nested = id;
    nested.replace(QLatin1Char('-'), QLatin1Char('/'));
    if (QFileInfo::exists(dir + QLatin1Char('/') + nested)) return dir + QLatin1Char('/') + nested;
  }
  return {};
}

// The entries a key-file group lists for a type ("a.desktop;b.desktop;").
QStringList listed(const QString& file, const QString& group, const QString& mimeType) {
  QFile f(file);
  // A file that is absent or unreadable counts as one that lists nothing.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList out;
  bool inGroup = false;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Each header switches the state, so keys count only between the wanted header and the next
      // one.
      inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
      continue;
    }
    if (!inGroup) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed() != mimeType) continue;
    // Skipping empty parts drops the one after a trailing semicolon.
    for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) out << id.trimmed();
  }
  return out;
}

}  // namespace

QString desktopProgramFor(const QString& mimeType) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  QStringList lists;
  for (const QString& d : configDirs()) lists << d + QStringLiteral("/mimeapps.list");
  for (const QString& d : applicationDirs()) lists << d + QStringLiteral("/mimeapps.list");
  QStringList removed;
  // Removals are collected from all lists before any candidate is judged, so one takes effect
  // whichever list names the program.
  for (const QString& l : lists) removed << listed(l, QStringLiteral("Removed Associations"), mimeType);
  QStringList candidates;
  // Defaults from every list come before any added association, and the cache of what installed
  // programs declare comes last.
  for (const QString& l : lists) candidates << listed(l, QStringLiteral("Default Applications"), mimeType);
  for (const QString& l : lists) candidates << listed(l, QStringLiteral("Added Associations"), mimeType);
  for (const QString& d : applicationDirs())
    candidates << listed(d + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), mimeType);
  for (const QString& id : candidates) {
    if (removed.contains(id)) continue;
    // An id may outlive its program; without an entry on disk the search moves on to the next
    // candidate.
    if (const QString file = entryFile(id); !file.isEmpty()) return file;
  }
  return {};
#else
  Q_UNUSED(mimeType);
  return {};
#endif
}

bool openWithDesktop(const QString& path, const QString& mimeType) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  if (desktopProgramFor(mimeType).isEmpty()) return false;
#else
  Q_UNUSED(mimeType);
#endif
  // fromLocalFile keeps characters such as "#" as part of the path, where parsing the text as a
  // URL would not.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace ui
