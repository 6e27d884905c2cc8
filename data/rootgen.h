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
// Answers the paths it created, folders included (empty when the root was complete). Local tables
// already there are brought up to date by upgradeLocalTables.
QStringList ensureRoot(const QString& root);

// An installation keeps its own local layout tables (the files are never replaced), so rows that a
// later build ships and the windows need are added to them here, each only where the layout lacks
// it and never changing a row the installation holds:
// - the postcode row 邮编 of the partner entry layouts (零售客户录入, 批发客户录入, 供货商录入) and of
//   the result rows of 往来客商自定义查询 and 回访客户查询, added not shown (ifw / ifr "false") after
//   the layout's last row, so that 设置 offers it; a layout with a row captioned 邮编 of its own (a
//   shop's custom field) keeps that one;
// - the table rows of a master-data list layout (<kind>打印 of masterdata-lists.tsv) that has none
//   yet, so that its first print fits the paper;
// - rows a later build ships changed, each taken over only while it still holds exactly what the
//   earlier build shipped (a shop's own change stays): 联系电话 of 往来客商自定义查询 and 回访客户查询
//   (电话, or 手机 when 电话 is empty) and the level list of 会员级别 in 零售客户录入.
// Missing files are left to ensureRoot. Answers one line per layout changed.
QStringList upgradeLocalTables(const QString& dataDir);

// The embedded sources, by path relative to data/ ("schema/account.sql", "template/subject.tsv" ...).
QStringList sourceFiles();
QString sourceText(const QString& relativePath);

}  // namespace rootgen
