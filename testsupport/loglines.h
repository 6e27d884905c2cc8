// The program's log while a LogLines lives ("category: message", every category), for tests that look
// for the reason of a refusal or failure. Lines logged from any thread are kept.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace testsupport {

class LogLines {
 public:
  LogLines() {
    clear();
    previous() = qInstallMessageHandler(&LogLines::capture);
  }
  ~LogLines() { qInstallMessageHandler(previous()); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // The lines holding every one of the texts.
  static QStringList lines(const QStringList& texts = {}) {
    std::lock_guard lock(mutex());
    QStringList out;
    for (const QString& line : store())
      if (std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return line.contains(t); })) out << line;
    return out;
  }
  static void clear() {
    std::lock_guard lock(mutex());
    store().clear();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static QStringList& store() {
    static QStringList s;
    return s;
  }
  static QtMessageHandler& previous() {
    static QtMessageHandler p = nullptr;
    return p;
  }
  static void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    std::lock_guard lock(mutex());
    store() << QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ") + message;
  }
};

}  // namespace testsupport
