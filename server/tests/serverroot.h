// A started server on a temporary root: local settings table, template, default account set.
#pragma once

#include "platform/db/database.h"
#include "server/host/startup.h"
#include "testsupport/qtprint.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <ostream>

// Lays out a temporary root and runs the real start-up code on it. SetUp only writes the files;
// nothing starts until a test calls start(), which may first add settings rows. The result stays
// in started and state, and the helpers below read from these, so they belong after start().
class ServerRoot : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString data = QDir(root.path()).filePath("data");
  host::ServerState state;
  host::StartupResult started;

  void SetUp() override {
    const char* schema = "CREATE TABLE systemset (id INTEGER, mkey TEXT, name TEXT, f_value TEXT, f_param TEXT)";
    QDir().mkpath(data);
    // The temporary connection closes at the end of this statement, before start() opens the file
    // again.
    db::Connection(file("systemset.db"), db::OpenMode::Create).execScript(schema);
    db::Connection tpl(file("darevar_backup.gdb"), db::OpenMode::Create);
    tpl.execScript(schema);
    tpl.exec("INSERT INTO systemset VALUES (1, '标识', 'systemset', '2', ''), (2, '标识', 'news', '7', '')");
  }
  // Starts the server; rows are added to the settings table first.
  void start(const char* rows = nullptr) {
    if (rows) db::Connection(file("systemset.db")).execScript(rows);
    started = host::startServer(root.path(), state, {"127.0.0.1", "SYSDBA", "default-pw"});
    // ASSERT_NE leaves only start(), not the calling test, which carries on after a failure here.
    ASSERT_NE(started.outcome, host::StartupResult::Outcome::SettingsFailed) << started.message.toStdString();
  }
  // Dereferences the start-up result, so it needs a start() that produced the local tables.
  host::LocalTables& local() { return *started.localTables; }
  QString file(const QString& name) const { return QDir(data).filePath(name); }
  // Rows of the local settings table for one group, as "name=f_value=f_param".
  QStringList group(const QString& mkey) {
    return local().with([&](db::Connection& c) {
      QStringList out;
      for (const auto& r : c.query("SELECT name, f_value, f_param FROM systemset WHERE mkey = ? ORDER BY id", {mkey}))
        out << r.text("name") + "=" + r.text("f_value") + "=" + r.text("f_param");
      return out;
    });
  }
  QStringList stateSets() const {
    QStringList out;
    for (const auto& s : state.accountSets()) out << s.name + "=" + s.file;
    return out;
  }
};
