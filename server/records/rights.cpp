/*
 * Decides which rights a write needs and whether a given document is out of the user's reach.
 * MasterDataRights, OpeningRights and DocumentRights work from the kind and operation alone and
 * answer right names. DocumentScopeRefusal and DocumentDeleteRefusal read the stored document and
 * the user's row, and answer a message to show or nullopt when they have no objection.
 * AllWriterRights gathers the names into one list without repeats.
 */
#include "rights.h"

#include "kinds.h"

#include "common/replies.h"
#include "common/rights.h"
#include "common/textformats.h"
#include "platform/db/numbers.h"

#include <QHash>
#include <QSet>

namespace records {

namespace {

// Kept as a table because the right cannot be derived from the kind: 期初应收应付款录入 loses its 款, and
// 现金银行期初录入 changes its word order. The keys must match the kinds that writebegininfo compares
// with.
const QHash<QString, QString>& openingRights() {
  static const QHash<QString, QString> m{
      {"期初库存商品录入", "期初库存商品录入权限"},   {"期初应收应付款录入", "期初应收应付录入权限"},
      {"现金银行期初录入", "期初现金银行录入权限"},   {"固定资产期初录入", "期初固定资产录入权限"},
      {"待摊费用期初录入", "期初待摊费用录入权限"},   {"期初借进商品录入", "期初借进商品录入权限"},
      {"期初借出商品录入", "期初借出商品录入权限"},   {"期初客户消费金额录入", "期初客户消费金额录入权限"},
  };
  return m;
}

const QString kEntry = QStringLiteral("录入");

}  // namespace

QStringList MasterDataRights(const QString& wname, const QString& dotype) {
  const common::MasterDataWriteRow* row = common::MasterDataWriteRowOf(wname);
  if (!row) return {};  // refused by the method before any right is asked
  if (dotype == QStringLiteral("添加")) return row->add;
  if (dotype == QStringLiteral("修改")) return row->modify;
  if (dotype == QStringLiteral("删除")) return row->remove;
  return {};  // the writer writes nothing for another operation
}

// Uses the same lookup as MasterDataRights, so a kind accepted here is one whose rights can be
// named there.
bool MasterDataWriterAccepts(const QString& wname) { return common::MasterDataWriteRowOf(wname) != nullptr; }

// An unknown kind gives an empty list; writebegininfo writes nothing for such a kind.
QStringList OpeningRights(const QString& wname) {
  const QString right = openingRights().value(wname);
  return right.isEmpty() ? QStringList() : QStringList{right};
}

// Removes the ending 录入 to get the document type, so 进货订单录入 becomes 进货订单 and asks for 进货订货权限. An
// empty list means that no right is named here, as for deletions and for kinds without that
// ending.
QStringList DocumentRights(const QString& wname, const QString& dotype) {
  if (dotype == QStringLiteral("删除") || !wname.endsWith(kEntry)) return {};
  const QString type = wname.chopped(kEntry.size());
  if (type.endsWith(QStringLiteral("模板"))) return {QStringLiteral("业务模板管理权限")};
  if (type == QStringLiteral("进货订单")) return {QStringLiteral("进货订货权限")};
  if (type == QStringLiteral("销售订单") || type == QStringLiteral("零售订单")) return {QStringLiteral("销售订货权限")};
  // Tested before the posting types, because these two share the right 销售单录入权限 where the general
  // rule would build one from the type's own name.
  if (type == QStringLiteral("零售单") || type == QStringLiteral("批发单")) return {QStringLiteral("销售单录入权限")};
  if (IsPostingType(type)) return {type + QStringLiteral("录入权限")};
  return {};
}

// Makes two checks for users other than the superuser: whether the document is their own, for
// changes and deletions, and whether its stores are theirs, for additions and changes.
std::optional<QString> DocumentScopeRefusal(db::Connection& c, const QString& user, const QString& wname,
                                            const QString& dotype, const QString& key, const QString& data1) {
  if (user == common::kSuperUser) return std::nullopt;
  if (dotype == QStringLiteral("修改") || dotype == QStringLiteral("删除")) {
    const std::optional<qint64> id = db::parseInteger(key);
    const std::optional<db::Row> head =
        id ? c.queryOne("SELECT runner FROM maincheck WHERE id = ?", {*id}) : std::optional<db::Row>();
    // This right restricts its holder: having it limits the user to documents whose runner is that
    // user. A key that is no number or finds no document raises no objection at this point.
    if (head && head->text("runner") != user && common::HasRight(c, user, QStringLiteral("只能修改和删除自己录入的单据")))
      return dotype == QStringLiteral("删除") ? QStringLiteral("对不起，您只能删除自己录入的单据。")
                                              : QStringLiteral("对不起，您只能修改自己录入的单据。");
  }
  // Deletions end here, since they bring no new store choice to test.
  if (dotype != QStringLiteral("添加") && dotype != QStringLiteral("修改")) return std::nullopt;

  QStringList names;
  if (const std::optional<db::Row> u = c.queryOne("SELECT store FROM userinfo WHERE name = ?", {user}))
    for (const QString& n : u->text("store").split(QLatin1Char('|')))
      if (!n.isEmpty()) names << n;
  // A user without store names is not limited to stores. Names that match no store row are
  // different: allowed then stays empty and a chosen store is refused.
  if (names.isEmpty()) return std::nullopt;
  QSet<qint64> allowed;
  for (const QString& n : names)
    for (const db::Row& r : c.query("SELECT id FROM store WHERE name = ?", {n})) allowed.insert(r.integer("id"));
  qint64 in = 0, out = 0, lens = 0;
  for (const common::TextItem& item : common::ReadRecordText(data1)) {
    const QString name = item.name.toLower();
    // A missing or unreadable id becomes 0, which the tests below take as "no store chosen".
    const qint64 v = db::parseInteger(item.value.trimmed()).value_or(0);
    if (name == QLatin1String("jhstoreid")) in = v;
    if (name == QLatin1String("chstoreid")) out = v;
    if (name == QLatin1String("jpstoreid")) lens = v;
  }
  const QString storeRefusal = QStringLiteral("对不起，您的分店权限范围不允许您保存此单据，请重新选择分店仓库。");
  const bool transfer = wname == QStringLiteral("同价调拨单录入") || wname == QStringLiteral("变价调拨单录入");
  if (transfer) {
    // A transfer needs just one side within the user's stores. With store 2 allowed, a transfer
    // from 5 to 2 passes and one from 5 to 4 is refused; outside transfers, each chosen store must
    // be allowed.
    if ((in != 0 || out != 0) && !allowed.contains(in) && !allowed.contains(out)) return storeRefusal;
    return std::nullopt;
  }
  if ((in != 0 && !allowed.contains(in)) || (out != 0 && !allowed.contains(out))) return storeRefusal;
  if (wname == kRetailSaleKind && lens != 0 && !allowed.contains(lens))
    return QStringLiteral("对不起，您的分店权限范围不允许您保存此单据，请重新选择镜片仓库。");
  return std::nullopt;
}

// Takes the type from the stored document and not from the request, since the right to delete
// depends on it. A document that is not found gives nullopt, leaving the answer to the caller.
std::optional<QString> DocumentDeleteRefusal(db::Connection& c, const QString& user, const QString& key) {
  if (user == common::kSuperUser) return std::nullopt;
  const std::optional<qint64> id = db::parseInteger(key);
  const std::optional<db::Row> head = id ? c.queryOne("SELECT djtype FROM maincheck WHERE id = ?", {*id}) : std::nullopt;
  if (!head) return std::nullopt;
  const QString type = head->text("djtype");
  QString right;
  QString refusedScope;  // the sales scope that may not delete this type
  if (type.endsWith(QStringLiteral("模板"))) {
    right = QStringLiteral("业务模板管理权限");
  } else if (type == QStringLiteral("进货订单")) {
    // Deleting an order asks for the receiving or dispatching right, not the ordering right that
    // DocumentRights names for entering it.
    right = QStringLiteral("进货订货收货权限");
  } else if (type == QStringLiteral("销售订单") || type == QStringLiteral("零售订单")) {
    right = QStringLiteral("销售订货发货权限");
    // A user whose sell field is 零售 may not delete a 销售订单, and one with 批发 may not delete a 零售订单.
    // The message then names the scope the user lacks.
    refusedScope = type == QStringLiteral("销售订单") ? QStringLiteral("零售") : QStringLiteral("批发");
  } else if (type == QStringLiteral("零售单") || type == QStringLiteral("批发单")) {
    right = QStringLiteral("销售单录入权限");
  } else {
    right = type + QStringLiteral("录入权限");
  }
  if (!common::HasRight(c, user, right)) return common::reply::kNoRight;
  if (!refusedScope.isEmpty()) {
    const std::optional<db::Row> u = c.queryOne("SELECT sell FROM userinfo WHERE name = ?", {user});
    if (u && u->text("sell") == refusedScope)
      return refusedScope == QStringLiteral("零售") ? QStringLiteral("对不起，您没有批发的权限。")
                                                   : QStringLiteral("对不起，您没有零售的权限。");
  }
  return std::nullopt;
}

// The literals repeat names used by the functions above, so a right added there has to be added
// here too.
QStringList AllWriterRights() {
  QStringList out;
  for (const QString& r : common::MasterDataEntryRights()) out << r;
  for (const common::MasterDataWriteRow& row : common::MasterDataWriteRows()) out << row.add << row.modify << row.remove;
  for (const QString& r : openingRights()) out << r;
  out << QStringLiteral("零售客户修改权限") << QStringLiteral("零售客户删除权限") << QStringLiteral("客户备注删除权限")
      << QStringLiteral("业务模板管理权限") << QStringLiteral("进货订货权限") << QStringLiteral("销售订货权限")
      << QStringLiteral("销售单录入权限") << QStringLiteral("进货订货收货权限") << QStringLiteral("销售订货发货权限");
  // The two sales types are left out because they have no right of their own; 销售单录入权限 is already
  // in the list.
  for (const QString& t : PostingTypes())
    if (t != QStringLiteral("零售单") && t != QStringLiteral("批发单")) out << t + QStringLiteral("录入权限");
  out.removeDuplicates();
  return out;
}

}  // namespace records
