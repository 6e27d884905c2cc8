// Holds the shipped layout data (entry layouts, query definitions, print layouts, table definitions)
// to the rules the windows and the server's writers rely on. Run by ctest over what the generator
// builds, so a layout row that names a missing table or column, or breaks an ord rule, fails CI.
#pragma once

#include <QString>
#include <QStringList>


namespace layoutcheck {

// Checks the local tables in dataDir (print layouts included) against the account-set schema of templatePath. Answers one
// line per problem, empty when everything holds.
QStringList checkLayouts(const QString& dataDir, const QString& templatePath);

// The 主表名 / 细表名 rows of two writeset tables (the server's and a client's copy) must agree.
QStringList compareWriterTables(const QString& writesetA, const QString& writesetB);

// The record kinds whose numbers the server assigns from an automatic-number counter (customers,
// suppliers, goods); the only record layouts whose fields may default to 自动编号.
bool isNumberedKind(const QString& wname);

// The entry layouts the main window's commands open: every kind that a command of the command table
// (data/client/commands.tsv) hands to a window built from layout rows (the master-data list and entry
// windows, the opening-balance window, the document entry window) has its 主表字段 rows in the
// writeset of dataDir. The record picker's kinds are held by checkLayouts. One line per kind missing.
QStringList checkCommandKinds(const QString& dataDir, const QString& commandTable);
// The record kinds of the writeset in writesetPath (a 主表名 row on any table but the documents'
// maincheck) that are neither in the master-data writer's table (writerKinds) nor written by another
// request (elsewhere), and the writer's kinds that have no layout; one line each.
QStringList unwrittenRecordKinds(const QString& writesetPath, const QStringList& writerKinds, const QStringList& elsewhere);

// Rights a command tests that the template's rights catalogue does not have.
QStringList missingRights(const QString& templatePath, const QStringList& rights);

// The rights the main window's commands test, from the text of its command table
// (data/client/commands.tsv: the column "right", several rights joined by "|"), each once.
QStringList commandRights(const QString& commandTable);

}  // namespace layoutcheck
