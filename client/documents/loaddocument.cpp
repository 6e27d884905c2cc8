// The first steps of the entry window's build: the settings, the document and its lines loaded.
#include "tfwcheck.h"

#include "client/forms/builtcontrols.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfset.h"
#include "client/documents/documentcommands.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/labelprint.h"
#include "client/documents/printdocument.h"
#include "client/documents/wcheckshared.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/strings.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

using namespace documents::entry;
using namespace documents::wcheck;

void TFwcheck::loadDocument() {
  const QString writeset = documents::writesetPath(client::sessionRoot());
  // 1. settings
  openSettings(ClientDataSet2, QStringLiteral("其它配置"));
  NumberLocked = flagText(ClientDataSet2, QStringLiteral("单据编号不可以修改"));
  StoreLocked = flagText(ClientDataSet2, QStringLiteral("单据中的分店仓库不可以修改"));
  RetailDateLocked = flagText(ClientDataSet2, QStringLiteral("零售单中的日期不可以修改"));
  // 2. tables
  {
    const documents::EntryLayout tables(writeset, WriteName);
    HeadTable = tables.headTable;
    LineTable = tables.lineTable;
  }
  auto loadStored = [this](bool replaceKind) {
    ClientDataSet1.open(server(), 1, QStringLiteral("select * from ") + HeadTable + QStringLiteral(" where id=?"), {DocId});
    if (replaceKind && ClientDataSet1.rowCount() > 0) {
      WriteName = ClientDataSet1.text(0, QStringLiteral("djtype")) + QStringLiteral("录入");
      const documents::EntryLayout tables(documents::writesetPath(client::sessionRoot()), WriteName);
      HeadTable = tables.headTable;
      LineTable = tables.lineTable;
    }
    Qmcheck.open(server(), HeadTable);
    if (ClientDataSet1.rowCount() > 0) Qmcheck.copyFrom(ClientDataSet1, 0);
    ClientDataSet5.open(server(), 1, QStringLiteral("select * from ") + LineTable + QStringLiteral(" where checkid=?"), {DocId});
    const bool goods = isGoodsKind(WriteName);
    ClientDataSet3.open(server(), 3,
                        goods ? QStringLiteral("select * from goods where id in (select goodsid from detailcheck where checkid=?)")
                              : QStringLiteral("select * from subject where id in (select subjectid from detailcheck where checkid=?)"),
                        {DocId});
  };
  ClientDataSet5 = transport::ClientDataset();
  ClientDataSet6 = transport::ClientDataset();
  // 3. view
  if (DoType == QStringLiteral("查看")) loadStored(true);
  // 4. caption
  setWindowTitle(WriteName == QStringLiteral("销售订单录入") ? QStringLiteral("批发订单") : WriteName.left(WriteName.size() - 2));
  // 5. layout items
  Layout = std::make_unique<documents::EntryLayout>(writeset, WriteName);
  // 6. counters
  openSettings(ClientDataSet2, QStringLiteral("自动编号配置"));
  const auto counter = [this](const QString& name) {
    return db::parseInteger(setting(ClientDataSet2, name).value_or(QString()).trimmed()).value_or(0);
  };
  DocNumberCounter = counter(QStringLiteral("单据自动编号当前号码"));
  CustomerNumberCounter = counter(QStringLiteral("零售客户自动编号当前号码"));
  AutoNumber = AutoCustomerNumber = false;
  // 7. new-document defaults
  if (DoType == QStringLiteral("添加")) {
    const auto last = server().open(2, QStringLiteral("select * from systemset where mkey='标识' and name='maincheck'"));
    const qint64 lastId = last.rows.isEmpty() ? 0 : db::valueInteger(last.rows.at(0).value(transport::ClientDataset(last).columnIndex(QStringLiteral("f_value"))));
    ClientDataSet1.open(server(), 1, QStringLiteral("select * from ") + HeadTable + QStringLiteral(" where id=?"), {lastId});
    Qmcheck.open(server(), HeadTable);
    const auto padded = [](qint64 n) { return QString::number(n).rightJustified(6, QLatin1Char('0')); };
    for (const documents::LayoutItem& item : Layout->headItems) {
      const QStringList parts = item.lookup();
      const QString def = item.def;
      if (def == QStringLiteral("上一次的值")) {
        const QString column = parts.isEmpty() ? item.efname : parts.at(1);
        Qmcheck.setValue(column, ClientDataSet1.rowCount() > 0 ? ClientDataSet1.value(0, column) : QVariant());
      } else if (def == QStringLiteral("当前日期") && (sameText(item.efname, "rq") || sameText(item.efname, "qjrq"))) {
        Qmcheck.setValue(item.efname, client::sessionWorkDate());
      } else if (def == QStringLiteral("自动编号") && sameText(item.efname, "number")) {
        AutoNumber = true;
        AutoNumberText = setting(ClientDataSet2, QStringLiteral("单据自动编号前缀")).value_or(QString()) + padded(DocNumberCounter + 1);
        Qmcheck.setValue(QStringLiteral("number"), AutoNumberText);
      } else if (def == QStringLiteral("自动编号") && sameText(item.efname, "number,customerid,id") && WriteName == kRetail) {
        AutoCustomerNumber = true;
        NewCustomerNumber = setting(ClientDataSet2, QStringLiteral("零售客户自动编号前缀")).value_or(QString()) + padded(CustomerNumberCounter + 1);
      } else if (def == QStringLiteral("操作员")) {
        if (parts.isEmpty()) continue;
        ClientDataSet4.open(server(), 3, QStringLiteral("select * from employee where name=?"), {client::sessionUserName()});
        if (ClientDataSet4.rowCount() > 0) Qmcheck.setValue(parts.at(1), ClientDataSet4.value(0, QStringLiteral("id")));
      } else if (def == QStringLiteral("自动编号") || def == QStringLiteral("当前日期")) {
        continue;  // keywords elsewhere than on their columns give nothing
      } else if (!def.isEmpty()) {
        if (parts.isEmpty()) {
          Qmcheck.setText(item.efname, def);
          continue;
        }
        ClientDataSet4.open(server(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(0) + QStringLiteral("=?"), {def});
        if (ClientDataSet4.rowCount() > 0) Qmcheck.setValue(parts.at(1), ClientDataSet4.value(0, parts.at(2)));
      }
    }
  }
  // 8. presets
  if (PresetValues && (WriteName == QStringLiteral("收款单录入") || WriteName == kRetail)) {
    const auto value = [this](const QString& name) {
      for (const QString& item : *PresetValues)
        if (sameText(item.section(QLatin1Char('='), 0, 0), name)) return item.section(QLatin1Char('='), 1);
      return QString();
    };
    const QString customer = value(QStringLiteral("customerid")), agent = value(QStringLiteral("agentid"));
    if (!customer.isEmpty()) {
      ClientDataSet4.open(server(), 3, QStringLiteral("select * from customer where id=?"), {customer.toLongLong()});
      if (ClientDataSet4.rowCount() > 0) {
        Qmcheck.setText(QStringLiteral("customerid"), customer);
        CopyCustomerToHead(ClientDataSet4, 0, true);
      }
    }
    if (!agent.isEmpty()) Qmcheck.setText(QStringLiteral("agentid"), agent);
    PresetValues.reset();
    CustomerPreset = QStringLiteral("ok");
  } else if (PresetValues && WriteName == kInspection) {
    const QString linked = [this] {
      for (const QString& item : *PresetValues)
        if (sameText(item.section(QLatin1Char('='), 0, 0), QStringLiteral("djid"))) return item.section(QLatin1Char('='), 1);
      return QString();
    }();
    if (!linked.isEmpty()) {
      ClientDataSet4.open(server(), 3, QStringLiteral("select * from maincheck where id=?"), {linked.toLongLong()});
      if (ClientDataSet4.rowCount() > 0) {
        Qmcheck.setValue(QStringLiteral("pjdid"), ClientDataSet4.value(0, QStringLiteral("id")));
        Qmcheck.setValue(QStringLiteral("jgsid"), db::valueInteger(ClientDataSet4.value(0, QStringLiteral("jgsid"))));
        Qmcheck.setValue(QStringLiteral("jyyid"), db::valueInteger(ClientDataSet4.value(0, QStringLiteral("jyyid"))));
        for (const char* c : {"ABC74", "ABC75", "ABC76", "ABC77", "ABC78", "ABC79", "ABC82", "ABC83", "ABC84", "ABC85",
                              "radd", "ztj", "ABC142", "ABC143", "ABC144", "ABC145"})
          Qmcheck.setValue(QString::fromLatin1(c), ClientDataSet4.text(0, QString::fromLatin1(c)));
      }
    }
    PresetValues.reset();
  }
  // 9. edit
  if (DoType == QStringLiteral("修改")) {
    loadStored(false);
    if (Layout->lineByEfname(QStringLiteral("kcsl"))) {
      QString store;
      if (WriteName == QStringLiteral("进货订单录入") || WriteName == QStringLiteral("进货单录入")) store = QStringLiteral("jhstoreid");
      if (WriteName == QStringLiteral("销售订单录入") || WriteName == kWholesale) store = QStringLiteral("chstoreid");
      if (!store.isEmpty())
        ClientDataSet6.open(server(), 3,
                            QStringLiteral("select * from storegoods where storeid=(select ") + store +
                                QStringLiteral(" from maincheck where id=?) and goodsid in (select goodsid from detailcheck where checkid=?)"),
                            {DocId, DocId});
    }
  }
}
