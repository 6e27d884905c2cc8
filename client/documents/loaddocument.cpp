// The first steps of the entry window's build: the settings, the document and its lines loaded.
#include "tfwcheck.h"

#include "client/forms/builtcontrols.h"
#include "client/session/connection.h"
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
#include "common/settings.h"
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






namespace {
// Builds the data behind an entry window before its controls exist: settings, table names, stored
// head and lines, or a new head with its defaults. A short-lived loader does the work and leaves
// the results in the window's own fields, so the steps communicate through WriteName, DoType,
// Layout and the datasets. WriteName decides the tables and the layout, and viewing a document may
// change it, so that load comes before the layout is read. Defaults come next and presets after
// them, so a preset wins over a default. A changed document is loaded last, together with the
// stock of its store.
QString presetValue(const QStringList& presets, const QString& name) {
  for (const QString& item : presets)
    if (sameText(item.section(QLatin1Char('='), 0, 0), name)) return item.section(QLatin1Char('='), 1);
  return QString();
}
}  // namespace

namespace documents {

// The load of the document a window builds: its tables, the stored head and lines (or a new head
// with its defaults and presets), the numbering counters and the stock of its store.
class DocumentLoad {
 public:
  // Keeps a reference to the window and no state of its own, so the window must outlive the load.
  explicit DocumentLoad(TFwcheck& window) : w_(window) {}
  void loadDocument();

 private:
  void takeTablesOfKind();
  void loadStored(bool replaceKind);
  void readNumberCounters();
  void fillNewHeadDefaults();
  void takeCustomerPreset();
  void takeInspectedSalePreset();
  void loadStoreStock();

  TFwcheck& w_;
};

void DocumentLoad::loadDocument() {
  const QString writeset = forms::writesetPath(client::sessionRoot());
  openSettings(w_.ClientDataSet2, QStringLiteral("其它配置"));
  // The three locks are read now because readNumberCounters later fills ClientDataSet2 with the
  // numbering settings.
  w_.NumberLocked = flag(w_.ClientDataSet2, QStringLiteral("单据编号不可以修改"));
  w_.StoreLocked = flag(w_.ClientDataSet2, QStringLiteral("单据中的分店仓库不可以修改"));
  w_.RetailDateLocked = flag(w_.ClientDataSet2, QStringLiteral("零售单中的日期不可以修改"));
  takeTablesOfKind();
  // Lines and stock start empty; a new document does not fill them, so rows from an earlier load
  // of this window would otherwise remain.
  w_.ClientDataSet5 = transport::ClientDataset();
  w_.ClientDataSet6 = transport::ClientDataset();
  // Must run before the title and the layout are made, since it can replace WriteName with the
  // type found in the document.
  if (w_.DoType == QStringLiteral("查看")) loadStored(true);
  // The title drops the two closing characters 录入, so 收款单录入 shows as 收款单; the sales order alone
  // gets a title of its own.
  w_.setWindowTitle(w_.WriteName == QStringLiteral("销售订单录入") ? QStringLiteral("批发订单") : w_.WriteName.left(w_.WriteName.size() - 2));
  w_.Layout = std::make_unique<forms::EntryLayout>(writeset, w_.WriteName);
  // The counters must be known before the defaults, which build the next numbers from them.
  readNumberCounters();
  if (w_.DoType == QStringLiteral("添加")) fillNewHeadDefaults();
  if (w_.PresetValues && (w_.WriteName == QStringLiteral("收款单录入") || w_.WriteName == kRetail)) takeCustomerPreset();
  else if (w_.PresetValues && w_.WriteName == kInspection) takeInspectedSalePreset();
  if (w_.DoType == QStringLiteral("修改")) {
    loadStored(false);
    loadStoreStock();
  }
}

// Has to be called again after each change of WriteName, or the head and line tables would belong
// to the former kind.
void DocumentLoad::takeTablesOfKind() {
  const forms::EntryLayout tables(forms::writesetPath(client::sessionRoot()), w_.WriteName);
  w_.HeadTable = tables.headTable;
  w_.LineTable = tables.lineTable;
}

// The stored head, its lines and their goods or subjects; a viewed document (replaceKind) shows in
// the entry of its own type.
void DocumentLoad::loadStored(bool replaceKind) {
  w_.ClientDataSet1.open(client::connection(), 1, QStringLiteral("select * from ") + w_.HeadTable + QStringLiteral(" where id=?"), {w_.DocId});
  // The head is first read from the table of the kind the window was opened with, because its
  // djtype names the real kind: 进货单 leads to 进货单录入. A document that is not found leaves the kind
  // as it was.
  if (replaceKind && w_.ClientDataSet1.rowCount() > 0) {
    w_.WriteName = w_.ClientDataSet1.text(0, QStringLiteral("djtype")) + QStringLiteral("录入");
    takeTablesOfKind();
  }
  // The buffer is opened on the table of the final kind, and only then takes over the stored row.
  // Without a stored row nothing is copied into it.
  w_.Qmcheck.open(client::connection(), w_.HeadTable);
  if (w_.ClientDataSet1.rowCount() > 0) w_.Qmcheck.copyFrom(w_.ClientDataSet1, 0);
  w_.ClientDataSet5.open(client::connection(), 1, QStringLiteral("select * from ") + w_.LineTable + QStringLiteral(" where checkid=?"), {w_.DocId});
  // Asked after the possible change of kind, because it decides whether the lines refer to goods
  // or to subjects.
  const bool goods = isGoodsKind(w_.WriteName);
  w_.ClientDataSet3.open(client::connection(), 3,
                      goods ? QStringLiteral("select * from goods where id in (select goodsid from detailcheck where checkid=?)")
                            : QStringLiteral("select * from subject where id in (select subjectid from detailcheck where checkid=?)"),
                      {w_.DocId});
}

// The current document and retail customer numbers; ClientDataSet2 keeps the numbering settings.
void DocumentLoad::readNumberCounters() {
  openSettings(w_.ClientDataSet2, QStringLiteral("自动编号配置"));
  // A missing setting or one that cannot be read as a counter gives 0, so the next number is then
  // 1.
  const auto counter = [this](const QString& name) {
    return common::readAutoNumberCounter(setting(w_.ClientDataSet2, name).value_or(QString())).value_or(0);
  };
  w_.DocNumberCounter = counter(QStringLiteral("单据自动编号当前号码"));
  w_.CustomerNumberCounter = counter(QStringLiteral("零售客户自动编号当前号码"));
  // Both flags start false on each load; only a matching item in fillNewHeadDefaults raises them,
  // so they stay false for viewed and changed documents.
  w_.AutoNumber = w_.AutoCustomerNumber = false;
}

// A new document's head from each item's default: the last document's value, today, the next number,
// the operator, or a fixed value (a record looked up by its shown name).
void DocumentLoad::fillNewHeadDefaults() {
  const auto last = client::connection().open(2, QStringLiteral("select * from systemset where mkey='标识' and name='maincheck'"));
  // The systemset row holds the id of the last document. Without that row the id is 0, and the
  // query below is made with it.
  const qint64 lastId = last.rows.isEmpty() ? 0 : db::valueInteger(last.rows.at(0).value(transport::ClientDataset(last).columnIndex(QStringLiteral("f_value"))));
  w_.ClientDataSet1.open(client::connection(), 1, QStringLiteral("select * from ") + w_.HeadTable + QStringLiteral(" where id=?"), {lastId});
  w_.Qmcheck.open(client::connection(), w_.HeadTable);
  // Fills up to six digits: a counter of 41 gives 42 and so 000042. A number longer than six
  // digits is kept whole.
  const auto padded = [](qint64 n) { return QString::number(n).rightJustified(6, QLatin1Char('0')); };
  // Items are taken in layout order, and two that name the same head column leave the later value.
  // For a lookup item the parts are the shown column, the head column and the source column, as in
  // number,customerid,id.
  for (const forms::LayoutItem& item : w_.Layout->headItems) {
    const QStringList parts = item.lookup();
    const QString def = item.def;
    if (def == QStringLiteral("上一次的值")) {
      const QString column = parts.isEmpty() ? item.efname : parts.at(1);
      // With no last document the column is set to an empty value.
      w_.Qmcheck.setValue(column, w_.ClientDataSet1.rowCount() > 0 ? w_.ClientDataSet1.value(0, column) : QVariant());
    } else if (def == QStringLiteral("当前日期") && (sameText(item.efname, "rq") || sameText(item.efname, "qjrq"))) {
      w_.Qmcheck.setValue(item.efname, client::sessionWorkDate());
    } else if (def == QStringLiteral("自动编号") && sameText(item.efname, "number")) {
      w_.AutoNumber = true;
      // The number is one past the counter, which is not advanced here; the text is kept in
      // AutoNumberText as well as in the head.
      w_.AutoNumberText = setting(w_.ClientDataSet2, QStringLiteral("单据自动编号前缀")).value_or(QString()) + padded(w_.DocNumberCounter + 1);
      w_.Qmcheck.setValue(QStringLiteral("number"), w_.AutoNumberText);
    } else if (def == QStringLiteral("自动编号") && sameText(item.efname, "number,customerid,id") && w_.WriteName == kRetail) {
      w_.AutoCustomerNumber = true;
      // The customer number is only kept in the window; the head's customerid is not touched.
      w_.NewCustomerNumber = setting(w_.ClientDataSet2, QStringLiteral("零售客户自动编号前缀")).value_or(QString()) + padded(w_.CustomerNumberCounter + 1);
    } else if (def == QStringLiteral("操作员")) {
      // The operator is stored as an employee id, so an item without a lookup has no column to
      // receive it.
      if (parts.isEmpty()) continue;
      w_.ClientDataSet4.open(client::connection(), 3, QStringLiteral("select * from employee where name=?"), {client::sessionUserName()});
      // Looked up by name, so of several employees with the same name the first row returned is
      // taken, and an unknown name leaves the column alone.
      if (w_.ClientDataSet4.rowCount() > 0) w_.Qmcheck.setValue(parts.at(1), w_.ClientDataSet4.value(0, QStringLiteral("id")));
    } else if (def == QStringLiteral("自动编号") || def == QStringLiteral("当前日期")) {
      continue;  // keywords elsewhere than on their columns give nothing
    } else if (!def.isEmpty()) {
      // A fixed value of a plain item goes into the head as it is; that of a lookup item must
      // first be turned into a key.
      if (parts.isEmpty()) {
        w_.Qmcheck.setText(item.efname, def);
        continue;
      }
      // Table and column names come from the layout and are joined into the text, since SQL
      // parameters can carry only values; the default itself is bound.
      w_.ClientDataSet4.open(client::connection(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(0) + QStringLiteral("=?"), {def});
      if (w_.ClientDataSet4.rowCount() > 0) w_.Qmcheck.setValue(parts.at(1), w_.ClientDataSet4.value(0, parts.at(2)));
    }
  }
}

// A receipt or retail sale opened for a customer (and agent) takes them into the head.
void DocumentLoad::takeCustomerPreset() {
  const QString customer = presetValue(*w_.PresetValues, QStringLiteral("customerid"));
  const QString agent = presetValue(*w_.PresetValues, QStringLiteral("agentid"));
  if (!customer.isEmpty()) {
    // A preset that is no number becomes 0 here.
    w_.ClientDataSet4.open(client::connection(), 3, QStringLiteral("select * from customer where id=?"), {customer.toLongLong()});
    if (w_.ClientDataSet4.rowCount() > 0) {
      // The customer enters the head only when the record exists, together with the fields copied
      // from it. The agent below is taken without such a lookup.
      w_.Qmcheck.setText(QStringLiteral("customerid"), customer);
      w_.head().CopyCustomerToHead(w_.ClientDataSet4, 0, true);
    }
  }
  if (!agent.isEmpty()) w_.Qmcheck.setText(QStringLiteral("agentid"), agent);
  // Presets are used once: a later load of the same window finds none and starts from the defaults
  // alone.
  w_.PresetValues.reset();
  w_.CustomerPreset = QStringLiteral("ok");
}

// An inspection opened from a sale takes the sale, its fitter and checker, and its prescription.
void DocumentLoad::takeInspectedSalePreset() {
  const QString linked = presetValue(*w_.PresetValues, QStringLiteral("djid"));
  if (!linked.isEmpty()) {
    w_.ClientDataSet4.open(client::connection(), 3, QStringLiteral("select * from maincheck where id=?"), {linked.toLongLong()});
    if (w_.ClientDataSet4.rowCount() > 0) {
      // pjdid links the inspection to its sale; posting the inspection reads it to post that sale
      // too.
      w_.Qmcheck.setValue(QStringLiteral("pjdid"), w_.ClientDataSet4.value(0, QStringLiteral("id")));
      // The two ids are carried over as integers, while the columns in the list below are copied
      // as text.
      w_.Qmcheck.setValue(QStringLiteral("jgsid"), db::valueInteger(w_.ClientDataSet4.value(0, QStringLiteral("jgsid"))));
      w_.Qmcheck.setValue(QStringLiteral("jyyid"), db::valueInteger(w_.ClientDataSet4.value(0, QStringLiteral("jyyid"))));
      for (const char* c : {"ABC74", "ABC75", "ABC76", "ABC77", "ABC78", "ABC79", "ABC82", "ABC83", "ABC84", "ABC85",
                            "radd", "ztj", "ABC142", "ABC143", "ABC144", "ABC145"})
        w_.Qmcheck.setValue(QString::fromLatin1(c), w_.ClientDataSet4.text(0, QString::fromLatin1(c)));
    }
  }
  w_.PresetValues.reset();
}

// The stock column of a changed purchase, order or wholesale shows the stock of its store.
void DocumentLoad::loadStoreStock() {
  // Without a kcsl column in the lines there is nothing to show, so the query is spared.
  if (!w_.Layout->lineByEfname(QStringLiteral("kcsl"))) return;
  QString store;
  // Purchases and their orders use the receiving column jhstoreid, sales orders and wholesale use
  // chstoreid. Other kinds leave the name empty and ClientDataSet6 stays without rows.
  if (w_.WriteName == QStringLiteral("进货订单录入") || w_.WriteName == QStringLiteral("进货单录入")) store = QStringLiteral("jhstoreid");
  if (w_.WriteName == QStringLiteral("销售订单录入") || w_.WriteName == kWholesale) store = QStringLiteral("chstoreid");
  if (!store.isEmpty())
    w_.ClientDataSet6.open(client::connection(), 3,
                        QStringLiteral("select * from storegoods where storeid=(select ") + store +
                            QStringLiteral(" from maincheck where id=?) and goodsid in (select goodsid from detailcheck where checkid=?)"),
                        {w_.DocId, w_.DocId});
}

}  // namespace documents

void TFwcheck::loadDocument() { documents::DocumentLoad(*this).loadDocument(); }
