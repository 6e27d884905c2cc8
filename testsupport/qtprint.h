// How GoogleTest prints Qt's strings in a failure: as text, not as bytes.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(" / ").toStdString() << ']'; }
QT_END_NAMESPACE
