// The customer side of a retail sale: the prescription and personal fields of the sale copied into
// the customer, or a new retail customer made from the names typed into the sale.
#pragma once

#include "common/record.h"
#include "platform/db/database.h"

#include <QString>

namespace records {

// Copies every non-empty prescription and personal field of the head into the customer; 备注 (bj)
// only when withRemark is set.
void CopyPrescription(const common::RecordRow& head, common::RecordRow& customer, bool withRemark);

// Updates the sale's existing customer; false when no customer has that id. A card another customer
// holds is refused (WriterError "已存在会员卡号为【…】的客户。"), as for a new customer.
bool UpdateSaleCustomer(db::Connection& c, const common::RecordRow& head, qint64 customerId, bool withRemark);

// Stores a new retail customer from the sale and answers its id. Its number is khnumber, or the
// next 零售客户 number when autoNumber is set or khnumber is empty. A card another customer holds is
// refused as above.
qint64 AddRetailCustomer(db::Connection& c, const common::RecordRow& head, const QString& khnumber,
                         const QString& khname, bool autoNumber);

}  // namespace records
