// The main window's master-data entry commands: the opener of the entry window for the kinds whose
// field rows the workstation's layout holds.
#pragma once

#include <QString>

class QWidget;

namespace masterdata {

// Whether the entry window can open the kind now: its 主表字段 rows are in the local writeset.
// The empty kind passes: the card flow chooses the customer kind itself.
bool isOpenableKind(const QString& kind);

// Opens one record modally as every opener does; answers whether a record was saved. id is the
// record's for 修改 and 查看 and, after a save, the saved record's.
bool openRecord(QWidget* parent, const QString& kind, const QString& mode, qint64& id);

// 刷卡: finds the customer by the member card read or typed and opens the record in its own kind.
void SwipeCard(QWidget* parent);

// 工资录入 (the command tests the pay right): the year and month asked with the business date's as
// defaults, the previous month's pay records copied when the user wants them, then the pay sheet.
void EnterPay(QWidget* parent);

// Registers the openers of TFwbaseinfo and TFbaseinfo and the 刷卡 and 工资录入 steps with the main
// window's command table.
void registerMasterDataCommands();

}  // namespace masterdata
