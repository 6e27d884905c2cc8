#include "customerfigures.h"

#include "platform/db/database.h"

namespace common {

bool CountsPurchases(const QString& documentType) {
  return documentType == QStringLiteral("零售单") || documentType == QStringLiteral("批发单");
}

void RecountCustomerFigures(db::Connection& c, qint64 customerId) {
  const auto opening = c.queryOne("SELECT qcjf, qcxfmoney FROM customer WHERE id = ?", {customerId});
  if (!opening) return;
  double jf = opening->real("qcjf"), xfmoney = opening->real("qcxfmoney"), gmcs = 0;
  // A reversed original and its red copy (both marked reversed) moved nothing in the end.
  for (const db::Row& r : c.query("SELECT djtype, customerid, jsrid, sfmoney, jfchange, jsrjfchange FROM maincheck "
                                  "WHERE (customerid = ? OR jsrid = ?) AND ifcheck = 'true' AND COALESCE(ifrollback, 'false') <> 'true'",
                                  {customerId, customerId})) {
    const QString type = r.text("djtype");
    const bool buyer = r.integer("customerid") == customerId;
    if (CountsPurchases(type)) {
      if (r.integer("jsrid") == customerId) jf += r.real("jsrjfchange");
      if (!buyer) continue;
      jf += r.real("jfchange");
      xfmoney += r.real("sfmoney");
      if (CountsPurchase(r.real("sfmoney"), r.real("jfchange") + r.real("jsrjfchange"))) gmcs += 1;
    } else if (buyer && type == QStringLiteral("销售退货单")) {
      jf += r.real("jfchange");
      xfmoney -= r.real("sfmoney");
    } else if (buyer && type == QStringLiteral("赠送单")) {
      jf += r.real("jfchange");
    }
  }
  c.exec("UPDATE customer SET jf = ?, xfmoney = ?, gmcs = ? WHERE id = ?", {jf, xfmoney, gmcs, customerId});
}

}  // namespace common
