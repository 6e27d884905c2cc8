/*
 * Holds one file descriptor for the process behind one mutex. Opening, sending, closing and asking
 * the state each keep the lock for their whole run, so the bytes of two sends never mix and a
 * close can't fall inside a write. Opening from settings only reads the values and leaves the
 * locking to init.
 */
#include "platform/poledisplay/poledisplay.h"

#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <termios.h>
#include <unistd.h>

namespace poledisplay {
namespace {

std::mutex mutex;
int fd = -1;

speed_t speedOf(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // A speed outside this list, such as 2401, runs at 2400.
    default: return B2400;
  }
}

// The caller must already hold the mutex, which is not recursive. Setting -1 makes a second close
// harmless.
void closeLocked() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool init(const QString& device, int baud) {
  std::lock_guard lock(mutex);
  closeLocked();
  if (device.isEmpty()) return false;
  const int f = ::open(device.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (f < 0) return false;
  termios tio{};
  if (::tcgetattr(f, &tio) == 0) {
    ::cfmakeraw(&tio);
    // Ignores the modem control lines, so a display that raises no carrier can still be written
    // to.
    tio.c_cflag |= CLOCAL;
    ::cfsetispeed(&tio, speedOf(baud));
    ::cfsetospeed(&tio, speedOf(baud));
    ::tcsetattr(f, TCSANOW, &tio);
  }
  fd = f;
  return true;
}

bool initFromIni(const QString& iniPath) {
  QSettings ini(iniPath, QSettings::IniFormat);
  const QString device = ini.value(QStringLiteral("poledisplay/device")).toString();
  bool ok = false;
  int baud = ini.value(QStringLiteral("poledisplay/baud")).toInt(&ok);
  if (!ok || baud <= 0) baud = 2400;
  return init(device, baud);
}

bool send(const QByteArray& bytes) {
  std::lock_guard lock(mutex);
  if (fd < 0) return false;
  qsizetype done = 0;
  // A write may take only part of the bytes; done marks where the next one starts.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

void reset() {
  std::lock_guard lock(mutex);
  closeLocked();
}

bool isOpen() {
  std::lock_guard lock(mutex);
  return fd >= 0;
}

}  // namespace poledisplay
