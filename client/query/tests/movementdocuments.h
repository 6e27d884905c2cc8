// The query demo set with one posted document of each goods movement type on top (postMovements):
// transfers, losses, gifts, a price change, an assembly and the six loan types.
#pragma once

#include "querysmoke.h"

namespace querysmoke {

class MovementDemoSet : public QueryDemoSet {
 protected:
  // One document of each movement type, by type. Goods 0 and 1 were bought into store 1.
  std::map<QString, QString> posted;
  QStringList postingOrder;
  void postMovements() {
    postingOrder.clear();
    const QString day = "2024-03-";
    auto stored = [&](const QString& type, const QString& rq, std::map<QString, QString> head, const QList<Line>& lines) {
      head.emplace("agentid", agent);
      posted[type] = post(type, rq, head, lines);
      postingOrder << type;
    };
    stored("同价调拨单", day + "01", {{"chstoreid", store1}, {"jhstoreid", store2}}, {{0, 5, 10}});
    stored("变价调拨单", day + "02", {{"chstoreid", store1}, {"jhstoreid", store2}}, {{1, 2, 25}});
    stored("报损单", day + "03", {{"chstoreid", store1}}, {{0, 1, 10}});
    stored("报溢单", day + "04", {{"jhstoreid", store1}}, {{1, 2, 20}});
    stored("赠送单", day + "05", {{"chstoreid", store1}, {"customerid", retail}}, {{0, 1, 10}});
    stored("获赠单", day + "06", {{"jhstoreid", store1}, {"customerid", supplier}}, {{1, 1, 20}});
    stored("商品调价单", day + "07", {{"jhstoreid", store1}}, {{1, 1, 26}});
    stored("拆装/生产单", day + "08", {{"chstoreid", store1}, {"jhstoreid", store2}},
           {{1, 1, 20, "原材料"}, {0, 2, 15, "成品"}});
    stored("借进单", day + "10", {{"jhstoreid", store1}, {"customerid", supplier}}, {{0, 4, 10}});
    stored("借进还出单", day + "11", {{"chstoreid", store1}, {"customerid", supplier}}, {{0, 1, 10}});
    stored("借进转进货单", day + "12", {{"customerid", supplier}}, {{0, 2, 12}});
    stored("借出单", day + "13", {{"chstoreid", store1}, {"customerid", wholesale}}, {{1, 3, 20}});
    stored("借出还回单", day + "14", {{"jhstoreid", store1}, {"customerid", wholesale}}, {{1, 1, 20}});
    stored("借转销售单", day + "15", {{"customerid", wholesale}}, {{1, 1, 40}});
  }
};

}  // namespace querysmoke
