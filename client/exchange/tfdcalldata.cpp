/*
 * Builds the window where the head office picks basic data, case records and business documents to
 * export, and turns those picks into request text. The constructor creates the widgets, fills the
 * two date periods and then connects the radio buttons, whose handlers enable a period only while
 * its own button is checked. The same buttons are read in two ways: choices() pairs them with
 * Chinese option names and values, while requestText() lists their state by widget name. A new
 * option therefore has to be added to the constructor and to both of those lists.
 */
#include "tfdcalldata.h"

#include "client/dialogs/datebutton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using exchange::Choice;

// The name strings given to check() and radio() matter beyond this constructor: requestText() asks
// for the state of each button by the same string, so renaming one here means renaming it there
// too.
TFdcalldata::TFdcalldata(QWidget* parent)
    : ExportWindow(exchange::headOfficeExport(), QStringLiteral("导出总部的数据"),
                   {.shown = exchange::kExportNote,
                    .connected = QStringLiteral("线路已经连通，现在您可以导出数据了。【数据文件应保存到总经理的电脑硬盘里。】"),
                    .shortConnected = QStringLiteral("线路已经连通，现在可以导出数据了。")},
                   parent) {
  setObjectName(QStringLiteral("TFdcalldata"));
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);

  GroupBox2 = new QGroupBox(QStringLiteral("请选中需要导出的基本信息"), body);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  auto* basics = new QGridLayout(GroupBox2);
  // One panel per line: its check box, then its radio buttons.
  auto panel = [&](int row, QCheckBox* box, const QList<QRadioButton*>& radios) {
    basics->addWidget(box, row, 0);
    // Column 0 holds the check box, so button i goes to column i + 1: in row 5, RadioButton14 has
    // i = 2 and lands in column 3.
    for (int i = 0; i < radios.size(); ++i) basics->addWidget(radios[i], row, i + 1);
    if (radios.isEmpty()) return;
    // Radio buttons under one parent exclude each other by default, and all of these end up in
    // GroupBox2. A group per row keeps the rows independent; without it, checking RadioButton3
    // would uncheck RadioButton1.
    auto* g = new QButtonGroup(this);
    for (QRadioButton* r : radios) g->addButton(r);
  };
  CheckBox1 = check(QStringLiteral("CheckBox1"), QStringLiteral("往来客商"), GroupBox2);
  RadioButton1 = radio(QStringLiteral("RadioButton1"), QStringLiteral("全部客商"), GroupBox2);
  RadioButton2 = radio(QStringLiteral("RadioButton2"), QStringLiteral("新增客商"), GroupBox2);
  panel(0, CheckBox1, {RadioButton1, RadioButton2});
  CheckBox2 = check(QStringLiteral("CheckBox2"), QStringLiteral("库存商品"), GroupBox2);
  RadioButton3 = radio(QStringLiteral("RadioButton3"), QStringLiteral("全部商品"), GroupBox2);
  RadioButton4 = radio(QStringLiteral("RadioButton4"), QStringLiteral("新增商品"), GroupBox2);
  panel(1, CheckBox2, {RadioButton3, RadioButton4});
  CheckBox3 = check(QStringLiteral("CheckBox3"), QStringLiteral("内部职员"), GroupBox2);
  RadioButton5 = radio(QStringLiteral("RadioButton5"), QStringLiteral("全部职员"), GroupBox2);
  RadioButton6 = radio(QStringLiteral("RadioButton6"), QStringLiteral("新增职员"), GroupBox2);
  panel(2, CheckBox3, {RadioButton5, RadioButton6});
  CheckBox4 = check(QStringLiteral("CheckBox4"), QStringLiteral("会计科目"), GroupBox2);
  RadioButton7 = radio(QStringLiteral("RadioButton7"), QStringLiteral("全部科目"), GroupBox2);
  RadioButton8 = radio(QStringLiteral("RadioButton8"), QStringLiteral("新增科目"), GroupBox2);
  panel(3, CheckBox4, {RadioButton7, RadioButton8});
  CheckBox5 = check(QStringLiteral("CheckBox5"), QStringLiteral("用户权限及密码"), GroupBox2);
  // An empty list makes panel return before it creates a button group.
  panel(4, CheckBox5, {});
  CheckBox6 = check(QStringLiteral("CheckBox6"), QStringLiteral("客户病历"), GroupBox2);
  RadioButton12 = radio(QStringLiteral("RadioButton12"), QStringLiteral("全部病历"), GroupBox2);
  RadioButton13 = radio(QStringLiteral("RadioButton13"), QStringLiteral("新增病历"), GroupBox2);
  RadioButton14 = radio(QStringLiteral("RadioButton14"), QStringLiteral("一段时期内的病历"), GroupBox2);
  panel(5, CheckBox6, {RadioButton12, RadioButton13, RadioButton14});
  records = addPeriod(basics, 6, QStringLiteral("Edit3"), QStringLiteral("DateTimePicker3"), QStringLiteral("Edit4"),
                      QStringLiteral("DateTimePicker4"));
  column->addWidget(GroupBox2);

  GroupBox1 = new QGroupBox(QStringLiteral("请选择需要导出哪些业务单据"), body);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* docs = new QGridLayout(GroupBox1);
  // No QButtonGroup is made for these three: they don't share GroupBox1 with another set, so Qt's
  // default exclusion among siblings is enough.
  RadioButton9 = radio(QStringLiteral("RadioButton9"), QStringLiteral("上次导出数据后新增加的业务单据"), GroupBox1);
  RadioButton10 = radio(QStringLiteral("RadioButton10"), QStringLiteral("全部业务单据"), GroupBox1);
  RadioButton11 = radio(QStringLiteral("RadioButton11"), QStringLiteral("一段时期内的业务单据"), GroupBox1);
  docs->addWidget(RadioButton9, 0, 0);
  docs->addWidget(RadioButton10, 0, 1);
  docs->addWidget(RadioButton11, 0, 2);
  documents = addPeriod(docs, 1, QStringLiteral("Edit1"), QStringLiteral("DateTimePicker1"), QStringLiteral("Edit2"),
                        QStringLiteral("DateTimePicker2"));
  // Set before the handlers are connected, so this does not run RadioButton9Click; the document
  // period keeps the state addPeriod gave it until a later toggle.
  RadioButton9->setChecked(true);
  column->addWidget(GroupBox1);
  column->addStretch(1);

  // Connected only after documents and records are filled, because the handlers use them.
  // Switching from one button to another toggles both, so a handler runs twice per change, which
  // does no harm as it just reads the current state.
  for (QRadioButton* r : {RadioButton9, RadioButton10, RadioButton11})
    connect(r, &QRadioButton::toggled, this, [this] { RadioButton9Click(); });
  for (QRadioButton* r : {RadioButton12, RadioButton13, RadioButton14})
    connect(r, &QRadioButton::toggled, this, [this] { RadioButton14Click(); });

  SpeedButton6 = new QPushButton(QStringLiteral("帮助(&H)"), this);
  SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
  SpeedButton6->setAutoDefault(false);
  // Hidden explicitly, so showing the window does not bring it up with the other child widgets.
  SpeedButton6->setVisible(false);
  assemble(body, SpeedButton6);
  // Runs after assemble so that the size hint counts the finished content. expandedTo takes the
  // larger value in each direction: a hint of 640 x 430 gives 640 x 460.
  setFixedSize(sizeHint().expandedTo(QSize(596, 460)));
}

// Asks RadioButton11 itself rather than the toggled value, so the result does not depend on which
// button sent the signal.
void TFdcalldata::RadioButton9Click() { documents.setEnabled(RadioButton11->isChecked()); }

void TFdcalldata::RadioButton14Click() { records.setEnabled(RadioButton14->isChecked()); }

// Option values are not the captions: RadioButton14 is shown as 一段时期内的病历 but listed as 某段时期的病历, so
// neither text can be derived from the other. CheckBox5 has a flag entry only, as it has no radio
// buttons.
QList<Choice> TFdcalldata::choices() const {
  auto flag = [](const char* name, QCheckBox* box) { return Choice{.name = QString::fromUtf8(name), .box = box}; };
  return {
      flag("是否导出往来客商", CheckBox1),
      {.name = QStringLiteral("导出哪些客商"),
       .radios = {{QStringLiteral("全部客商"), RadioButton1}, {QStringLiteral("新增客商"), RadioButton2}}},
      {.name = QStringLiteral("导出哪些业务单据"),
       .radios = {{QStringLiteral("新增单据"), RadioButton9},
                  {QStringLiteral("全部单据"), RadioButton10},
                  {QStringLiteral("一段时期内的单据"), RadioButton11}}},
      flag("是否导出库存商品", CheckBox2),
      {.name = QStringLiteral("导出哪些商品"),
       .radios = {{QStringLiteral("全部商品"), RadioButton3}, {QStringLiteral("新增商品"), RadioButton4}}},
      flag("是否导出内部职员", CheckBox3),
      {.name = QStringLiteral("导出哪些职员"),
       .radios = {{QStringLiteral("全部职员"), RadioButton5}, {QStringLiteral("新增职员"), RadioButton6}}},
      flag("是否导出会计科目", CheckBox4),
      {.name = QStringLiteral("导出哪些科目"),
       .radios = {{QStringLiteral("全部科目"), RadioButton7}, {QStringLiteral("新增科目"), RadioButton8}}},
      flag("是否导出客户病历", CheckBox6),
      {.name = QStringLiteral("导出哪些客户病历"),
       .radios = {{QStringLiteral("全部病历"), RadioButton12},
                  {QStringLiteral("新增病历"), RadioButton13},
                  {QStringLiteral("某段时期的病历"), RadioButton14}}},
      flag("是否导出用户权限及密码", CheckBox5),
  };
}

QString TFdcalldata::requestText() const {
  common::TextItems items;
  for (const char* name : {"CheckBox1", "RadioButton1", "RadioButton2", "CheckBox2", "RadioButton3", "RadioButton4",
                           "CheckBox3", "RadioButton5", "RadioButton6", "CheckBox4", "RadioButton7", "RadioButton8",
                           "CheckBox5", "RadioButton9", "RadioButton10", "RadioButton11", "CheckBox6", "RadioButton12",
                           "RadioButton13", "RadioButton14"})
    items.append({QString::fromLatin1(name), checked(QString::fromLatin1(name))});
  // The dates go in as the text of their edits, under lower-case keys, although the widgets are
  // named Edit1 to Edit4. Here edit1 and edit2 bound the documents, edit3 and edit4 the case
  // records.
  items.append({QStringLiteral("edit1"), documents.from->text()});
  items.append({QStringLiteral("edit2"), documents.to->text()});
  items.append({QStringLiteral("edit3"), records.from->text()});
  items.append({QStringLiteral("edit4"), records.to->text()});
  return exchange::buildRequest(values_, items);
}
