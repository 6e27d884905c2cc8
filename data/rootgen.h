// Builds a fresh install tree from the readable sources in data/, which the library carries as
// resources: the template account set, the default account set copied from it, and the local tables.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace rootgen {

// A source that does not parse or does not fit its table, or a file that cannot be written.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kTemplateFile = "darevar_backup.gdb";  // every account set is copied from it
inline constexpr const char* kDefaultSetFile = "darevar.gdb";       // the set a new server starts on

// The folders of <root> that both programs expect.
QStringList rootFolders();  // data, outtemp, intemp, backup, autobackup, peizhi
// The local tables, each its own file <dataDir>/<name>.db holding one table of that name.
QStringList localTableNames();  // systemset, writeset, readset, printset, databaseset

// Writes the template account set (schema and first rows) to path, replacing a file already there.
void buildTemplate(const QString& path);

// Writes one local table / all of them into dataDir, replacing files already there.
void buildLocalTable(const QString& dataDir, const QString& table);
void buildLocalTables(const QString& dataDir);

// Makes the folders of <root>, writes the template and each local table that is missing, and copies
// the default account set from the template when it is missing. Existing files are never touched.
// Answers the paths it created, folders included (empty when the root was complete).
QStringList ensureRoot(const QString& root);

// The embedded sources, by path relative to data/ ("schema/account.sql", "template/subject.tsv" ...).
QStringList sourceFiles();
QString sourceText(const QString& relativePath);

}  // namespace rootgen
