/*
 * Runs the host start-up and then a loopback transport, whose factory builds sessions on the
 * shared state and start-up tables. Clients from connect() reach it through the port it took.
 */
#include "inprocessserver.h"

#include <latch>
#include <thread>

namespace servertest {

InProcessServer::InProcessServer(const QString& root, SessionSetup setup, int idleMs) {
  state.passwordIterations = kTestPasswordIterations;
  started = host::startServer(root, state, {"127.0.0.1", "SYSDBA", ""});
  // server_ stays null here, so check ready() first: port(), sessionCount() and connect()
  // dereference it, while stop() tests it.
  if (started.outcome != host::StartupResult::Outcome::Ready) return;
  transport::ServerOptions options;
  options.listen = QStringLiteral("127.0.0.1");
  // Port 0 makes the system pick a free one, so servers running side by side don't collide.
  options.port = 0;
  options.idleMs = idleMs;
  options.logins = state.logins;
  server_ = std::make_unique<transport::Server>(options, [this, setup](const transport::SessionInfo& info) {
    auto s = std::make_unique<host::Tglasses>(state, *started.localTables, info);
    if (setup) setup(*s);
    return s;
  });
  server_->start();
}

InProcessServer::~InProcessServer() { stop(); }

void InProcessServer::stop() {
  if (server_) server_->stop();
}

quint16 InProcessServer::port() const { return server_->port(); }
int InProcessServer::sessionCount() const { return server_->sessionCount(); }

std::unique_ptr<transport::ClientConnection> InProcessServer::connect() const {
  auto c = std::make_unique<transport::ClientConnection>();
  c->connectTo(QStringLiteral("127.0.0.1"), port());
  return c;
}

InProcessServer::SessionSetup superUserOn(const QString& workDate) {
  // Copies the date, because the setup runs later, when the caller's string may be gone.
  return [workDate](host::Tglasses& s) {
    s.bindUser(common::kSuperUser);
    s.WorkDate = workDate;
  };
}

void atOnce(transport::ClientConnection& first, transport::ClientConnection& second,
            const std::function<void(transport::ClientConnection&, int)>& work) {
  // The second arrival brings the count from 2 to 0 and frees both threads.
  std::latch start(2);
  auto run = [&](transport::ClientConnection& c, int who) {
    start.arrive_and_wait();
    work(c, who);
  };
  std::thread a(run, std::ref(first), 0), b(run, std::ref(second), 1);
  a.join();
  b.join();
}

}  // namespace servertest
