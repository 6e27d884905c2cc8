// A small account-set database for the transport tests.
#pragma once

#include "platform/db/database.h"

#include <QString>

namespace transport::fixture {

// Creates two small tables at the given path, with rows that cover Chinese text, a NULL price, a
// zero quantity and an empty password.
inline void makeShopDatabase(const QString& path) {
  db::Connection c(path, db::OpenMode::Create);
  // The inserts name no columns, so their values must follow the order of each CREATE TABLE.
  c.execScript(
      "CREATE TABLE goods (id INTEGER PRIMARY KEY, name VARCHAR(40), price DOUBLE PRECISION, qty INTEGER);"
      "CREATE TABLE userinfo (id INTEGER PRIMARY KEY, name VARCHAR(20), f_password VARCHAR(200), newsid INTEGER);"
      "INSERT INTO goods VALUES (1, '钛架', 12.5, 3), (2, '镜片', 30, 10), (3, '镜盒', NULL, 0);"
      "INSERT INTO userinfo VALUES (1, '超级用户', 'salt$hash', 0), (2, '张三', '', 0);");
}

}  // namespace transport::testing
