// The ppp backend against a temporary peers folder with stub pon/poff programs, a process table and
// interfaces of its own; the backend without a service; the fake's script.
#include "platform/dialup/dialup.h"

#include "testsupport/qtprint.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QString readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class PppTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  QString peers = QDir(dir.path()).filePath("peers");
  QString proc = QDir(dir.path()).filePath("proc");
  QString net = QDir(dir.path()).filePath("net");
  QString log = QDir(dir.path()).filePath("calls.log");
  dialup::PppSettings settings;
  QStringList errors;
  QStringList events;

  void SetUp() override {
    for (const QString& f : {peers, proc, net}) QDir().mkpath(f);
    for (const char* peer : {"provider", "总部", "slow", ".hidden", "provider~", "-x"}) writeFile(QDir(peers).filePath(peer), "noauth\n");
    // pon starts pppd (a process entry) and, but for "slow", brings ppp0 up; poff ends it.
    const QByteArray pon = QString("#!/bin/sh\necho \"pon $1\" >> '%1'\n"
                                   "[ \"$1\" = broken ] && { echo 'no such peer' >&2; exit 2; }\n"
                                   "mkdir -p '%2/4242' && printf 'pppd\\0call\\0%s\\0' \"$1\" > '%2/4242/cmdline'\n"
                                   "[ \"$1\" = slow ] || { mkdir -p '%3/ppp0' && echo 0x1091 > '%3/ppp0/flags'; }\n")
                               .arg(log, proc, net)
                               .toUtf8();
    const QByteArray poff = QString("#!/bin/sh\necho \"poff $1\" >> '%1'\nrm -rf '%2/4242' '%3/ppp0'\n").arg(log, proc, net).toUtf8();
    writeFile(QDir(dir.path()).filePath("pon"), pon);
    writeFile(QDir(dir.path()).filePath("poff"), poff);
    for (const char* p : {"pon", "poff"})
      QFile::setPermissions(QDir(dir.path()).filePath(p), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings.peersFolder = peers;
    settings.pon = QDir(dir.path()).filePath("pon");
    settings.poff = QDir(dir.path()).filePath("poff");
    settings.procFolder = proc;
    settings.netFolder = net;
    settings.dialLimitMs = 600;
    settings.pollMs = 20;
  }
  std::unique_ptr<dialup::PppDialUp> backend() {
    auto d = std::make_unique<dialup::PppDialUp>(settings);
    d->events.error = [this](int, const QString& text) { errors << text; };
    d->events.notConnected = [this](int, const QString& text) { events << "not connected: " + text; };
    d->events.connect = [this] { events << "connect"; };
    d->events.dialing = [this] { events << "dialing"; };
    d->events.activeConnection = [this, raw = d.get()](const dialup::ActiveConnection& c) {
      events << "active " + c.entry;
      raw->hangUp(c.handle);
    };
    return d;
  }
  QStringList calls() const { return readText(log).split('\n', Qt::SkipEmptyParts); }
};

// The peer files are the entries; a dial runs pon and waits for the interface; the active links
// are hung up with poff, and nothing else is.
TEST_F(PppTest, EntriesDialAndHangUpRunTheRightCommands) {
  auto d = backend();
  d->reloadEntries();
  EXPECT_EQ(d->entries, (QStringList{"provider", "slow", "总部"}));

  d->entry = "总部";
  d->setUserName("");
  d->setPassword("");
  EXPECT_TRUE(errors.isEmpty());
  d->dial();
  EXPECT_EQ(events, (QStringList{"dialing", "connect"}));
  EXPECT_EQ(d->runningLinks(), QStringList{"总部"});

  events.clear();
  d->getActiveConnections();
  EXPECT_EQ(events, QStringList{"active 总部"});
  EXPECT_EQ(calls(), (QStringList{"pon 总部", "poff 总部"}));
  EXPECT_TRUE(d->runningLinks().isEmpty());
  // A handle that is not a running link is never handed to poff.
  d->hangUp("provider");
  EXPECT_EQ(calls().size(), 2);
}

// A failing pon and a link that never comes up both end in not connected; the second after the
// time limit, with the half-open link dropped.
TEST_F(PppTest, FailedDialsReportNotConnected) {
  writeFile(QDir(peers).filePath("broken"), "noauth\n");
  auto d = backend();
  d->entry = "broken";
  d->dial();
  EXPECT_EQ(events, (QStringList{"dialing", "not connected: no such peer"}));

  events.clear();
  d->entry = "slow";
  d->dial();
  EXPECT_EQ(events, (QStringList{"dialing", "not connected: 线路在 1 秒内没有接通。"}));
  EXPECT_EQ(calls(), (QStringList{"pon broken", "pon slow", "poff slow"}));
  EXPECT_TRUE(d->runningLinks().isEmpty());
}

// The administrator's peers and secrets are never changed: each such request is an error event.
TEST_F(PppTest, PeersAndSecretsStayTheAdministrators) {
  const QByteArray before = readText(QDir(peers).filePath("provider")).toUtf8();
  auto d = backend();
  d->entry = "provider";
  d->createEntry();
  d->editEntry();
  d->deleteEntry();
  d->setUserName("张三");
  d->setPassword("secret");
  EXPECT_EQ(errors, QStringList(5, dialup::kAdministratorsPeers));
  EXPECT_TRUE(QFileInfo::exists(QDir(peers).filePath("provider")));
  EXPECT_EQ(readText(QDir(peers).filePath("provider")).toUtf8(), before);
  EXPECT_TRUE(calls().isEmpty());
}

// Without pon the ppp backend is not available; without a service nothing is listed and changes
// report our text.
TEST(DialUpTest, NoServiceListsNothingAndReportsItsText) {
  dialup::PppSettings missing;
  missing.pon = "/nonexistent/pon";
  EXPECT_FALSE(dialup::PppDialUp::available(missing));

  dialup::NoDialUp d;
  QStringList seen;
  d.events.error = [&](int, const QString& t) { seen << "error " + t; };
  d.events.notConnected = [&](int, const QString& t) { seen << "not connected " + t; };
  d.events.activeConnection = [&](const dialup::ActiveConnection&) { seen << "active"; };
  d.reloadEntries();
  d.getActiveConnections();
  EXPECT_TRUE(d.entries.isEmpty());
  d.createEntry();
  d.editEntry();
  d.entry = "x";
  d.dial();
  EXPECT_EQ(seen, (QStringList{"error 本机没有可用的拨号连接。", "error 本机没有可用的拨号连接。",
                               "not connected 本机没有可用的拨号连接。"}));
}

// A factory put in is what windows get; taking it out gives the program's choice back.
TEST(DialUpTest, FactoryOverridesTheProgramsChoice) {
  dialup::setFactory([] {
    auto f = std::make_unique<dialup::FakeDialUp>();
    f->phonebook = {"甲"};
    return f;
  });
  auto d = dialup::makeDialUp();
  d->reloadEntries();
  EXPECT_EQ(d->entries, QStringList{"甲"});
  dialup::setFactory(nullptr);
  EXPECT_EQ(dynamic_cast<dialup::FakeDialUp*>(dialup::makeDialUp().get()), nullptr);
}

}  // namespace
