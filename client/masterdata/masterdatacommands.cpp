/*
 * Connects the main window's commands, the pickers and the notice poll to the master-data windows.
 * Each path fills the window's fields first and then runs it modally, so the kind, mode and id
 * must be set before exec. registerMasterDataCommands hands the openers to the command table, with
 * isOpenableKind as the test for the entry and list windows. SwipeCard and EnterPay ask in a
 * dialog first, then open a window with what they learned.
 */
#include "masterdatacommands.h"

#include "client/commands/commandtable.h"
#include "client/commands/windowlinks.h"
#include "client/dialogs/sqltext.h"
#include "client/dialogs/tfdialog.h"
#include "client/forms/entrylayout.h"
#include "client/masterdata/tfbaseinfo.h"
#include "client/masterdata/tfbegininfo.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "client/session/tdata.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

namespace masterdata {

bool isOpenableKind(const QString& kind) {
  return kind.isEmpty() || forms::isOpenableKind(forms::writesetPath(client::sessionRoot()), kind);
}

bool openRecord(QWidget* parent, const QString& kind, const QString& mode, qint64& id) {
  TFwbaseinfo w(parent);
  w.WriteName = kind;
  w.DoType = mode;
  w.RecordId = id;
  w.exec();
  // A window closed without saving leaves the caller's id as it was.
  if (w.Saved) id = w.RecordId;
  return w.Saved;
}

namespace {

// Pickers and entry windows open a record through this link; the id comes back as the window left it.
const client::WindowLink kRecordLink(
    QStringLiteral("TFwbaseinfo"),
    [](client::WindowRequest& r) {
      TFwbaseinfo w(r.parent);
      w.WriteName = r.kind;
      w.DoType = r.mode;
      w.RecordId = r.id;
      w.ContextArg = r.arg;  // 消息录入: the recipient of a reply
      w.exec();
      // Unlike openRecord, the id goes back whether or not the record was saved; the caller tells
      // the two apart by r.saved.
      r.id = w.RecordId;
      r.saved = w.Saved;
    },
    isOpenableKind);

}  // namespace

void SwipeCard(QWidget* parent) {
  QString kind;
  // Both are declared outside the block so that they outlive it: the card dialog and the result
  // set are gone before the record window opens.
  qint64 id = 0;
  {
    TFdialog dialog(parent);
    dialog.DialogKind = QStringLiteral("刷卡");
    dialog.exec();
    if (!dialog.Confirmed) return;
    // The dialog quotes the card number: it stays one value in the statement.
    QString sql = QStringLiteral("select * from customer");
    for (const QString& condition : std::as_const(dialog.Results)) sql = dialogs::whereJoined(sql, condition);
    // Several customers may match; the order by id makes row 0, the one opened, the match with the
    // lowest id.
    const transport::ClientDataset found(client::connection().open(1, sql + QStringLiteral(" order by id")));
    if (found.rowCount() == 0) {
      ui::information(QStringLiteral("对不起，此客户不存在。"), parent);
      return;
    }
    const QString path = found.text(0, QStringLiteral("class"));
    // The customer's class path decides the entry kind: a class starting with /零售客户 gives 零售客户录入.
    // The slash is part of the test, so the bare words inside a longer name don't count.
    for (const QString& root : {QStringLiteral("零售客户"), QStringLiteral("批发客户"), QStringLiteral("供货商")})
      if (path.contains(QLatin1Char('/') + root)) kind = root + QStringLiteral("录入");
    id = db::parseInteger(found.text(0, QStringLiteral("id"))).value_or(0);
  }
  openRecord(parent, kind, QStringLiteral("修改"), id);
}

void EnterPay(QWidget* parent) {
  const QString workDate = client::sessionWorkDate();
  QString year, month;
  {
    TFdialog dialog(parent);
    dialog.DialogKind = QStringLiteral("工资录入");
    // Business date 2024-03-05 proposes 2024 and 3: the number conversion drops the month's
    // leading zero.
    dialog.Inputs = {workDate.left(4), QString::number(db::parseInteger(workDate.mid(5, 2)).value_or(0))};
    dialog.exec();
    // Year and month are both needed; with fewer than two results nothing is copied or opened.
    if (dialog.Results.size() < 2) return;
    // The dialog took whole numbers; the sheet and its records name the month without a leading zero.
    year = QString::number(db::parseInteger(dialog.Results.at(0)).value_or(0));
    month = QString::number(db::parseInteger(dialog.Results.at(1)).value_or(0));
  }
  if (ui::confirm(QStringLiteral("是否复制上个月的工资？"), parent)) {
    const int y = year.toInt(), m = month.toInt();
    // January goes back to December of the year before: 2024 and 1 send 2023|12|2024|1, the source
    // month first and the target month after it.
    const QString previousYear = QString::number(m == 1 ? y - 1 : y), previousMonth = QString::number(m == 1 ? 12 : m - 1);
    const QString reply = client::connection()
                              .call(QStringLiteral("copygz"), {QStringList{previousYear, previousMonth, year, month}.join(QLatin1Char('|'))})
                              .value_or(QString());
    // A refused copy ends the command before the sheet opens; declining the copy goes straight on
    // to the sheet.
    if (reply == QLatin1String("false")) {
      ui::information(QStringLiteral("操作失败。"), parent);
      return;
    }
  }
  TFbaseinfo list(parent);
  list.WriteName = QStringLiteral("工资录入");
  list.PayYear = year;
  list.PayMonth = month;
  list.exec();
}

void registerMasterDataCommands() {
  client::registerCommandWindow(
      QStringLiteral("TFwbaseinfo"),
      [](client::Shell& main, const client::Command& c) {
        // A command names no record, so the id starts at 0, and what openRecord writes back is
        // dropped.
        qint64 id = 0;
        openRecord(main.mainWidget(), c.kind, c.mode, id);
      },
      isOpenableKind);
  client::registerCommandWindow(
      QStringLiteral("TFbaseinfo"),
      [](client::Shell& main, const client::Command& c) {
        TFbaseinfo list(main.mainWidget());
        list.WriteName = c.kind;
        list.exec();
      },
      isOpenableKind);
  // Registered without a kind test, unlike the two windows above.
  client::registerCommandWindow(QStringLiteral("TFbegininfo"), [](client::Shell& main, const client::Command& c) {
    TFbegininfo window(main.mainWidget());
    window.BeginKind = c.kind;
    window.exec();
  });
  // The notice poll shows what it finds in the notice window.
  Tdata::ShowNotice = [](qint64 id) { openRecord(nullptr, QStringLiteral("消息录入"), QStringLiteral("查看"), id); };
  client::registerCommandFlow(QStringLiteral("刷卡"), [](client::Shell& main, const client::Command&) { SwipeCard(main.mainWidget()); });
  client::registerCommandFlow(QStringLiteral("工资录入"), [](client::Shell& main, const client::Command&) { EnterPay(main.mainWidget()); });
}

}  // namespace masterdata
