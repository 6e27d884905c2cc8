// What an exchange package is made of, as both programs name it: the table files that travel in a
// package, and the folders of the server that hold a package on its way.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace common {

// The folders of <root> that the client reaches through the server's file requests.
inline constexpr QLatin1String kOutgoingFolder{"outtemp"};  // written by the export methods
inline constexpr QLatin1String kIncomingFolder{"intemp"};   // the package an import reads
inline constexpr QLatin1String kBackupFolder{"backup"};     // database snapshots

// The table files a package may hold: an import reads only these, so only these may be put into the
// incoming folder. systemset.db: a branch package's number prefixes alone.
inline QStringList PackageTableFiles() {
  return {QStringLiteral("customer.db"),    QStringLiteral("customerbl.db"), QStringLiteral("store.db"),
          QStringLiteral("goods.db"),       QStringLiteral("storegoods.db"), QStringLiteral("employee.db"),
          QStringLiteral("subject.db"),     QStringLiteral("userinfo.db"),   QStringLiteral("userright.db"),
          QStringLiteral("maincheck.db"),   QStringLiteral("detailcheck.db"), QStringLiteral("t_blob.db"),
          QStringLiteral("timebook.db"),    QStringLiteral("systemset.db")};
}
inline bool IsPackageTableFile(const QString& name) { return PackageTableFiles().contains(name); }

// Clearing an exchange folder keeps the files whose names contain this (packed archives).
inline constexpr QLatin1String kArchiveMark{".bck"};

}  // namespace common
