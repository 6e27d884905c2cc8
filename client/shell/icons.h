// The pictures of the main window's buttons, drawn here with plain shapes so that the program ships
// no image files.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace client {

// A picture by name: entry, draft, history, lens, money, ledger, exit, price, template, glasses,
// search, card, info, person, people, truck, staff, document, store, calendar, disk, gear, query,
// start.
// An unknown name draws an empty frame.
QIcon drawnIcon(const QString& name, int size = 32);

// The arrows of the navigator's flow pictures: "right", "upright", "downright".
QPixmap drawnArrow(const QString& direction, int width, int height);

}  // namespace client
