// For tests: the server's start-up on a fresh root and its transport on a free loopback port, in the
// test's own process, with real sessions.
#pragma once

#include "platform/transport/client.h"
#include "platform/transport/server.h"
#include "server/host/startup.h"
#include "common/rights.h"
#include "server/host/tglasses.h"

#include <QString>

#include <functional>
#include <memory>

namespace servertest {

// PBKDF2 rounds of the passwords that test servers store (server.ini's password-iterations): a
// login at the shipped count costs a large part of a second.
inline constexpr int kTestPasswordIterations = 1000;

class InProcessServer {
 public:
  // Runs on each new session before its first request: tests use it to stand in for the login and
  // setparam where these are not what the test is about.
  using SessionSetup = std::function<void(host::Tglasses&)>;

  // The root must already exist (rootgen::ensureRoot plus whatever the test adds). idleMs shortened
  // lets a test see silent sessions reaped.
  explicit InProcessServer(const QString& root, SessionSetup setup = {}, int idleMs = transport::ServerOptions{}.idleMs);
  ~InProcessServer();

  bool ready() const { return started.outcome == host::StartupResult::Outcome::Ready && server_; }
  quint16 port() const;
  int sessionCount() const;
  std::unique_ptr<transport::ClientConnection> connect() const;
  void stop();

  host::ServerState state;
  host::StartupResult started;

 private:
  std::unique_ptr<transport::Server> server_;
};

// A session setup that logs the super user in and gives the business date.
InProcessServer::SessionSetup superUserOn(const QString& workDate = {});

// Two workstations at the same moment: work(first, 0) and work(second, 1) each in a thread of its own,
// released together; returns when both are done.
void atOnce(transport::ClientConnection& first, transport::ClientConnection& second,
            const std::function<void(transport::ClientConnection&, int)>& work);

}  // namespace servertest
