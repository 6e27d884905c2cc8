/*
 * Edits the rows of four SQLite definition tables, one tab each, and builds data tables from the
 * first. A tab picks rows by a name, and on three tabs also a part; OpenClick loads them, and from
 * then on each changed cell is written at once by its rowid. The rowids list runs parallel to the
 * grid rows, so the two must change together. The shared flag filling_ marks changes made by code,
 * which must neither be written back nor close the rows. An open cell editor holds text not yet
 * written, so post() has to run before its rows are dropped or read from the file.
 */
#include "tfsystemset.h"

#include "client/commands/commandtable.h"
#include "client/dialogs/customfields.h"
#include "client/session/session.h"
#include "client/session/shell.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shell {

// One grid column: name goes into the SQL text as the database column, title is the UTF-8 heading,
// and an empty picks list means a plain line editor.
struct SystemsetColumn {
  const char* name;
  const char* title;
  QStringList picks{};
};

// The chosen word itself is stored, as text, since cellEdited writes whatever the cell shows.
static const QStringList kSystemsetTrueFalse{QStringLiteral("true"), QStringLiteral("false")};

// The order here fixes both the grid columns and the SELECT list, and cellEdited turns a grid
// column number back into a name through it. The columns that select the rows (etname on the
// database page, wname, rname or pname with setname on the others) are not in that page's list;
// insertRow fills them from the boxes.
static QList<SystemsetColumn> systemsetColumns(int page) {
  switch (page) {
    case TFsystemset::DatabasePage:
      // The five picks of ftype are the same words createTable compares with. A field whose type
      // is another word gets no column in the created table, so both places must change together.
      return {{"cfname", "字段含义"},
              {"efname", "字段名称"},
              {"ftype", "字段类型", {"字符型", "整型", "逻辑型", "实型", "自动加一型"}},
              {"fsize", "字段大小"},
              {"wkind", "录入方式", {"手填", "选择"}},
              {"ifkey", "是否为主键", kSystemsetTrueFalse}};
    case TFsystemset::WritePage:
      return {{"ord", "顺序"},
              {"etname", "表名"},
              {"cfname", "中文字段名"},
              {"efname", "字段名"},
              {"wkind", "录入方式", {"选择", "手填"}},
              {"width", "宽度"},
              {"wobject", "录入控件", {"edit", "dbedit", "dbcombobox", "dbmemo"}},
              {"xzname", "选择名",
               {"零售客户类别", "供货商类别", "批发客户类别", "商品类别", "科目类别", "分店仓库类别", "员工类别",
                "零售客户选择", "批发客户选择", "供货商选择", "商品选择", "分店仓库选择", "日期选择", "员工选择",
                "科目选择", "民族选择", "职业选择"}},
              {"site", "位置", {"上", "下"}},
              {"lft", "左间距"},
              {"tp", "上间距"},
              {"height", "高度"},
              {"ifkey", "是否为关键字", kSystemsetTrueFalse},
              {"ifw", "是否录入", kSystemsetTrueFalse},
              {"readonly", "只读", kSystemsetTrueFalse},
              {"require", "必填", kSystemsetTrueFalse},
              {"ifcanw", "是否可改", kSystemsetTrueFalse},
              {"ifonly", "是否值唯一", kSystemsetTrueFalse},
              {"def", "默认值", {"前一条的值", "当前日期", "自动生成"}},
              {"beg", "起始", kSystemsetTrueFalse},
              {"slist", "字符串列表"},
              {"xzparam", "选择参数"},
              {"idstring", "标识"}};
    case TFsystemset::ReadPage:
      return {{"ord", "顺序"},
              {"etname", "表名"},
              {"efname", "字段名"},
              {"cfname", "字段含义"},
              {"ftype", "字段类型", {"字符型", "数字型"}},
              {"xzname", "选择名",
               {"零售客户类别", "商品类别", "科目类别", "分店仓库类别", "员工类别", "零售客户选择", "批发客户选择",
                "供货商选择", "商品选择", "分店仓库选择", "日期选择", "员工选择", "科目选择", "单据类型选择"}},
              {"xzparam", "选择参数"},
              {"wobject", "录入控件", {"edit", "checkbox", "radiobutton", "combobox"}},
              {"content", "内容"},
              {"width", "宽度"},
              {"lft", "左间距"},
              {"tp", "上间距"},
              {"ifr", "是否查询", kSystemsetTrueFalse},
              {"require", "是否必查", kSystemsetTrueFalse},
              {"ifcanw", "是否可改", kSystemsetTrueFalse},
              {"def", "默认值", {"上一次的值"}},
              {"qstring", "查询字符串"},
              {"idstring", "标识"}};
    // PrintPage is served by this branch, and so would be a page number without a case of its own.
    default:
      return {{"ord", "顺序"},
              {"cfname", "项目名称"},
              {"efname", "字段名"},
              {"ptype", "打印类型", {"名+值", "名+值+线", "名", "数据值", "名+线", "名+框", "打印日期", "页号"}},
              {"content", "项目内容"},
              {"lft", "左间距"},
              {"tp", "上间距"},
              {"width", "宽度"},
              {"height", "高度"},
              {"ifp", "是否打印", {"是", "否"}},
              {"fontname", "字体名称"},
              {"fontsize", "字体大小"},
              {"pagesize", "页面大小"},
              {"way", "打印方向"},
              {"idstring", "标识字符串"}};
  }
}

// Editors of one grid: a pick list where the column has one, a line otherwise. It remembers the open
// editor so that the window can post it.
class SystemsetDelegate : public QStyledItemDelegate {
 public:
  SystemsetDelegate(QList<QStringList> picks, QObject* parent)
      : QStyledItemDelegate(parent), picks_(std::move(picks)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = nullptr;
    // value() gives an empty list for a column beyond the end, which leads to the plain editor
    // instead of an out-of-range access.
    const QStringList picks = picks_.value(index.column());
    if (!picks.isEmpty()) {
      auto* box = new QComboBox(parent);
      // Editable, so the list only suggests: text outside it can be typed and is kept.
      box->setEditable(true);
      box->addItems(picks);
      editor = box;
    } else {
      editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    // createEditor is const, hence the mutable member. QPointer turns null by itself once the view
    // has destroyed the editor.
    current_ = editor;
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      // Sets the text and not an index, so a stored value missing from the pick list still shows
      // and is not replaced by the first pick.
      box->setEditText(index.data().toString());
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      model->setData(index, box->currentText());
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }
  QWidget* current() const { return current_; }

 private:
  QList<QStringList> picks_;
  mutable QPointer<QWidget> current_;
};

// The page grid: Enter moves to the next cell, and on from the last cell to a new row.
class SystemsetGrid : public QTableWidget {
 public:
  SystemsetGrid(std::function<void()> moveOn, QWidget* parent) : QTableWidget(parent), moveOn_(std::move(moveOn)) {}
  SystemsetDelegate* editors = nullptr;

  // Writes the text of an open editor without waiting for the user to leave the cell: commitData
  // goes through setModelData to cellChanged and so to cellEdited, which updates the file. Views
  // delete a closed editor later, not at once, so the pointer alone does not prove that editing is
  // going on; the state is checked as well.
  void post() {
    if (!editors) return;
    if (QWidget* editor = editors->current(); editor && state() == EditingState) {
      commitData(editor);
      // The base version is called directly and with NoHint, so posting does not move the current
      // cell or add a row.
      QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }

 protected:
  // Handles Enter while no editor is open; with an open editor the key arrives through closeEditor
  // instead.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      moveOn_();
      return;
    }
    QTableWidget::keyPressEvent(event);
  }
  // Qt's delegate closes with SubmitModelCache when Enter is pressed in the editor, and only that
  // hint moves on. The base class gets NoHint in every case, so Tab, which asks for the next item,
  // just closes the editor and stays on the cell.
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hint == QAbstractItemDelegate::SubmitModelCache) moveOn_();
  }

 private:
  std::function<void()> moveOn_;
};

}  // namespace shell

using shell::SystemsetGrid;

namespace {

QString systemsetQuoted(const QString& identifier) { return QLatin1Char('"') + identifier + QLatin1Char('"'); }

// Accepts names fit for a file name and an SQL identifier: goods_1 passes, 1goods and an empty
// name do not. The end anchor is \z because $ would also accept a line break after the name.
bool isSystemsetPlainName(const QString& name) {
  static const QRegularExpression form(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  return form.match(name).hasMatch();
}

const QString kSystemsetCreateFailed = QStringLiteral("创建数据库失败，请检查数据库设置，确认正确后，再创建一次.");

}  // namespace

TFsystemset::TFsystemset(QWidget* parent, const QString& dataDir) : QDialog(parent) {
  // Without a given folder the tables are looked for beside systemset.db; dbPath builds every file
  // name from this folder.
  dataDir_ = dataDir.isEmpty() ? QFileInfo(client::localTablePath(QStringLiteral("systemset.db"))).absolutePath()
                               : dataDir;
  setWindowTitle(QStringLiteral("系统设置"));
  setObjectName(QStringLiteral("TFsystemset"));
  resize(1000, 620);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  layout->addWidget(PageControl1);

  pages_[DatabasePage].table = QStringLiteral("databaseset");
  pages_[DatabasePage].nameColumn = QStringLiteral("etname");
  pages_[WritePage].table = QStringLiteral("writeset");
  pages_[WritePage].nameColumn = QStringLiteral("wname");
  pages_[ReadPage].table = QStringLiteral("readset");
  pages_[ReadPage].nameColumn = QStringLiteral("rname");
  pages_[PrintPage].table = QStringLiteral("printset");
  pages_[PrintPage].nameColumn = QStringLiteral("pname");
  // The database page has no part: its partColumn stays empty and its partBox is not created,
  // which is why the shared methods test partBox before using it.
  for (int i = WritePage; i <= PrintPage; ++i) pages_[i].partColumn = QStringLiteral("setname");

  buildPage(DatabasePage, QStringLiteral("数据库设置"), {QStringLiteral("表名")});
  buildPage(WritePage, QStringLiteral("录入设置"), {QStringLiteral("录入名称"), QStringLiteral("设置名称")});
  buildPage(ReadPage, QStringLiteral("查询设置"), {QStringLiteral("查询名称"), QStringLiteral("设置名称")});
  buildPage(PrintPage, QStringLiteral("打印设置"), {QStringLiteral("打印名称"), QStringLiteral("设置名称")});

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  ExitButton = new QPushButton(QStringLiteral("退出"), this);
  bottom->addWidget(ExitButton);
  layout->addLayout(bottom);
  connect(ExitButton, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because it fills and clears the boxes of all four pages, which must exist by then.
  fillBoxes();
}

TFsystemset::~TFsystemset() = default;

// Builds one page: boxes and buttons on top, the grid below. The page number is captured by value
// in each connection, so a single set of handlers serves all four pages.
void TFsystemset::buildPage(int index, const QString& caption, const QStringList& boxCaptions) {
  Page& p = pages_[index];
  auto* w = new QWidget(PageControl1);
  auto* v = new QVBoxLayout(w);
  auto* top = new QHBoxLayout;
  v->addLayout(top);
  auto makeBox = [&](const QString& label) {
    top->addWidget(new QLabel(label + QStringLiteral("："), w));
    auto* box = new QComboBox(w);
    box->setEditable(true);
    // Enter must not add the typed text to the list by itself; OpenClick adds it once the name is
    // really opened.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(160);
    top->addWidget(box);
    connect(box, &QComboBox::editTextChanged, this, [this, index] {
      // The rows shown belong to the old name and part, so a change to either box closes them.
      // Changes made under filling_ are the program's own and leave the rows alone.
      if (!filling_) closeRows(index);
    });
    return box;
  };
  p.nameBox = makeBox(boxCaptions.at(0));
  if (boxCaptions.size() > 1) p.partBox = makeBox(boxCaptions.at(1));
  // Adding items to an empty combo box selects the first one and so fires editTextChanged while
  // this page has no grid yet; closeRows returns early for that case. fillBoxes later blanks the
  // choice again.
  if (index == PrintPage)
    p.partBox->addItems({QStringLiteral("大标题"), QStringLiteral("小标题"), QStringLiteral("表格"), QStringLiteral("上部"),
                         QStringLiteral("下部"), QStringLiteral("表尾"), QStringLiteral("打印纸"), QStringLiteral("页边距")});
  // Enter in the table box or a part box opens; in a name box it picks the first name holding the text.
  p.nameBox->installEventFilter(this);
  if (p.partBox) p.partBox->installEventFilter(this);

  auto button = [&](const QString& text) {
    auto* b = new QPushButton(text, w);
    // Keeps Enter pressed elsewhere in the dialog from clicking one of these buttons.
    b->setAutoDefault(false);
    top->addWidget(b);
    return b;
  };
  p.openButton = button(index == DatabasePage ? QStringLiteral("打开(&O)") : QStringLiteral("打开"));
  p.appendButton = button(QStringLiteral("添加"));
  p.insertButton = button(QStringLiteral("插入"));
  p.deleteButton = button(QStringLiteral("删除"));
  p.clearButton = button(QStringLiteral("清空"));
  if (index == DatabasePage) {
    CreateButton = button(QStringLiteral("创建数据库..."));
    connect(CreateButton, &QPushButton::clicked, this, &TFsystemset::CreateClick);
  } else {
    p.copyButton = button(QStringLiteral("复制"));
    p.pasteButton = button(QStringLiteral("粘贴"));
    // Stays disabled until CopyClick has put rows into p.copied for this page.
    p.pasteButton->setEnabled(false);
    connect(p.copyButton, &QPushButton::clicked, this, [this, index] { CopyClick(index); });
    connect(p.pasteButton, &QPushButton::clicked, this, [this, index] { PasteClick(index); });
  }
  top->addStretch();
  connect(p.openButton, &QPushButton::clicked, this, [this, index] { OpenClick(index); });
  connect(p.appendButton, &QPushButton::clicked, this, [this, index] { AppendClick(index); });
  connect(p.insertButton, &QPushButton::clicked, this, [this, index] { InsertClick(index); });
  connect(p.deleteButton, &QPushButton::clicked, this, [this, index] { DeleteClick(index); });
  connect(p.clearButton, &QPushButton::clicked, this, [this, index] { ClearClick(index); });

  const QList<shell::SystemsetColumn> columns = shell::systemsetColumns(index);
  QStringList titles;
  QList<QStringList> picks;
  // The three lists are filled in one loop so that the same index means the same column in the
  // SQL, the headings and the pick lists.
  for (const auto& c : columns) {
    p.columns << QString::fromLatin1(c.name);
    titles << QString::fromUtf8(c.title);
    picks << c.picks;
  }
  auto* grid = new SystemsetGrid([this, index] { moveOn(index); }, w);
  // The grid is the parent and deletes the delegate; setItemDelegate itself does not take
  // ownership.
  grid->editors = new shell::SystemsetDelegate(picks, grid);
  grid->setItemDelegate(grid->editors);
  p.grid = grid;
  p.grid->setColumnCount(int(columns.size()));
  p.grid->setHorizontalHeaderLabels(titles);
  // These triggers include a change of the current cell, so the setCurrentCell in moveOn opens the
  // next editor and the user can type on from cell to cell.
  p.grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  p.grid->verticalHeader()->setDefaultSectionSize(22);
  v->addWidget(p.grid);
  // Connected before a row is loaded, so the code that fills the grid has to set filling_, or each
  // loaded cell would be written straight back.
  connect(p.grid, &QTableWidget::cellChanged, this, [this, index](int row, int column) { cellEdited(index, row, column); });
  PageControl1->addTab(w, caption);
}

// Catches Enter in the boxes before the combo box or the dialog sees it. On the database page the
// name box is the only box and opens directly; elsewhere the name box completes the name and the
// part box opens.
bool TFsystemset::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      for (int i = 0; i < 4; ++i) {
        Page& p = pages_[i];
        if (watched == p.partBox || (watched == p.nameBox && i == DatabasePage)) {
          OpenClick(i);
          return true;
        }
        if (watched == p.nameBox) {
          // The match is case sensitive and takes the first item containing the text, in list
          // order. Empty text is skipped because every item contains it.
          const QString typed = p.nameBox->currentText();
          for (int k = 0; k < p.nameBox->count(); ++k)
            if (!typed.isEmpty() && p.nameBox->itemText(k).contains(typed)) {
              p.nameBox->setCurrentIndex(k);
              break;
            }
          // The key is used up even when no name matched, so that it cannot go on to the dialog
          // and press a default button.
          return true;
        }
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Every table lives in a file of its own: goods is kept in goods.db in the data folder.
QString TFsystemset::dbPath(const QString& table) const { return QDir(dataDir_).filePath(table + QStringLiteral(".db")); }

// Offers the names and parts already stored, then leaves all boxes blank so that nothing is
// preselected. The parts of the print page are a fixed list set in buildPage.
void TFsystemset::fillBoxes() {
  filling_ = true;
  auto distinct = [&](const QString& table, const QString& column, bool sorted) {
    QStringList out;
    try {
      db::Connection c(dbPath(table), db::OpenMode::ReadOnly);
      // Sorted by value, or by the lowest rowid of each group, which is the order in which the
      // values first appear in the table.
      const QString order = sorted ? QStringLiteral(" ORDER BY %1").arg(column) : QStringLiteral(" ORDER BY MIN(rowid)");
      for (const db::Row& r : c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL GROUP BY %1").arg(column, table) + order))
        out << r.text(column);
    } catch (const std::exception&) {
    }
    return out;
  };
  pages_[DatabasePage].nameBox->addItems(distinct(QStringLiteral("databaseset"), QStringLiteral("etname"), false));
  pages_[WritePage].nameBox->addItems(distinct(QStringLiteral("writeset"), QStringLiteral("wname"), true));
  pages_[WritePage].partBox->addItems(distinct(QStringLiteral("writeset"), QStringLiteral("setname"), false));
  pages_[ReadPage].nameBox->addItems(distinct(QStringLiteral("readset"), QStringLiteral("rname"), true));
  pages_[ReadPage].partBox->addItems(distinct(QStringLiteral("readset"), QStringLiteral("setname"), false));
  pages_[PrintPage].nameBox->addItems(distinct(QStringLiteral("printset"), QStringLiteral("pname"), true));
  for (Page& p : pages_) {
    p.nameBox->setCurrentIndex(-1);
    p.nameBox->setEditText(QString());
    if (p.partBox) {
      p.partBox->setCurrentIndex(-1);
      p.partBox->setEditText(QString());
    }
  }
  filling_ = false;
}

// Empties the grid and marks the page closed; the file loses nothing.
void TFsystemset::closeRows(int index) {
  Page& p = pages_[index];
  if (!p.grid) return;  // while the page is being built
  // Has to come before rowids is cleared: cellEdited finds the record through rowids and ignores a
  // row it has no rowid for, so the last typed text would be lost. The boxes may already show
  // another name, which does no harm because the update goes by rowid.
  static_cast<SystemsetGrid*>(p.grid)->post();
  p.open = false;
  p.rowids.clear();
  filling_ = true;
  p.grid->setRowCount(0);
  filling_ = false;
}

// Without a name or, where the page has one, a part, it shows a message, closes the rows and puts
// the cursor in the box to fill in.
void TFsystemset::OpenClick(int index) {
  Page& p = pages_[index];
  static const char* firstMessages[] = {"请选择或输入表名。", "请选择或输入录入名称。", "请选择或输入查询名称。",
                                        "请选择或输入打印名称。"};
  const QString name = p.nameBox->currentText();
  if (name.isEmpty()) {
    ui::information(QString::fromUtf8(firstMessages[index]), this);
    closeRows(index);
    p.nameBox->setFocus();
    return;
  }
  if (p.partBox && p.partBox->currentText().isEmpty()) {
    ui::information(QStringLiteral("请选择或输入设置名称。"), this);
    closeRows(index);
    p.partBox->setFocus();
    return;
  }
  // addItem and setEditText can fire editTextChanged, which would close the rows of this page.
  filling_ = true;
  // A name typed for the first time joins the list. On the database page this list is also the one
  // CreateClick works through.
  if (p.nameBox->findText(name) < 0) p.nameBox->addItem(name);
  // The print page is left out because its parts are a fixed list.
  if (p.partBox && index != PrintPage && p.partBox->findText(p.partBox->currentText()) < 0)
    p.partBox->addItem(p.partBox->currentText());
  p.nameBox->setEditText(name);
  filling_ = false;
  loadRows(index);
  // Only a selection without stored rows is prefilled, so opening it a second time loads the rows
  // written the first time and adds none.
  if (p.rowids.isEmpty()) prefill(index);
  p.grid->setFocus();
}

void TFsystemset::loadRows(int index) {
  Page& p = pages_[index];
  // Must stand before filling_ is set: closeRows resets the flag at its end, and its post() needs
  // the flag off for the pending cell to be written.
  closeRows(index);
  // Table and column names come from the constants of this class; the texts of the boxes are bound
  // as parameters.
  QString sql = QStringLiteral("SELECT rowid AS rid, %1 FROM %2 WHERE %3 = ?").arg(p.columns.join(QStringLiteral(", ")), p.table, p.nameColumn);
  QVariantList params{p.nameBox->currentText()};
  if (p.partBox) {
    sql += QStringLiteral(" AND setname = ?");
    params << p.partBox->currentText();
  }
  // The rowid gives the order in which the rows were added; the ord column does not sort the grid.
  sql += QStringLiteral(" ORDER BY rowid");
  db::Connection c(dbPath(p.table), db::OpenMode::ReadOnly);
  filling_ = true;
  for (const db::Row& r : c.query(sql, params)) {
    const int row = p.grid->rowCount();
    p.grid->insertRow(row);
    p.rowids.insert(row, r.integer("rid"));
    for (int col = 0; col < p.columns.size(); ++col)
      p.grid->setItem(row, col, new QTableWidgetItem(r.text(p.columns.at(col))));
  }
  filling_ = false;
  p.open = true;
}

// Starts an empty field list from the database page's definitions. It first finds the source
// table, then adds one row per field with efname, cfname and ord. With three fields defined, the
// new rows get ord 1, 2 and 3. They are stored at once, not just shown.
void TFsystemset::prefill(int index) {
  Page& p = pages_[index];
  const QString name = p.nameBox->currentText();
  const QString part = p.partBox ? p.partBox->currentText() : QString();
  QString source;
  try {
    if (index == WritePage) {
      // The table name comes from another part of the same entry: 主表字段 looks up etname under 主表名,
      // and 细表字段 under 细表名. Other parts are not prefilled.
      const QString tableRow = part == QStringLiteral("主表字段")   ? QStringLiteral("主表名")
                               : part == QStringLiteral("细表字段") ? QStringLiteral("细表名")
                                                                    : QString();
      if (tableRow.isEmpty()) return;
      db::Connection c(dbPath(p.table), db::OpenMode::ReadOnly);
      source = c.scalar("SELECT etname FROM writeset WHERE wname = ? AND setname = ? ORDER BY rowid LIMIT 1", {name, tableRow})
                   .toString();
    } else if (index == ReadPage) {
      if (part != QStringLiteral("查询结果") && part != QStringLiteral("查询条件")) return;
      db::Connection c(dbPath(p.table), db::OpenMode::ReadOnly);
      const auto rows = c.query("SELECT etname FROM readset WHERE rname = ? AND setname = '查询表名'", {name});
      // With no table or several under 查询表名 the source would be ambiguous, so nothing is
      // prefilled.
      if (rows.size() != 1) return;
      source = rows.front().text("etname");
    } else if (index == PrintPage) {
      if (part != QStringLiteral("表格")) return;
      static const QHash<QString, QString> byName{
          {QStringLiteral("零售客户打印"), QStringLiteral("customer")}, {QStringLiteral("批发客户打印"), QStringLiteral("customer")},
          {QStringLiteral("供货商打印"), QStringLiteral("customer")},   {QStringLiteral("商品打印"), QStringLiteral("goods")},
          {QStringLiteral("银行帐户打印"), QStringLiteral("subject")},  {QStringLiteral("费用类型打印"), QStringLiteral("subject")},
          {QStringLiteral("其它收入打印"), QStringLiteral("subject")},  {QStringLiteral("固定资产打印"), QStringLiteral("subject")},
          {QStringLiteral("会计科目打印"), QStringLiteral("subject")},  {QStringLiteral("分店仓库打印"), QStringLiteral("store")},
          {QStringLiteral("员工打印"), QStringLiteral("employee")}};
      source = byName.value(name);
    }
    // Reached with an empty source on the database page, for a print name outside the list above,
    // or when no table name is stored.
    if (source.isEmpty()) return;
    db::Connection defs(dbPath(QStringLiteral("databaseset")), db::OpenMode::ReadOnly);
    int ord = 0;
    for (const db::Row& r : defs.query("SELECT efname, cfname FROM databaseset WHERE etname = ? ORDER BY rowid", {source})) {
      QVariantMap values{{QStringLiteral("efname"), r.value("efname")}, {QStringLiteral("cfname"), r.value("cfname")},
                         {QStringLiteral("ord"), ++ord}};
      const qint64 rowid = insertRow(index, values);
      putGridRow(index, p.grid->rowCount(), rowid);
    }
  } catch (const std::exception&) {
  }
}

// Adds one record under the name and part in the boxes and returns its rowid for putGridRow. With
// no values on the database page the statement is INSERT INTO databaseset (etname) VALUES (?).
qint64 TFsystemset::insertRow(int index, const QVariantMap& values) {
  Page& p = pages_[index];
  QVariantMap row = values;
  // insert() replaces an existing key, so the boxes win over a name or part passed in values.
  row.insert(p.nameColumn, p.nameBox->currentText());
  if (p.partBox) row.insert(p.partColumn, p.partBox->currentText());
  QStringList names;
  QStringList marks;
  QVariantList params;
  // Names, marks and parameters are built in one pass over the map, so each mark meets its own
  // value.
  for (auto it = row.cbegin(); it != row.cend(); ++it) {
    names << it.key();
    marks << QStringLiteral("?");
    params << it.value();
  }
  db::Connection c(dbPath(p.table));
  c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(p.table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
         params);
  // SQLite keeps this number per connection, so it must be asked on the one that did the insert.
  return c.scalar("SELECT last_insert_rowid()").toLongLong();
}

// Shows a stored record at the given grid row. The cells are read back from the file, so values
// the table fills in itself appear too.
void TFsystemset::putGridRow(int index, int row, qint64 rowid) {
  Page& p = pages_[index];
  db::Connection c(dbPath(p.table), db::OpenMode::ReadOnly);
  const auto r = c.queryOne(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(p.columns.join(QStringLiteral(", ")), p.table), {rowid});
  filling_ = true;
  p.grid->insertRow(row);
  // Shifts the later rowids just as the grid shifts its rows: a record put at row 2 moves the
  // former row 2 to 3 in both.
  p.rowids.insert(row, rowid);
  for (int col = 0; col < p.columns.size(); ++col)
    p.grid->setItem(row, col, new QTableWidgetItem(r ? r->text(p.columns.at(col)) : QString()));
  filling_ = false;
}

// Writes one changed cell to its record. This is the only place where typed text reaches the file,
// so there is no separate save step.
void TFsystemset::cellEdited(int index, int row, int column) {
  if (filling_) return;
  Page& p = pages_[index];
  if (row < 0 || row >= p.rowids.size()) return;
  const QString text = p.grid->item(row, column) ? p.grid->item(row, column)->text() : QString();
  db::Connection c(dbPath(p.table));
  // An emptied cell is stored as NULL, not as an empty string.
  c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(p.table, p.columns.at(column)),
         {text.isEmpty() ? QVariant() : QVariant(text), p.rowids.at(row)});
}

// Steps to the next cell, or from the last column to the first cell of the next row. On the
// database page with its six columns, column 5 is the last: 5 + 1 is not below 6, so the row
// changes, and below the last row a new record is created first.
void TFsystemset::moveOn(int index) {
  Page& p = pages_[index];
  if (!p.open) return;
  const int row = p.grid->currentRow();
  const int column = p.grid->currentColumn();
  if (row < 0) return;
  if (column + 1 < p.grid->columnCount()) {
    p.grid->setCurrentCell(row, column + 1);
    return;
  }
  if (row + 1 >= p.grid->rowCount()) putGridRow(index, row + 1, insertRow(index, {}));
  p.grid->setCurrentCell(row + 1, 0);
}

void TFsystemset::AppendClick(int index) {
  Page& p = pages_[index];
  if (!p.open) return;
  // Writes the cell being edited before the new record takes over the current position.
  static_cast<SystemsetGrid*>(p.grid)->post();
  const int row = p.grid->rowCount();
  putGridRow(index, row, insertRow(index, {}));
  p.grid->setCurrentCell(row, 0);
  p.grid->setFocus();
}

void TFsystemset::InsertClick(int index) {
  Page& p = pages_[index];
  if (!p.open) return;
  static_cast<SystemsetGrid*>(p.grid)->post();
  // An empty grid has current row -1, which becomes 0, so the first record can be added here as
  // well.
  const int row = std::max(0, p.grid->currentRow());
  putGridRow(index, row, insertRow(index, {}));
  p.grid->setCurrentCell(row, 0);
  p.grid->setFocus();
}

void TFsystemset::DeleteClick(int index) {
  Page& p = pages_[index];
  const int row = p.grid->currentRow();
  if (!p.open || row < 0 || row >= p.rowids.size()) return;
  if (!ui::confirm(QStringLiteral("数据删除后将不可恢复，是否真的删除？"), this)) return;
  // The record goes first and the grid follows, so an exception from the database leaves the row
  // visible with its rowid.
  db::Connection c(dbPath(p.table));
  c.exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(p.table), {p.rowids.at(row)});
  filling_ = true;
  // Grid row and rowid go together; otherwise each later row would write to its neighbour's
  // record.
  p.grid->removeRow(row);
  p.rowids.removeAt(row);
  filling_ = false;
}

// Deletes every field of the named table on the database page. Elsewhere it deletes one part of
// the name, or all its parts when the part box is empty.
void TFsystemset::ClearClick(int index) {
  Page& p = pages_[index];
  const QString name = p.nameBox->currentText();
  if (index == DatabasePage) {
    if (!ui::confirm(QStringLiteral("清空操作将清空本表的字段设置，是否真的清空？"), this)) return;
    closeRows(index);
    db::Connection c(dbPath(p.table));
    c.exec("DELETE FROM databaseset WHERE etname = ?", {name});
    filling_ = true;
    // A cleared name must leave the list: CreateClick goes through the list, and createTable fails
    // for a name without fields, which would stop the whole run.
    if (const int at = p.nameBox->findText(name); at >= 0) p.nameBox->removeItem(at);
    p.nameBox->setCurrentIndex(-1);
    p.nameBox->setEditText(QString());
    filling_ = false;
    return;
  }
  static const char* questions[] = {"", "清空操作将清空本录入的设置，是否真的清空？", "清空操作将清空本查询的设置，是否真的清空？",
                                    "清空操作将清空本打印的设置，是否真的清空？"};
  if (!nameGiven(index)) return;
  if (!ui::confirm(QString::fromUtf8(questions[index]), this)) return;
  // Posts and forgets the rows before they are deleted, so no later edit goes to a rowid that is
  // gone.
  closeRows(index);
  const QString part = p.partBox->currentText();
  db::Connection c(dbPath(p.table));
  if (part.isEmpty())
    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(p.table, p.nameColumn), {name});
  else
    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND setname = ?").arg(p.table, p.nameColumn), {name, part});
  if (index != PrintPage) {
    filling_ = true;
    for (QComboBox* box : {p.nameBox, p.partBox}) {
      box->setCurrentIndex(-1);
      box->setEditText(QString());
    }
    filling_ = false;
  }
}

// The first text is blank because the database page never asks: it has no copy or paste button,
// and its branch in ClearClick returns earlier.
bool TFsystemset::nameGiven(int index) {
  static const char* required[] = {"", "请输入录入名称。", "请输入查询名称。", "请输入打印名称。"};
  if (!pages_[index].nameBox->currentText().isEmpty()) return true;
  ui::information(QString::fromUtf8(required[index]), this);
  return false;
}

void TFsystemset::CopyClick(int index) {
  Page& p = pages_[index];
  if (!nameGiven(index)) return;
  const QString name = p.nameBox->currentText();
  // The copy is read from the file, not from the grid, so the open cell has to be written first.
  static_cast<SystemsetGrid*>(p.grid)->post();
  const QString part = p.partBox->currentText();
  db::Connection c(dbPath(p.table), db::OpenMode::ReadOnly);
  QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(p.table, p.nameColumn);
  QVariantList params{name};
  if (!part.isEmpty()) {
    sql += QStringLiteral(" AND setname = ?");
    params << part;
  }
  p.copied.clear();
  // Takes the column names from the table itself, so columns the grid does not show, such as
  // setname, are copied as well.
  const QStringList names = c.resultColumns(QStringLiteral("SELECT * FROM %1").arg(p.table));
  for (const db::Row& r : c.query(sql + QStringLiteral(" ORDER BY rowid"), params)) {
    QVariantMap row;
    for (const QString& column : names) row.insert(column, r.value(column));
    p.copied.push_back(row);
  }
  p.pasteButton->setEnabled(true);
}

// Replaces the settings of the current name with the copied rows. The grid stays closed afterwards
// until the user opens it again.
void TFsystemset::PasteClick(int index) {
  Page& p = pages_[index];
  if (!nameGiven(index)) return;
  const QString name = p.nameBox->currentText();
  if (!ui::confirm(QStringLiteral("粘贴后将覆盖以前的设置，是否真的粘贴？"), this)) return;
  // Must come before the rows are replaced: SQLite can give a freed rowid to a new record, and an
  // old row left open in the grid would then write into it.
  closeRows(index);
  const QString part = p.partBox->currentText();
  try {
    db::Connection c(dbPath(p.table));
    // Deletion and inserts form one transaction, committed only after the last row, so the old
    // settings are not given up for half a copy.
    db::Transaction t(c);
    if (part.isEmpty())
      c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(p.table, p.nameColumn), {name});
    else
      c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND setname = ?").arg(p.table, p.nameColumn), {name, part});
    for (const QVariantMap& kept : p.copied) {
      QStringList names;
      QStringList marks;
      QVariantList params;
      for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        // Only the name is rewritten; rows copied from one name and pasted under another keep
        // their setname and all other values.
        params << (it.key() == p.nameColumn ? QVariant(name) : it.value());
      }
      c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(p.table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             params);
    }
    t.commit();
  } catch (const std::exception&) {
    ui::information(QStringLiteral("操作失败。"), this);
  }
}

bool TFsystemset::isReservedTableName(const QString& name) { return dialogs::isReservedLocalTable(name); }

// Creates the file and table for one name of the database page, replacing an existing table
// together with its data. Returns false for a refused name, a bad field name, no usable field or a
// database error.
bool TFsystemset::createTable(const QString& name) {
  // Checked before anything else, since the name becomes both a file name and part of the SQL.
  if (!isSystemsetPlainName(name) || isReservedTableName(name)) return false;
  QStringList columns;
  {
    db::Connection defs(dbPath(QStringLiteral("databaseset")), db::OpenMode::ReadOnly);
    for (const db::Row& r : defs.query("SELECT efname, ftype, fsize FROM databaseset WHERE etname = ? ORDER BY rowid", {name})) {
      const QString column = r.text("efname");
      const QString type = r.text("ftype");
      QString declared;
      // The size is at least 1, so a blank or zero fsize gives VARCHAR(1).
      if (type == QStringLiteral("字符型"))
        declared = QStringLiteral("VARCHAR(%1)").arg(std::max<qint64>(1, r.integer("fsize")));
      else if (type == QStringLiteral("整型"))
        declared = QStringLiteral("INTEGER");
      else if (type == QStringLiteral("逻辑型"))
        declared = QStringLiteral("BOOLEAN");
      else if (type == QStringLiteral("实型"))
        declared = QStringLiteral("REAL");
      else if (type == QStringLiteral("自动加一型"))
        declared = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
      else
        continue;
      // Checked before the target file is opened, so one bad field name leaves the existing table
      // as it was.
      if (!isSystemsetPlainName(column)) return false;
      columns << systemsetQuoted(column) + QLatin1Char(' ') + declared;
    }
  }
  if (columns.isEmpty()) return false;
  try {
    db::Connection c(dbPath(name), db::OpenMode::Create);
    db::Transaction t(c);
    // IF EXISTS lets the same statements serve a first creation and a replacement. Drop and create
    // share a transaction, so the old table is not given up when the new one cannot be made.
    c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(systemsetQuoted(name)));
    c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(systemsetQuoted(name), columns.join(QStringLiteral(", "))));
    t.commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Creates a table for each name in the box, not just the open one. It stops at the first failure;
// tables created before that stay replaced.
void TFsystemset::CreateClick() {
  if (!ui::confirm(QStringLiteral("创建数据库将用新创建的数据库表覆盖以前的数据库表，是否真的创建？"), this)) return;
  // createTable reads the field definitions from the file, so a cell still being edited has to be
  // written first.
  postPending();
  setEnabled(false);
  QComboBox* names = pages_[DatabasePage].nameBox;
  bool ok = true;
  for (int i = 0; i < names->count() && ok; ++i) ok = createTable(names->itemText(i));
  setEnabled(true);
  ui::information(ok ? QStringLiteral("数据库创建完成。") : kSystemsetCreateFailed, this);
}

void TFsystemset::postPending() {
  for (Page& p : pages_) static_cast<SystemsetGrid*>(p.grid)->post();
}

// Gives the grid as text, one string per row with cells joined by a bar: a, an empty cell and b
// become a||b. A cell without an item counts as empty.
QStringList TFsystemset::gridRows(int index) const {
  const Page& p = pages_[index];
  QStringList out;
  for (int r = 0; r < p.grid->rowCount(); ++r) {
    QStringList cells;
    for (int col = 0; col < p.grid->columnCount(); ++col) cells << (p.grid->item(r, col) ? p.grid->item(r, col)->text() : QString());
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

// Accepting and rejecting a QDialog both end here, so a cell still being edited is written even
// when the user leaves with 退出.
void TFsystemset::done(int result) {
  postPending();
  QDialog::done(result);
}

namespace shell {

void registerSystemset() {
  client::registerCommandWindow(QStringLiteral("TFsystemset"), [](client::Shell& main, const client::Command&) {
    // A new window is built for each call, so the boxes list what the files hold at that moment.
    // exec() keeps it alive until it is closed.
    TFsystemset window(main.mainWidget());
    window.exec();
  });
}

}  // namespace shell
