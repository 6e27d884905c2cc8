// The rights the server tests before a writer runs: the same rights the client's commands test
// before they open the entry window that sends the call. Holding any one of the list suffices.
#pragma once

#include <QString>
#include <QStringList>

namespace records {

// writeBaseinfo (wname, dotype, key, data1, ifautonumber): the entry kind's own right; a retail
// customer's modify and delete also accept their own rights. Kinds outside the table need none.
QStringList MasterDataRights(const QString& wname, const QString& dotype);
// writebegininfo (wname, ...): the opening kind's right.
QStringList OpeningRights(const QString& wname);
// writecheckinfo (wname, dotype, ...): the document kind's entry right ("<type>录入权限"; 零售单 and
// 批发单: 销售单录入权限), the ordering rights for orders, 业务模板管理权限 for templates. A delete names no
// kind (the clients send it empty) and is guarded by the writer itself.
QStringList DocumentRights(const QString& wname, const QString& dotype);

// Every right the three functions can ask for, for the check against the rights catalogue.
QStringList AllWriterRights();

}  // namespace records
