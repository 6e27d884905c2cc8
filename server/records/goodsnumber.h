// A goods number turned into an EAN number by the label printing: stored only when it is a valid
// EAN-8 or EAN-13 number that no other goods holds, since a scanned code must find one goods.
#pragma once

#include "platform/db/database.h"

#include <QString>

namespace records {

enum class GoodsNumberOutcome { Stored, NotEan, Taken, NoGoods };

// In one transaction on the account set.
GoodsNumberOutcome setGoodsNumber(db::Connection& c, qint64 goodsId, const QString& number);

}  // namespace records
