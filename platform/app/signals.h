// Ends a program's event loop cleanly on SIGINT and SIGTERM (the operator's Ctrl+C, a service stop).
#pragma once

class QCoreApplication;

namespace platform {
void quitOnTerminationSignals(QCoreApplication& app);
}
