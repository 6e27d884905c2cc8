// A fresh root with the server's start-up done and one logged-in session, on which the writers are
// called as the client calls them; the account set is read back through the session's connection.
#pragma once

#include "server/host/startup.h"
#include "server/host/tglasses.h"
#include "server/records/context.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <memory>

namespace recordstest {

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // A Zazireru call on the session, as the transport makes it.
  QString call(const QString& method, const QStringList& args);
  QString writeBaseinfo(const QString& wname, const QString& dotype, const QString& key, const QString& data1,
                        const QString& ifautonumber = "false") {
    return call("writeBaseinfo", {wname, dotype, key, data1, ifautonumber});
  }
  QString writebegininfo(const QString& wname, const QString& dotype, const QString& key, const QString& data1,
                         const QString& pstring) {
    return call("writebegininfo", {wname, dotype, key, data1, pstring});
  }
  QString writecheckinfo(const QString& wname, const QString& dotype, const QString& key, const QString& data1,
                         const QString& data2, const QString& ifautonumber = "false",
                         const QString& ifkhautonumber = "false") {
    return call("writecheckinfo", {wname, dotype, key, data1, data2, ifautonumber, ifkhautonumber});
  }

  // The writers' context for another operator, with the session's layouts.
  records::WriterContext contextFor(const QString& user);

  db::Connection& db() { return session->requireDatabase(); }
  QVariant value(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params); }
  double real(const QString& sql, const QVariantList& params = {}) { return value(sql, params).toDouble(); }
  QString text(const QString& sql, const QVariantList& params = {}) { return value(sql, params).toString(); }
  qint64 count(const QString& table) { return value("SELECT count(*) FROM " + table).toLongLong(); }
  // A statement of the test's own, in a transaction of its own.
  void exec(const QString& sql, const QVariantList& params = {});
  // A subject's opening amount and running balance.
  double qcmoney(const QString& subject) { return real("SELECT qcmoney FROM subject WHERE name = ?", {subject}); }
  double ljmoney(const QString& subject) { return real("SELECT ljmoney FROM subject WHERE name = ?", {subject}); }

  testsupport::TempDir root;
  host::ServerState state;
  host::StartupResult started;
  std::unique_ptr<host::Tglasses> session;
};

// The drafts' tests: the business date 2024-05-20 and the 单据 counter at 6 with the prefix JH.
class DraftsFixture : public RecordsTest {
 protected:
  void SetUp() override;
  QString numberCounter() {
    return text("SELECT f_value FROM systemset WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码'");
  }
};

// "name=^=value" items joined by "|^|".
QString Record(std::initializer_list<std::pair<QString, QString>> items);

}  // namespace recordstest
