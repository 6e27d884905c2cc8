// What the main window's steps ask: the input dialog of a kind, and a setting of the account set.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace shell {

// Shows the input dialog of a kind; its results, empty when cancelled.
QStringList askDialog(QWidget* parent, const QString& kind, const QStringList& inputs = {});
// The first result of a dialog the program cannot go on without; cancelled, the program ends.
std::optional<QString> askOrEnd(QWidget* parent, const QString& kind);
// A row of the account set's settings table (systemset), none when missing.
std::optional<QString> serverSetting(const QString& group, const QString& key);

}  // namespace shell
