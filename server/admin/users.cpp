/*
 * Adds and deletes users, stores the ticks of a user's rights and copies one user's rights and
 * scopes to another. Three methods are registered under one required right; they take their
 * arguments as text and work on the session's database. A database error inside their try blocks
 * becomes a failure reply instead of reaching the caller. Adding, deleting and ticking commit once
 * at the end, while copying takes effect step by step.
 */
#include "users.h"

#include "common/replies.h"
#include "common/settings.h"
#include "common/strings.h"
#include "common/textformats.h"
#include "platform/db/numbers.h"
#include "server/registry/registry.h"

#include <QHash>

namespace admin {

namespace {

using registry::CallContext;

const QString kFailed = QStringLiteral("操作失败。");
const QString kUserExists = QStringLiteral("此用户已经存在。");
const QString kUserRight = QStringLiteral("用户管理权限");
const QString kDiscountRight = QStringLiteral("销售打折权限");
const QString kSmallChangeRight = QStringLiteral("收款去零头权限");
constexpr qint64 kSuperUserId = 1;

// pstring is "number|name": "007|Li" gives number 007 and name Li. Fewer than two parts are
// refused, further parts are ignored.
QString addUser(db::Connection& c, const QString& pstring) {
  const QStringList items = common::SplitString(pstring, QStringLiteral("|"));
  if (items.size() < 2) return kFailed;
  if (IsUserNameTooLong(items.at(1))) return UserNameTooLongMessage();
  try {
    db::Transaction t(c);
    // The check shares the transaction with the insert below; a taken name returns before anything
    // is written.
    if (c.queryOne("SELECT id FROM userinfo WHERE name = ?", {items.at(1)})) return kUserExists;
    const qint64 id = common::NextId(c, QStringLiteral("userinfo"));
    c.exec("INSERT INTO userinfo (id, number, name) VALUES (?, ?, ?)", {id, items.at(0), items.at(1)});
    t.commit();
    return common::reply::Status(true);
  } catch (const std::exception&) {
    return kFailed;
  }
}

QString deleteUser(db::Connection& c, const QString& pstring) {
  const std::optional<qint64> id = db::parseInteger(pstring);
  // The super user holds the set together: it is never deleted, whoever asks.
  if (!id || *id == kSuperUserId) return kFailed;
  try {
    db::Transaction t(c);
    // The rights go in the same transaction as the user, so no userright rows stay behind for a
    // deleted id. An id that matches no user deletes nothing and still answers success.
    c.exec("DELETE FROM userright WHERE userid = ?", {*id});
    c.exec("DELETE FROM userinfo WHERE id = ?", {*id});
    t.commit();
    return common::reply::Status(true);
  } catch (const std::exception&) {
    return kFailed;
  }
}

std::optional<QString> writeuserinfo(CallContext& g, const QStringList& args) {
  const QString& dotype = args.at(0);
  if (dotype == QStringLiteral("添加")) return addUser(g.requireDatabase(), args.at(1));
  if (dotype == QStringLiteral("删除")) return deleteUser(g.requireDatabase(), args.at(1));
  // Any other operation answers an empty text and does not touch the database.
  return QString();
}

// Stores the rights window's ticks: items "right=true|false" in the order sent.
std::optional<QString> userright(CallContext& g, const QStringList& args) {
  const std::optional<qint64> userId = db::parseInteger(args.at(0));
  if (!userId) return common::reply::Status(false);
  const common::NameValueText items(args.at(1));
  db::Connection& c = g.requireDatabase();
  try {
    db::Transaction t(c);
    struct Right {
      qint64 id;
      QString name;
    };
    // Item names are matched without regard to case; reading in id order lets the lowest id win
    // when two rights share a name.
    QHash<QString, Right> catalogue;  // lower-cased name -> first right of that name
    for (const db::Row& r : c.query("SELECT id, name FROM rightinfo ORDER BY id")) {
      const QString key = r.text("name").toLower();
      if (!catalogue.contains(key)) catalogue.insert(key, Right{r.integer("id"), r.text("name")});
    }
    // If a right has several rows for this user, the one with the lowest id is kept here and
    // updated below.
    QHash<qint64, qint64> held;  // rightid -> the user's userright row
    for (const db::Row& r : c.query("SELECT id, rightid FROM userright WHERE userid = ? ORDER BY id", {*userId}))
      if (!held.contains(r.integer("rightid"))) held.insert(r.integer("rightid"), r.integer("id"));

    for (const common::TextItem& item : items.items()) {
      const auto right = catalogue.constFind(item.name.toLower());
      if (item.name.isEmpty() || right == catalogue.constEnd()) continue;
      const QString value = items.value(item.name);  // a repeated name counts with its first value
      const auto row = held.constFind(right->id);
      // Unticking changes an existing row and leaves its f_param; a right the user has no row for
      // needs none.
      if (value == QLatin1String("false")) {
        if (row != held.constEnd()) c.exec("UPDATE userright SET ifhave = 'false' WHERE id = ?", {*row});
        continue;
      }
      // A value other than exactly "true" or "false" leaves the right as it is.
      if (value != QLatin1String("true")) continue;
      qint64 rowId = 0;
      if (row != held.constEnd()) {
        rowId = *row;
        c.exec("UPDATE userright SET ifhave = 'true' WHERE id = ?", {rowId});
      } else {
        rowId = common::NextId(c, QStringLiteral("userright"));
        c.exec("INSERT INTO userright (id, userid, rightid, ifhave, f_param) VALUES (?, ?, ?, 'true', '')",
               {rowId, *userId, right->id});
        // Remembered so that the same name later in the text updates this row instead of inserting
        // a second one.
        held.insert(right->id, rowId);
      }
      // These two rights carry a parameter, taken from the third and fourth arguments; it is
      // written only when the right is ticked.
      if (right->name == kDiscountRight)
        c.exec("UPDATE userright SET f_param = ? WHERE id = ?", {args.at(2), rowId});
      else if (right->name == kSmallChangeRight)
        c.exec("UPDATE userright SET f_param = ? WHERE id = ?", {args.at(3), rowId});
    }
    // One commit for the whole list: an exception at an earlier item skips it and answers false.
    t.commit();
    return common::reply::Status(true);
  } catch (const std::exception&) {
    return common::reply::Status(false);
  }
}

// Copies scopes and rights from sname to dname. Steps take effect as they run; each copied right
// is a transaction of its own, and one that fails is skipped.
std::optional<QString> copyqx(CallContext& g, const QStringList& args) {
  db::Connection& c = g.requireDatabase();
  std::vector<db::Row> sourceRights;
  try {
    const auto source =
        c.queryOne("SELECT id, store, sell, customer FROM userinfo WHERE name = ? ORDER BY id LIMIT 1", {args.at(0)});
    const auto target = c.queryOne("SELECT id FROM userinfo WHERE name = ? ORDER BY id LIMIT 1", {args.at(1)});
    // An unknown source or target name changes nothing and still answers success.
    if (!source || !target) return common::reply::Status(true);
    const qint64 targetId = target->integer("id");
    // Onto itself there is nothing to copy; deleting first would lose every right.
    if (source->integer("id") == targetId) return common::reply::Status(true);
    // Read into memory before the target's rows are deleted. ifhave is copied as stored, so a
    // right held as 'false' arrives as 'false'.
    sourceRights = c.query("SELECT rightid, ifhave, f_param FROM userright WHERE userid = ? ORDER BY id",
                           {source->integer("id")});
    c.exec("UPDATE userinfo SET store = ?, sell = ?, customer = ? WHERE id = ?",
           {source->value("store"), source->value("sell"), source->value("customer"), targetId});
    c.exec("DELETE FROM userright WHERE userid = ?", {targetId});
    for (const db::Row& r : sourceRights) {
      try {
        db::Transaction t(c);
        const qint64 id = common::NextId(c, QStringLiteral("userright"));
        c.exec("INSERT INTO userright (id, userid, rightid, ifhave, f_param) VALUES (?, ?, ?, ?, ?)",
               {id, targetId, r.value("rightid"), r.value("ifhave"), r.value("f_param")});
        t.commit();
      } catch (const std::exception&) {
        // This right stays uncopied; the others go on.
      }
    }
  } catch (const std::exception&) {
    // Reached when a lookup, the scope update or the delete fails; a failed insert of one right is
    // caught in the loop and the reply stays success.
    return common::reply::Status(false);
  }
  return common::reply::Status(true);
}

// The same right is required whatever the arguments are.
QStringList needsUserRight(const QStringList&) { return {kUserRight}; }

}  // namespace

// size() counts UTF-16 units: 64 pass, 65 are too long, and a character outside the basic plane
// counts as two.
bool IsUserNameTooLong(const QString& name) { return name.size() > kMaxUserNameLength; }

// The number comes from the constant the check uses, so text and limit stay in step.
QString UserNameTooLongMessage() { return QStringLiteral("用户名称太长，最多%1个字。").arg(kMaxUserNameLength); }

void registerUsers() {
  registry::registerMethod(QStringLiteral("writeuserinfo"), writeuserinfo, needsUserRight);
  registry::registerMethod(QStringLiteral("userright"), userright, needsUserRight);
  registry::registerMethod(QStringLiteral("copyqx"), copyqx, needsUserRight);
}

}  // namespace admin
