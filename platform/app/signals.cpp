#include "signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
int g_fds[2] = {-1, -1};

void onSignal(int) {
  char c = 1;
  // Only async-signal-safe work here: wake the event loop through the socket pair.
  [[maybe_unused]] auto n = ::write(g_fds[0], &c, 1);
}
}  // namespace

void quitOnTerminationSignals(QCoreApplication& app) {
  if (g_fds[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_fds) != 0) return;
  auto* notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
    notifier->setEnabled(false);
    char c;
    [[maybe_unused]] auto n = ::read(g_fds[1], &c, 1);
    // exit, not quit: quit asks every window to close, and a window that asks a question first (the
    // client's backup question) would hold the program open with nobody there to answer.
    QCoreApplication::exit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace platform
