// The rows of one print layout in the local printset table, looked up and changed in place.
#pragma once

#include "client/printing/layout.h"
#include "platform/db/database.h"
#include "platform/transport/dataset.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace printing {

// The rows of one print layout, edited in place. Lookups compare without regard to case and take
// the first row in table order.
class LayoutRows {
 public:
  LayoutRows(db::Connection& c, QString name) : c_(c), name_(std::move(name)) {}

  // Column names come from the callers' code, never from input; values are bound.
  std::optional<qint64> find(const QString& column, const QString& value, const QString& part = {},
                             bool notTable = false, const QString& ptype = {}) {
    QString sql = QStringLiteral("SELECT rowid FROM printset WHERE pname = ? COLLATE NOCASE AND %1 = ? COLLATE NOCASE").arg(column);
    QVariantList args{name_, value};
    if (!part.isEmpty()) {
      sql += QStringLiteral(" AND setname = ? COLLATE NOCASE");
      args << part;
    }
    // Head items and totals never take a column of the table that happens to share a caption.
    if (notTable) {
      sql += QStringLiteral(" AND coalesce(setname, '') <> ?");
      args << printing::kTable;
    }
    if (!ptype.isEmpty()) {
      sql += QStringLiteral(" AND ptype = ? COLLATE NOCASE");
      args << ptype;
    }
    const QVariant id = c_.scalar(sql + QStringLiteral(" ORDER BY rowid LIMIT 1"), args);
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
  }
  void update(qint64 rowid, const QList<std::pair<QString, QVariant>>& values) {
    for (const auto& [column, value] : values)
      c_.exec(QStringLiteral("UPDATE printset SET %1 = ? WHERE rowid = ?").arg(column), {value, rowid});
  }
  void create(const QList<std::pair<QString, QVariant>>& values) {
    QStringList columns{QStringLiteral("pname")}, marks{QStringLiteral("?")};
    QVariantList args{name_};
    for (const auto& [column, value] : values) {
      columns << column;
      marks << QStringLiteral("?");
      args << value;
    }
    c_.exec(QStringLiteral("INSERT INTO printset (%1) VALUES (%2)").arg(columns.join(','), marks.join(',')), args);
  }
  std::vector<db::Row> all() {
    return c_.query(QStringLiteral("SELECT rowid AS rid, * FROM printset WHERE pname = ? COLLATE NOCASE ORDER BY rowid"), {name_});
  }
  void remove(qint64 rowid) { c_.exec(QStringLiteral("DELETE FROM printset WHERE rowid = ?"), {rowid}); }

 private:
  db::Connection& c_;
  QString name_;
};

// The shop's own items of a print footer from the account set's "本单位信息" rows (name, f_value):
// an existing item (in part, or in any part when part is empty) gets the value; a missing one is
// added to 表尾. Settings that are not there leave their item alone.
inline void provideShopItems(LayoutRows& L, const transport::ClientDataset& shop, const QString& part = {}) {
  struct ShopItem {
    const char* item;
    const char* setting;
    int ord;
    bool printed;
  };
  static const ShopItem shopItems[] = {{"公司全称", "单位全名", 2, true},  {"公司地址", "单位地址", 2, true},
                                       {"公司电话", "单位电话", 3, true},  {"税务登记号", "税号", 3, false},
                                       {"开户银行", "开户银行", 3, false}, {"帐号", "帐号", 3, false},
                                       {"网址", "网址", 3, false},         {"电子邮件", "电子邮件", 3, false}};
  for (const ShopItem& s : shopItems) {
    std::optional<QString> value;
    for (int r = 0; r < shop.rowCount() && !value; ++r)
      if (shop.text(r, QStringLiteral("name")).compare(QString::fromUtf8(s.setting), Qt::CaseInsensitive) == 0)
        value = shop.text(r, QStringLiteral("f_value"));
    if (!value) continue;
    const QString item = QString::fromUtf8(s.item);
    if (const auto id = L.find(QStringLiteral("cfname"), item, part))
      L.update(*id, {{QStringLiteral("content"), *value}, {QStringLiteral("ptype"), printing::kind::NameValue}});
    else
      L.create({{QStringLiteral("setname"), printing::kTail}, {QStringLiteral("ord"), s.ord}, {QStringLiteral("cfname"), item},
                {QStringLiteral("idstring"), item}, {QStringLiteral("content"), *value},
                {QStringLiteral("ptype"), printing::kind::NameValue},
                {QStringLiteral("ifp"), s.printed ? printing::kTrue : printing::kFalse}});
  }
}

}  // namespace printing

