// The customer pole display: a serial device written through termios. One display per process,
// opened by the shell at start and closed at its end. Callers send byte strings and ignore failures;
// with no device configured nothing is sent.
#pragma once

#include <QByteArray>
#include <QString>

namespace poledisplay {

// Opens the serial device at the given speed (raw 8N1), closing one opened before. An empty path
// leaves the display closed. Answers whether the display is open.
bool init(const QString& device, int baud = 2400);

// Reads the device from the workstation's settings file (group "poledisplay", keys "device" and
// "baud", 2400 when absent) and opens it as init does.
bool initFromIni(const QString& iniPath);

// The bytes as given, all of them; false when the display is closed or the write fails.
bool send(const QByteArray& bytes);

// Closes the display; sends go nowhere afterwards.
void reset();

bool isOpen();

}  // namespace poledisplay
