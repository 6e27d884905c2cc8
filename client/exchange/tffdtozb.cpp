/*
 * Builds the window where a branch picks customers, case records and business documents to export
 * to the head office, and names the store it exports for. Radio button handlers enable each date
 * period only while its own button is checked. The store is kept as an id in an option row:
 * showOptionRows() turns a stored id into the name on display, and SpeedButton6Click() lets the
 * user pick another store, saves its id and then shows its name. choices() and requestText()
 * describe the same buttons, once by option name and once by widget name, so they have to change
 * together.
 */
#include "tffdtozb.h"

#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfchoose.h"
#include "client/session/failures.h"
#include "client/session/connection.h"
#include "platform/transport/dataset.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using exchange::Choice;

// Widget numbers do not carry over from TFdcalldata: here RadioButton1 to RadioButton3 choose the
// documents, RadioButton4 and RadioButton5 the customers, and Edit3 is the store name instead of a
// date.
TFfdtozb::TFfdtozb(QWidget* parent)
    : ExportWindow(exchange::branchExport(), QStringLiteral("导出数据到总部"),
                   {.shown = exchange::kExportNote,
                    .connected = QStringLiteral("线路已经连通，现在您可以导出数据了。【数据文件应保存到总部的电脑硬盘里。】"),
                    .shortConnected = QStringLiteral("线路已经连通，现在您可以导出数据了。")},
                   parent) {
  setObjectName(QStringLiteral("TFfdtozb"));
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);

  GroupBox1 = new QGroupBox(QStringLiteral("请选择需要导出的基本信息"), body);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* basics = new QGridLayout(GroupBox1);
  CheckBox1 = check(QStringLiteral("CheckBox1"), QStringLiteral("往来客商"), GroupBox1);
  RadioButton4 = radio(QStringLiteral("RadioButton4"), QStringLiteral("全部客商"), GroupBox1);
  RadioButton5 = radio(QStringLiteral("RadioButton5"), QStringLiteral("新增客商"), GroupBox1);
  CheckBox6 = check(QStringLiteral("CheckBox6"), QStringLiteral("客户病历"), GroupBox1);
  RadioButton12 = radio(QStringLiteral("RadioButton12"), QStringLiteral("全部病历"), GroupBox1);
  RadioButton13 = radio(QStringLiteral("RadioButton13"), QStringLiteral("新增病历"), GroupBox1);
  RadioButton14 = radio(QStringLiteral("RadioButton14"), QStringLiteral("一段时期内的病历"), GroupBox1);
  basics->addWidget(CheckBox1, 0, 0);
  basics->addWidget(RadioButton4, 0, 1);
  basics->addWidget(RadioButton5, 0, 2);
  basics->addWidget(CheckBox6, 1, 0);
  basics->addWidget(RadioButton12, 1, 1);
  basics->addWidget(RadioButton13, 1, 2);
  basics->addWidget(RadioButton14, 1, 3);
  // The case record dates are Edit4 and Edit5 because Edit3 is taken by the store name;
  // requestText() uses the matching keys.
  records = addPeriod(basics, 2, QStringLiteral("Edit4"), QStringLiteral("DateTimePicker3"), QStringLiteral("Edit5"),
                      QStringLiteral("DateTimePicker4"));
  column->addWidget(GroupBox1);

  GroupBox2 = new QGroupBox(QStringLiteral("请选择需要导出哪些业务单据"), body);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  auto* docs = new QGridLayout(GroupBox2);
  RadioButton1 = radio(QStringLiteral("RadioButton1"), QStringLiteral("上次导出数据后新增加的业务单据"), GroupBox2);
  RadioButton2 = radio(QStringLiteral("RadioButton2"), QStringLiteral("全部业务单据"), GroupBox2);
  RadioButton3 = radio(QStringLiteral("RadioButton3"), QStringLiteral("一段时期内的业务单据"), GroupBox2);
  docs->addWidget(RadioButton1, 0, 0);
  docs->addWidget(RadioButton2, 0, 1);
  docs->addWidget(RadioButton3, 0, 2);
  documents = addPeriod(docs, 1, QStringLiteral("Edit1"), QStringLiteral("DateTimePicker1"), QStringLiteral("Edit2"),
                        QStringLiteral("DateTimePicker2"));
  // Checked before the handlers are connected, so RadioButton3Click does not run for this default.
  RadioButton1->setChecked(true);
  column->addWidget(GroupBox2);

  auto* branch = new QHBoxLayout;
  Label5 = new QLabel(QStringLiteral("本分店的全名"), body);
  Label5->setObjectName(QStringLiteral("Label5"));
  Edit3 = new QLineEdit(body);
  Edit3->setObjectName(QStringLiteral("Edit3"));
  // Read-only, so a user changes the name only through the picker, which also saves the id; typed
  // text would have no id behind it.
  Edit3->setReadOnly(true);
  SpeedButton6 = new QToolButton(body);
  SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
  SpeedButton6->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  SpeedButton6->setAutoRaise(true);
  Label5->setBuddy(Edit3);
  branch->addWidget(Label5);
  branch->addWidget(Edit3, 1);
  branch->addWidget(SpeedButton6);
  column->addLayout(branch);
  column->addStretch(1);

  // RadioButton4, RadioButton5 and RadioButton12 to RadioButton14 all sit in GroupBox1, where Qt
  // would treat them as one exclusive set. Separate groups stop a click on RadioButton13 from
  // clearing RadioButton4.
  for (const QList<QRadioButton*>& group : QList<QList<QRadioButton*>>{{RadioButton4, RadioButton5},
                                                                       {RadioButton12, RadioButton13, RadioButton14},
                                                                       {RadioButton1, RadioButton2, RadioButton3}}) {
    auto* g = new QButtonGroup(this);
    for (QRadioButton* r : group) g->addButton(r);
  }
  // All three buttons are connected, not just RadioButton3, and the handler reads RadioButton3
  // afresh, so it gives the same answer whichever button sent the signal.
  for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3})
    connect(r, &QRadioButton::toggled, this, [this] { RadioButton3Click(); });
  for (QRadioButton* r : {RadioButton12, RadioButton13, RadioButton14})
    connect(r, &QRadioButton::toggled, this, [this] { RadioButton14Click(); });
  connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });

  assemble(body);
  // 610 x 454 is a lower bound: a hint of 580 x 500 gives 610 x 500. The hint is taken after
  // assemble, once the content is in place.
  setFixedSize(sizeHint().expandedTo(QSize(610, 454)));
}

void TFfdtozb::RadioButton3Click() { documents.setEnabled(RadioButton3->isChecked()); }

// Depends on the radio button alone; whether CheckBox6 is ticked plays no part here.
void TFfdtozb::RadioButton14Click() { records.setEnabled(RadioButton14->isChecked()); }

// Returns the name on display, which is empty when no store is set or the stored one was not
// found.
QString TFfdtozb::branchName() const { return Edit3->text(); }

// The values are separate from the captions: RadioButton1 is listed as 新增单据 although its caption
// is a longer sentence. The store has no entry here because it is saved through SetOptionRow
// instead.
QList<Choice> TFfdtozb::choices() const {
  return {
      {.name = QStringLiteral("是否导出往来客商"), .box = CheckBox1},
      {.name = QStringLiteral("导出哪些客商"),
       .radios = {{QStringLiteral("全部客商"), RadioButton4}, {QStringLiteral("新增客商"), RadioButton5}}},
      {.name = QStringLiteral("是否导出客户病历"), .box = CheckBox6},
      {.name = QStringLiteral("导出哪些客户病历"),
       .radios = {{QStringLiteral("全部病历"), RadioButton12},
                  {QStringLiteral("新增病历"), RadioButton13},
                  {QStringLiteral("某段时期的病历"), RadioButton14}}},
      {.name = QStringLiteral("导出哪些业务单据"),
       .radios = {{QStringLiteral("新增单据"), RadioButton1},
                  {QStringLiteral("全部单据"), RadioButton2},
                  {QStringLiteral("一段时期内的单据"), RadioButton3}}},
  };
}

void TFfdtozb::showOptionRows(const exchange::OptionRows& rows) {
  // Cleared first, so that neither a missing option nor an unknown id can leave the name of an
  // earlier store on display.
  Edit3->clear();
  if (!rows.contains(exchange::kBranchStoreOption)) return;
  // A store that no longer exists leaves the name empty, which blocks the export until one is picked.
  const transport::ClientDataset store(client::connection().open(
      1, QStringLiteral("select name from store where id = ?"), {rows.value(exchange::kBranchStoreOption)}));
  if (store.rowCount() > 0) Edit3->setText(store.text(0, QStringLiteral("name")));
}

void TFfdtozb::SpeedButton6Click() {
  client::guarded([this] {
    QString id;
    QString name;
    {
      // The inner block destroys the picker before the option is saved. The id and name are copied
      // out first because ResultSet belongs to the picker.
      TFchoose picker(this);
      picker.ChooseKind = QStringLiteral("分店仓库选择");
      picker.setWindowTitle(QStringLiteral("分店仓库选择"));
      picker.exec();
      // Leaves the whole lambda, so closing the picker without a choice changes neither the saved
      // id nor the name shown.
      if (!picker.Chosen) return;
      id = picker.ResultSet.text(0, QStringLiteral("id"));
      name = picker.ResultSet.text(0, QStringLiteral("name"));
    }
    // The id is saved before the name is shown. If SetOptionRow returns false, Edit3 keeps its old
    // text and does not show a store that was not stored.
    if (!exchange::SetOptionRow(exchange::kBranchGroup, exchange::kBranchStoreOption, id, this)) return;
    Edit3->setText(name);
  });
}

QString TFfdtozb::requestText() const {
  common::TextItems items;
  // These strings must match the names given to check() and radio() in the constructor, since
  // checked() receives only the name.
  for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3", "CheckBox1", "RadioButton4", "RadioButton5",
                           "CheckBox6", "RadioButton12", "RadioButton13", "RadioButton14"})
    items.append({QString::fromLatin1(name), checked(QString::fromLatin1(name))});
  items.append({QStringLiteral("edit1"), documents.from->text()});
  items.append({QStringLiteral("edit2"), documents.to->text()});
  // The keys jump from edit2 to edit4 because Edit3 holds the store name, which is not added to
  // these items.
  items.append({QStringLiteral("edit4"), records.from->text()});
  items.append({QStringLiteral("edit5"), records.to->text()});
  return exchange::buildRequest(values_, items);
}
