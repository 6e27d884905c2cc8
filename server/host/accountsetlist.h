// The group 帐套设置 of the server window: the account sets shown in its grid and what its three
// buttons do to them. The grid is the window's; this object fills it and reads the chosen row.
#pragma once

#include "localtables.h"
#include "serverstate.h"

#include <QStringList>

#include <functional>

class QTableWidget;
class QWidget;

namespace host {

class AccountSetList {
 public:
  // window: the parent of the questions and of the dialog that asks for a new set.
  AccountSetList(ServerState& state, LocalTables& local, QTableWidget* grid, QWidget* window);

  // Asks for a new set's name and database name; tests replace the modal dialog.
  void setNewAccountSetDialog(std::function<QStringList()> ask) { askNewAccountSet_ = std::move(ask); }

  // The group's rows into the grid, with an empty row below the last set.
  void fill();
  void create();    // 创建帐套
  void remove();    // 删除帐套, after two questions; never the active set
  // 启用帐套: true when the chosen set will open at the next start, so the program ends.
  bool activate();

 private:
  QString cell(int row, int column) const;

  ServerState& state_;
  LocalTables& local_;
  QTableWidget* grid_;
  QWidget* window_;
  std::function<QStringList()> askNewAccountSet_;
};

}  // namespace host
