// The rights the server tests before a writer runs: the same rights the client's commands test
// before they open the entry window that sends the call. Holding any one of the list suffices.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace records {

// writeBaseinfo (wname, dotype, key, data1, ifautonumber): the rights of the operation in the
// writer's table (common::MasterDataWriteRows); empty where the table asks none.
QStringList MasterDataRights(const QString& wname, const QString& dotype);
// Whether writeBaseinfo writes the kind at all: only the kinds of the writer's table.
bool MasterDataWriterAccepts(const QString& wname);
// writebegininfo (wname, ...): the opening kind's right.
QStringList OpeningRights(const QString& wname);
// writecheckinfo (wname, dotype, ...): the document kind's entry right ("<type>录入权限"; 零售单 and
// 批发单: 销售单录入权限), the ordering rights for orders, 业务模板管理权限 for templates. A delete names no
// kind (the clients send it empty) and is guarded by the writer itself.
QStringList DocumentRights(const QString& wname, const QString& dotype);

// What writecheckinfo refuses before it writes, as the entry window refuses it before it calls:
// another user's document changed or deleted under "只能修改和删除自己录入的单据", and a head naming a
// store outside the user's store list (userinfo.store, "|"-separated; empty: every store). Answers
// the refusal's message, or nothing when the call may go on.
std::optional<QString> DocumentScopeRefusal(db::Connection& c, const QString& user, const QString& wname,
                                            const QString& dotype, const QString& key, const QString& data1);

// A delete of writecheckinfo names no kind, so the stored head's type names the right, as the client
// paths that delete test it: a draft its entry right (销售单录入权限 for 零售单 and 批发单), a purchase
// order 进货订货收货权限, a sales or retail order 销售订货发货权限 within the operator's sales scope, a
// template 业务模板管理权限. Answers the refusal's message, or nothing (also for a head that is gone).
std::optional<QString> DocumentDeleteRefusal(db::Connection& c, const QString& user, const QString& key);

// Every right the three functions can ask for, for the check against the rights catalogue.
QStringList AllWriterRights();

}  // namespace records
