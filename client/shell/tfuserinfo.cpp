/*
 * Shows the users of the account set in a grid and turns each button into a server request for the
 * selected one. FormShow builds the grid from the entry layout and a query, and puts each user's
 * id in column 0. The button handlers read that id through selectedId, do nothing on a row without
 * one, and run their server work inside client::guarded. After a successful change the grid is
 * loaded again, except that new scopes are written straight into the row. Closing stores the
 * column widths in the same layout that FormShow reads them from.
 */
#include "tfuserinfo.h"

#include "tfqxdefine.h"

#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/forms/entrylayout.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "client/commands/commandtable.h"
#include "client/widgets/gridtext.h"
#include "client/widgets/speedbutton.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/replies.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QCborMap>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// Compared as text with the id in grid column 0. This user can be neither deleted nor given rights
// or scopes here, but can still be renamed and given a password.
const QString kSuperUserId = QStringLiteral("1");
const QString kAllRights = QStringLiteral("超级用户具有所有的权限。");
const QString kCopyFailed = QStringLiteral("权限复制失败。");
const QString kStaffKind = QStringLiteral("员工选择");
constexpr int kRowNumberWidth = 37;
// Counts the heading row, so the grid has at least 16 rows below it even when there are fewer
// users.
constexpr int kFirstRows = 17;
// Grid columns the window writes itself: the name that 复制权限 sends, and the three scopes.
constexpr int kNameCol = 3, kStoreCol = 4, kCustomerCol = 5, kSellCol = 6;

QString writeset() { return forms::writesetPath(client::sessionRoot()); }

// A request of the users' ops; a refusal shows the server's reply and answers false.
bool userRequest(const QString& op, const QCborMap& fields, QWidget* parent) {
  // Only the two kinds tested below become a message and false. Every other error is rethrown and
  // leaves through the caller, whose client::guarded block encloses the request.
  try {
    client::connection().request(op, fields);
    return true;
  } catch (const transport::ServerError& e) {
    if (e.kind() != QLatin1String(transport::kind::Method) && e.kind() != QLatin1String(transport::kind::Refused)) throw;
    ui::information(e.message(), parent);
    return false;
  }
}

// A staff member chosen in the staff picker: number and name; empty when none was chosen.
QStringList chooseStaff(QWidget* parent) {
  // The picker lives on the stack, so its result set must be read before returning. Only the first
  // chosen record is taken, in the order number, name, which callers rely on by index and when
  // joining.
  TFchoose picker(parent);
  picker.ChooseKind = kStaffKind;
  picker.setWindowTitle(kStaffKind);
  picker.exec();
  if (!picker.Chosen) return {};
  return {picker.ResultSet.text(0, QStringLiteral("number")), picker.ResultSet.text(0, QStringLiteral("name"))};
}

}  // namespace

// Builds the controls only; no server call happens here. The grid's three columns are placeholders
// until FormShow sets the real ones.
TFuserinfo::TFuserinfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fuserinfo"));
  setWindowTitle(QStringLiteral("用户信息"));
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(760, 440);

  auto* bar = new QWidget(this);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(2, 2, 2, 2);
  barLayout->setSpacing(0);
  using widgets::speedButton;
  SpeedButton1 = speedButton(QStringLiteral("SpeedButton1"), QStringLiteral("添加(&I)"), QStyle::SP_FileDialogNewFolder, this);
  SpeedButton3 = speedButton(QStringLiteral("SpeedButton3"), QStringLiteral("删除(&D)"), QStyle::SP_TrashIcon, this);
  SpeedButton5 = speedButton(QStringLiteral("SpeedButton5"), QStringLiteral("密码(&M)"), QStyle::SP_DialogResetButton, this);
  SpeedButton7 = speedButton(QStringLiteral("SpeedButton7"), QStringLiteral("权限(&Q)"), QStyle::SP_FileDialogDetailedView, this);
  SpeedButton2 = speedButton(QStringLiteral("SpeedButton2"), QStringLiteral("权限范围(&F)"), QStyle::SP_FileDialogListView, this);
  SpeedButton4 = speedButton(QStringLiteral("SpeedButton4"), QStringLiteral("复制权限"), QStyle::SP_FileLinkIcon, this);
  SpeedButton6 = speedButton(QStringLiteral("SpeedButton6"), QStringLiteral("退出(&C)"), QStyle::SP_DialogCloseButton, this);
  for (QToolButton* b : {SpeedButton1, SpeedButton3, SpeedButton5, SpeedButton7, SpeedButton2, SpeedButton4}) barLayout->addWidget(b);
  barLayout->addStretch(1);
  barLayout->addWidget(SpeedButton6);
  connect(SpeedButton1, &QToolButton::clicked, this, &TFuserinfo::SpeedButton1Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TFuserinfo::SpeedButton3Click);
  connect(SpeedButton5, &QToolButton::clicked, this, &TFuserinfo::SpeedButton5Click);
  connect(SpeedButton7, &QToolButton::clicked, this, &TFuserinfo::SpeedButton7Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TFuserinfo::SpeedButton2Click);
  connect(SpeedButton4, &QToolButton::clicked, this, &TFuserinfo::SpeedButton4Click);
  // reject ends in the done override, so leaving by this button stores the column widths too.
  connect(SpeedButton6, &QToolButton::clicked, this, &QDialog::reject);

  StringGrid1 = new widgets::StringGrid(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setRowSelect(true);
  StringGrid1->setStyleSheet(QStringLiteral("QTableView { background: white; color: black; }"));
  StringGrid1->setColCount(3);
  StringGrid1->setRowCount(kFirstRows);
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Needed for eventFilter to see Return and Enter before the grid handles them.
  StringGrid1->installEventFilter(this);
  // A double click on a filler row does nothing, because selectedId is empty there.
  connect(StringGrid1, &QAbstractItemView::doubleClicked, this, &TFuserinfo::SpeedButton5Click);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(StringGrid1, 1);
}

void TFuserinfo::setVisible(bool visible) {
  if (visible && !shown_) {
    // Set before loading, so a load that fails is not repeated when the window is hidden and shown
    // again.
    shown_ = true;
    client::guarded([this] { FormShow(); });
  }
  QDialog::setVisible(visible);
}

void TFuserinfo::FormShow() {
  // A direct call before the window is visible counts as the first load, so setVisible does not
  // load a second time.
  shown_ = true;
  const forms::EntryLayout layout(writeset(), QString::fromUtf8(kLayout));
  QStringList fields;
  for (const forms::LayoutItem& item : layout.headItems) fields << item.efname;
  // Without fields or a table no query can be built, and the grid stays as it is.
  if (fields.isEmpty() || layout.headTable.isEmpty()) return;
  // The fields are selected in layout order, so index i in headItems is also column i of the
  // result. The loops below use one index for both.
  transport::ClientDataset list;
  list.open(client::connection(), 1,
            QStringLiteral("select ") + fields.join(QLatin1Char(',')) + QStringLiteral(" from ") + layout.headTable +
                QStringLiteral(" order by number,id"));

  // The first field is the hidden id; every captioned field after it has a column from 2 on.
  QList<int> shown;
  // With items id, number, an uncaptioned field and name, shown becomes 1, 3: number goes to grid
  // column 2 and name to column 3. kNameCol and the scope columns are fixed numbers, so they hold
  // only while the layout's captioned fields keep their order.
  for (int i = 1; i < layout.headItems.size(); ++i)
    if (!layout.headItems[i].cfname.isEmpty()) shown << i;
  StringGrid1->setColCount(2 + int(shown.size()));
  StringGrid1->setFixedCols(2);
  StringGrid1->setCell(0, 0, QString());
  StringGrid1->setColWidth(0, -1);
  StringGrid1->setCell(1, 0, QStringLiteral("行号"));
  StringGrid1->setColWidth(1, kRowNumberWidth);
  for (int c = 0; c < shown.size(); ++c) {
    StringGrid1->setCell(2 + c, 0, layout.headItems[shown[c]].cfname);
    StringGrid1->setColWidth(2 + c, layout.headItems[shown[c]].width);
  }
  const int users = list.rowCount();
  // Five users give max(16, 5) + 1 = 17 rows, forty give 41; the extra one is the heading.
  StringGrid1->setRowCount(std::max(kFirstRows - 1, users) + 1);
  // Rows are cleared before filling because a shorter list would otherwise leave old ids in the
  // filler rows, and the handlers would act on them.
  for (int r = 1; r < StringGrid1->rowCount(); ++r) StringGrid1->clearRow(r);
  for (int r = 1; r <= users; ++r) {
    // Grid row r shows record r - 1, since row 0 holds the captions.
    StringGrid1->setCell(0, r, db::valueText(list.value(r - 1, 0)));
    StringGrid1->setCell(1, r, QString::number(r));
    for (int c = 0; c < shown.size(); ++c) StringGrid1->setCell(2 + c, r, widgets::gridText(list, r - 1, shown[c]));
  }
}

QString TFuserinfo::selectedId() const {
  // Row 0 is the heading, and a negative row means that nothing is selected; both give an empty
  // id.
  const int row = StringGrid1->row();
  return row > 0 ? StringGrid1->cell(0, row) : QString();
}

// 添加: a staff member becomes a user.
void TFuserinfo::SpeedButton1Click() {
  client::guarded([this] {
    const QStringList staff = chooseStaff(this);
    if (staff.isEmpty()) return;
    // The staff member travels as one text, number|name. Any reply that is not true is shown to
    // the user as it came.
    const QString reply =
        client::connection().call(QStringLiteral("writeuserinfo"), {QStringLiteral("添加"), staff.join(QLatin1Char('|'))})
            .value_or(QString());
    if (common::reply::IsTrue(reply))
      FormShow();
    else
      ui::information(reply, this);
  });
}

// 删除
void TFuserinfo::SpeedButton3Click() {
  const QString id = selectedId();
  if (id.isEmpty()) return;
  if (id == kSuperUserId) return ui::information(QStringLiteral("超级用户不能被删除。"), this);
  if (!ui::confirm(QStringLiteral("用户删除后，将不可恢复，是否真的删除？"), this)) return;
  client::guarded([&] {
    // Taken before FormShow rebuilds the grid, to put the selection back at the same place
    // afterwards.
    const int row = StringGrid1->row();
    const QString reply =
        client::connection().call(QStringLiteral("writeuserinfo"), {QStringLiteral("删除"), id}).value_or(QString());
    if (!common::reply::IsTrue(reply)) return ui::information(reply, this);
    FormShow();
    // The grid may have shrunk: with 20 users it has 21 rows, and deleting the one in row 20
    // leaves 20 rows, numbered up to 19. The selection is then not set.
    if (row < StringGrid1->rowCount()) StringGrid1->setCurrent(StringGrid1->fixedCols(), row);
  });
}

// 密码: the name first, and only when it changed; a refused name sets no password. The stored
// password is never shown, and an empty entry keeps it.
void TFuserinfo::SpeedButton5Click() {
  const QString id = selectedId();
  if (id.isEmpty()) return;
  client::guarded([&] {
    // The name is read from the server, not from the grid, so the comparison below uses the stored
    // one. A user deleted meanwhile gives no row, and nothing opens.
    const auto row = client::connection().open(1, QStringLiteral("select name from userinfo where id=?"), {id});
    if (row.rows.isEmpty()) return;
    const QString name = db::valueText(row.rows[0].value(0));
    TFdialog dialog(this);
    dialog.DialogKind = QStringLiteral("用户密码");
    dialog.Inputs = {name, QString()};
    dialog.exec();
    // Fewer than two results mean there is no entry to save, and nothing is sent.
    if (dialog.Results.size() < 2) return;
    const QString newName = dialog.Results[0];
    const QString password = dialog.Results[1];
    QCborMap user;
    user.insert(QStringLiteral("userid"), id);
    if (newName != name) {
      // A copy, so that the name does not travel with the password request, which reuses user.
      QCborMap rename = user;
      rename.insert(QStringLiteral("name"), newName);
      if (!userRequest(QStringLiteral("setusername"), rename, this)) return;
    }
    if (!password.isEmpty()) {
      user.insert(QStringLiteral("password"), password);
      if (!userRequest(QStringLiteral("setpassword"), user, this)) return;
    }
    const int current = StringGrid1->row();
    FormShow();
    StringGrid1->setCurrent(StringGrid1->fixedCols(), current);
  });
}

// 权限
void TFuserinfo::SpeedButton7Click() {
  const QString id = selectedId();
  if (id.isEmpty()) return;
  if (id == kSuperUserId) return ui::information(kAllRights, this);
  client::guarded([&] {
    TFqxdefine window(this);
    // Must be set before exec, as it tells the window whose rights to edit.
    window.UserId = id.toLongLong();
    window.exec();
  });
}

// 权限范围: the scopes go to the server, and into the selected row without a reload.
void TFuserinfo::SpeedButton2Click() {
  const QString id = selectedId();
  if (id.isEmpty()) return;
  if (id == kSuperUserId) return ui::information(kAllRights, this);
  client::guarded([&] {
    // The order store, sell, customer is also the order of the dialog's inputs and results. The
    // grid has customer before sell, so results 1 and 2 change places when they are written to the
    // row below.
    const auto row = client::connection().open(
        1, QStringLiteral("select store, sell, customer from userinfo where id=?"), {id});
    if (row.rows.isEmpty()) return;
    TFdialog dialog(this);
    dialog.DialogKind = QStringLiteral("权限范围");
    for (int i = 0; i < 3; ++i) dialog.Inputs << db::valueText(row.rows[0].value(i));
    dialog.exec();
    if (dialog.Results.size() < 3) return;
    QCborMap scope;
    scope.insert(QStringLiteral("userid"), id);
    scope.insert(QStringLiteral("store"), dialog.Results[0]);
    scope.insert(QStringLiteral("sell"), dialog.Results[1]);
    scope.insert(QStringLiteral("customer"), dialog.Results[2]);
    if (!userRequest(QStringLiteral("setuserscope"), scope, this)) return;
    const int r = StringGrid1->row();
    StringGrid1->setCell(kStoreCol, r, dialog.Results[0]);
    StringGrid1->setCell(kCustomerCol, r, dialog.Results[2]);
    StringGrid1->setCell(kSellCol, r, dialog.Results[1]);
  });
}

// 复制权限: from a chosen staff member who is a user, to the selected user.
void TFuserinfo::SpeedButton4Click() {
  if (selectedId().isEmpty()) return;
  if (!ui::confirm(QStringLiteral("复制权限将把另一个用户的权限复制给当前选中的用户，是否真的需要复制？"), this)) return;
  client::guarded([this] {
    const QStringList staff = chooseStaff(this);
    if (staff.isEmpty()) return;
    // Index 1 is the name. Source and target are both sent as names, not ids.
    const QString source = staff[1];
    const QString target = StringGrid1->cell(kNameCol, StringGrid1->row());
    // The server copies nothing from a staff member who is no user, yet answers "true".
    bool isUser = false;
    // The grid lists the whole user table, so it can answer whether the name belongs to a user.
    // Filler rows have no id and are skipped, so an empty name cannot match one of them.
    for (int r = 1; r < StringGrid1->rowCount() && !isUser; ++r)
      isUser = !StringGrid1->cell(0, r).isEmpty() && StringGrid1->cell(kNameCol, r) == source;
    if (!isUser) return ui::information(kCopyFailed, this);
    const QString reply = client::connection().call(QStringLiteral("copyqx"), {source, target}).value_or(QString());
    if (!common::reply::IsTrue(reply)) return ui::information(kCopyFailed, this);
    FormShow();
    ui::information(QStringLiteral("权限复制完成。"), this);
  });
}

void TFuserinfo::done(int result) {
  client::guarded([this] {
    QList<QPair<QString, int>> widths;
    // Starts at 2 because the id and row number columns do not come from the layout. Each width is
    // paired with its caption from the heading row.
    for (int c = 2; c < StringGrid1->colCount(); ++c) widths.append({StringGrid1->cell(c, 0), StringGrid1->colWidth(c)});
    forms::storeWidths(writeset(), QString::fromUtf8(kLayout), QStringLiteral("主表字段"), widths);
  });
  // Outside the guarded block, after the widths have been dealt with, because this call is what
  // actually closes the dialog.
  QDialog::done(result);
}

bool TFuserinfo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      SpeedButton5Click();
      // Consumes the key, so the grid does not act on it as well.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

namespace shell {

void registerUserWindows() {
  client::registerCommandWindow(QStringLiteral("TFuserinfo"), [](client::Shell& main, const client::Command&) {
    // The window lives on the stack and exec blocks, so the command returns only after the window
    // has closed and its widths have been handled.
    TFuserinfo window(main.mainWidget());
    window.exec();
  });
}

}  // namespace shell
