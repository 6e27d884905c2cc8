// The system subjects: the account subjects the posting engine finds by name. The server never
// deletes them and keeps their name and class; the client locks those fields in their entry window.
#pragma once

#include <QString>
#include <QStringList>

namespace common {

const QStringList& SystemSubjects();
bool IsSystemSubject(const QString& name);

}  // namespace common
