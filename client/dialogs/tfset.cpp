/*
 * Lets the user choose which items of one layout part are used, and edit their order data, sizes,
 * captions and defaults. FormShow reads the part's rows from the layout database into rows_, fills
 * the check list and copies the chosen rows into the scratch table settemp. Ticks and grid edits
 * change settemp alone, and the grid model is refreshed from it. Confirming checks the required
 * items, then writeBack copies settemp into the layout in one transaction. done() drops settemp,
 * so anything that needs it must run before the dialog closes. LayoutName and the part must be set
 * before showing.
 */
#include "tfset.h"

#include "client/printing/printtables.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "common/fonts.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

namespace dialogs {

namespace {

const QString kSettemp = QStringLiteral("settemp");

db::Connection& scratch() { return printing::sessionStore().tables(); }

// One grid column. The field name serves both as the settemp column to update and as the key for
// reading a row; number makes setData insist on an integer, and a non-empty picks list makes the
// delegate open a combo box.
struct GridColumn {
  QString field, title;
  int width = 0;
  bool number = false;
  bool readOnly = false;
  QStringList picks;
};

// The position in this list is the column index that the model, the delegate and the width loop in
// FormShow share, so all three must be given the same list. Entry parts get two more columns,
// height and beg, and a longer list of defaults.
QList<GridColumn> gridColumns(bool entry) {
  const QStringList defaults =
      entry ? QStringList{"上一次的值", "当前日期", "自动编号", "操作员", "零售价", "批发价", "调拨价", "最近进价", "售价3", "售价4"}
            : QStringList{"上一次的值", "当前日期"};
  QList<GridColumn> out{{"ord", "顺序", 40, true, true, {}},      {"cfname", "项目名称", 165, false, false, {}},
                        {"width", "宽度", 70, true, false, {}},   {"def", "默认值", 100, false, false, defaults},
                        {"lft", "左间距", 70, true, false, {}},   {"tp", "上间距", 70, true, false, {}}};
  if (entry) {
    out.append({"height", "高度", 70, true, false, {}});
    out.append({"beg", "光标起始", 70, false, false, {"是", "否"}});
  }
  return out;
}

// Text lengths of the scratch table's text columns.
int textLimit(const QString& field) { return field == QStringLiteral("beg") ? 20 : 50; }

}  // namespace

// The settemp rows shown live in the grid, in ord order.
class SettempModel : public QAbstractTableModel {
 public:
  SettempModel(QList<GridColumn> columns, QObject* parent) : QAbstractTableModel(parent), columns_(std::move(columns)) {}

  // Rereads the whole table. rowid has to be selected by name because * leaves it out, and setData
  // needs it to address a row. The reset makes the view drop an open editor, so callers commit a
  // pending edit first.
  void refresh() {
    beginResetModel();
    rows_ = scratch().query(QStringLiteral("SELECT rowid AS rid, * FROM settemp ORDER BY ord, rowid"));
    endResetModel();
  }
  const std::vector<db::Row>& rows() const { return rows_; }
  const QList<GridColumn>& columns() const { return columns_; }

  int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return int(columns_.size()); }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // Display and edit roles return the same stored text, so an editor opens with exactly what the
    // cell shows.
    return rows_[size_t(i.row())].text(columns_[i.column()].field);
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return columns_.value(section).title;
    if (o == Qt::Horizontal && role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, o, role);
  }
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!columns_[i.column()].readOnly) f |= Qt::ItemIsEditable;
    return f;
  }
  bool setData(const QModelIndex& i, const QVariant& v, int role) override {
    // Returning false leaves both settemp and the cached row as they were, so the cell goes back
    // to its old value.
    if (role != Qt::EditRole || !(flags(i) & Qt::ItemIsEditable)) return false;
    if (!printing::hasStore() || !scratch().hasTable(kSettemp)) return false;  // an editor closing after the window
    const GridColumn& c = columns_[i.column()];
    QVariant value;
    if (c.number) {
      bool ok = false;
      // Surrounding blanks are accepted, so " 80 " is stored as 80, while an empty cell or "80.5"
      // fails the conversion and is refused.
      value = v.toString().trimmed().toInt(&ok);
      if (!ok) return false;
    } else {
      // The columns are plain TEXT without a length, so the limit is applied here: 20 characters
      // for beg and 50 for the others, as appendChosen does for the texts it inserts.
      value = v.toString().left(textLimit(c.field));
    }
    // The field name comes from the fixed column list above, never from the user.
    scratch().exec(QStringLiteral("UPDATE settemp SET %1 = ? WHERE rowid = ?").arg(c.field), {value, rows_[size_t(i.row())].integer("rid")});
    // The cached row is replaced by what the database now holds. The dereference needs the row to
    // exist still, which is why code that deletes settemp rows commits the open editor before the
    // delete and refreshes the model after it.
    rows_[size_t(i.row())] = *scratch().queryOne(QStringLiteral("SELECT rowid AS rid, * FROM settemp WHERE rowid = ?"),
                                                 {rows_[size_t(i.row())].integer("rid")});
    Q_EMIT dataChanged(index(i.row(), 0), index(i.row(), columnCount() - 1));
    return true;
  }

 private:
  QList<GridColumn> columns_;
  std::vector<db::Row> rows_;
};

// Columns with a pick list edit in a combo box that also takes typed text; the open editor can be
// committed from outside (确定 commits a pending edit first).
class PickListDelegate : public QStyledItemDelegate {
 public:
  PickListDelegate(QList<GridColumn> columns, QObject* parent) : QStyledItemDelegate(parent), columns_(std::move(columns)) {
    // An editor the view closed (focus left it, Enter) is the view's no more, though it lives until
    // its deferred delete: committing it again would hand the view an editor it does not own.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
      if (open_ == editor) open_ = nullptr;
    });
  }

  // The view calls this const method whenever a cell starts being edited, so open_ is mutable. It
  // is a QPointer and becomes null by itself if the editor is destroyed without being closed
  // first.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = nullptr;
    const QStringList& picks = columns_.value(index.column()).picks;
    if (picks.isEmpty()) {
      editor = QStyledItemDelegate::createEditor(parent, option, index);
    } else {
      auto* box = new QComboBox(parent);
      box->setEditable(true);
      box->addItems(picks);
      editor = box;
    }
    open_ = editor;
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // Setting the edit text instead of an index also shows a value that is not in the pick list.
    if (auto* box = qobject_cast<QComboBox*>(editor)) return box->setEditText(index.data(Qt::EditRole).toString());
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      model->setData(index, box->currentText(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }
  // Ends the running edit at once. commitData makes the view call setModelData, which reaches
  // SettempModel::setData and updates settemp before this returns; closeEditor then releases the
  // widget without opening a neighbouring cell. Without an open editor it does nothing.
  void commitOpen() {
    if (!open_) return;
    QWidget* editor = open_;
    // Cleared before the signals go out, so a nested call finds nothing left to commit.
    open_ = nullptr;
    Q_EMIT commitData(editor);
    Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
  }

 private:
  QList<GridColumn> columns_;
  mutable QPointer<QWidget> open_;
};

}  // namespace dialogs

using dialogs::PickListDelegate;
using dialogs::SettempModel;

TFset::TFset(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fset"));
  setWindowTitle(QStringLiteral("设置"));
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(700, 500);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 2, 4, 4);
  v->setSpacing(2);
  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("Panel1"));
  top->setFixedHeight(20);
  Label1 = new QLabel(QStringLiteral("[可选项目]："), top);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(4, 3);
  Label2 = new QLabel(QStringLiteral("[被选项目]："), top);
  Label2->setObjectName(QStringLiteral("Label2"));
  v->addWidget(top);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);
  CheckListBox1 = new QListWidget(Splitter1);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  DBGrid1 = new QTableView(Splitter1);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->verticalHeader()->hide();
  DBGrid1->verticalHeader()->setDefaultSectionSize(20);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                           QAbstractItemView::SelectedClicked);
  Splitter1->addWidget(CheckListBox1);
  Splitter1->addWidget(DBGrid1);
  Splitter1->setSizes({200, 490});
  v->addWidget(Splitter1, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(4);
  auto button = [this, bottom](const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // Keeps Enter, which also ends a cell edit, from pressing one of these buttons as the dialog's
    // default.
    b->setAutoDefault(false);
    b->setFixedSize(81, 25);
    bottom->addWidget(b);
    return b;
  };
  bottom->addStretch(1);
  SpeedButton19 = button(QStringLiteral("SpeedButton19"), QStringLiteral("确定(&O)"));
  SpeedButton20 = button(QStringLiteral("SpeedButton20"), QStringLiteral("取消(&C)"));
  SpeedButton1 = button(QStringLiteral("SpeedButton1"), QStringLiteral("全选(&A)"));
  SpeedButton2 = button(QStringLiteral("SpeedButton2"), QStringLiteral("全清(&E)"));
  SpeedButton3 = button(QStringLiteral("SpeedButton3"), QStringLiteral("添加项目(&I)"));
  SpeedButton4 = button(QStringLiteral("SpeedButton4"), QStringLiteral("删除项目(&D)"));
  SpeedButton5 = button(QStringLiteral("SpeedButton5"), QStringLiteral("帮助(&H)"));
  // Help has no pages; the custom-field buttons show when the window opens on an entry part.
  for (QPushButton* b : {SpeedButton3, SpeedButton4, SpeedButton5}) b->hide();
  v->addLayout(bottom);

  connect(SpeedButton19, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton19Click(); }); });
  connect(SpeedButton20, &QPushButton::clicked, this, [this] { reject(); });
  connect(SpeedButton3, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton3Click(); }); });
  connect(SpeedButton4, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton4Click(); }); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { client::guarded([this] { SelectAllClick(); }); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { client::guarded([this] { ClearAllClick(); }); });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // itemChanged also fires when code changes an item's flags or check state. filling_ marks
    // those changes, so that filling the list does not append rows to settemp a second time.
    if (filling_) return;
    client::guarded([this, item] { CheckListBox1ClickCheck(CheckListBox1->row(item)); });
  });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { placeLabel2(); });
}

TFset::~TFset() {
  // shown_ is still set here only if the dialog is destroyed without having gone through done();
  // otherwise the table has already been dropped.
  if (shown_ && printing::hasStore()) printing::dropTable(printing::store().tables(), dialogs::kSettemp);
}

QString TFset::table() const { return entryKind() ? QStringLiteral("writeset") : QStringLiteral("readset"); }
// For query parts the part name itself is the setname. For entry parts "细表" selects the detail
// fields, and any other value, the empty one included, selects the main table's fields.
QString TFset::setname() const {
  if (!entryKind()) return ReadsetPart;
  return WritesetPart == QStringLiteral("细表") ? QStringLiteral("细表字段") : QStringLiteral("主表字段");
}
// Name of the flag column that marks a row as chosen; it holds the text 'true' or 'false'.
QString TFset::chosenColumn() const { return entryKind() ? QStringLiteral("ifw") : QStringLiteral("ifr"); }
QString TFset::layoutPath() const { return entryKind() ? client::writesetPath() : client::readsetPath(); }

void TFset::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  placeLabel2();
  // A repeated show event while the dialog is open must not rebuild settemp, as that would discard
  // the user's changes. done() clears shown_, so the next opening loads afresh.
  if (shown_) return;
  client::guarded([this] { FormShow(); });
}

// The grid's position is mapped to dialog coordinates, but Label2 lives in the top panel, which
// the layout margin puts 4 pixels from the left. A grid starting at x = 209 therefore gives 205
// inside the panel, flush with the grid's edge.
void TFset::placeLabel2() { Label2->move(DBGrid1->mapTo(this, QPoint(0, 0)).x() - 4, 3); }

void TFset::FormShow() {
  // Set before any work, so that if a later step throws, the destructor or done() still drops
  // settemp.
  shown_ = true;
  // Custom fields belong to entry layouts and to the super user; nobody else sees the buttons.
  const bool fields = entryKind() && superUser();
  for (QPushButton* b : {SpeedButton3, SpeedButton4}) {
    b->setVisible(fields);
    b->setEnabled(fields);
  }
  // settemp anew.
  db::Connection& work = dialogs::scratch();
  printing::dropTable(work, dialogs::kSettemp);
  work.exec(QStringLiteral("CREATE TABLE settemp (ord INTEGER, width INTEGER, height INTEGER, lft INTEGER, tp INTEGER, "
                           "cfname TEXT, idstring TEXT, def TEXT, beg TEXT)"));
  // Stays set until the list is complete: adding and ticking items below reports itemChanged,
  // while the settemp rows are inserted here directly.
  filling_ = true;
  CheckListBox1->clear();
  rows_.clear();
  // The table of an entry part, whose custom fields the part gets first.
  if (entryKind()) {
    const QString tableRow = WritesetPart == QStringLiteral("细表") ? QStringLiteral("细表名") : QStringLiteral("主表名");
    {
      // The inner block closes this read-only connection before SyncCustomFields runs. If the part
      // has no row naming its table, TableName keeps the value it had.
      db::Connection layouts(layoutPath(), db::OpenMode::ReadOnly);
      if (auto r = layouts.queryOne(QStringLiteral("SELECT etname FROM writeset WHERE wname = ? AND setname = ?"), {LayoutName, tableRow}))
        TableName = r->text("etname");
    }
  }
  // A part whose custom fields could not be written opens with an empty list.
  const bool synced = !entryKind() || TableName.isEmpty() || SyncCustomFields();
  // The part's captioned rows in ord order; the chosen ones numbered 1, 2, 3 … in settemp.
  if (synced) rows_ = readPartRows();
  int ord = 0;
  for (const PartRow& p : std::as_const(rows_)) {
    addListItem(p);
    if (p.chosen) {
      const auto same = CheckListBox1->findItems(p.cfname, Qt::MatchExactly);
      if (!same.isEmpty()) same.first()->setCheckState(Qt::Checked);
      appendChosen(p, ++ord);
    }
  }
  filling_ = false;
  // The grid.
  const auto columns = dialogs::gridColumns(entryKind());
  // Model and delegate are made at the first opening and keep the columns of that time, so one
  // dialog object must stay with either entry or query parts.
  if (!model_) {
    model_ = new SettempModel(columns, this);
    delegate_ = new PickListDelegate(columns, this);
    DBGrid1->setModel(model_);
    DBGrid1->setItemDelegate(delegate_);
  }
  model_->refresh();
  for (int c = 0; c < columns.size(); ++c) DBGrid1->setColumnWidth(c, columns[c].width);
}

// Loads the part's rows from the layout database. Rows with a null or empty cfname are left out,
// since the list and rowByCaption work by caption. Table and column names come from fixed strings
// in the code; the layout and part names are bound.
QList<TFset::PartRow> TFset::readPartRows() {
  db::Connection layouts(layoutPath(), db::OpenMode::ReadOnly);
  const QString name = entryKind() ? QStringLiteral("wname") : QStringLiteral("rname");
  const auto found = layouts.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ? AND setname = ? AND coalesce(cfname, '') <> '' "
                                                  "ORDER BY ord, rowid")
                                       .arg(table(), name),
                                   {LayoutName, setname()});
  QList<PartRow> out;
  for (const db::Row& r : found) {
    PartRow p;
    p.cfname = r.text("cfname");
    p.idstring = r.text("idstring");
    p.def = r.text("def");
    p.beg = r.text("beg");
    p.require = r.text("require");
    // ifkey, wkind and height are read for entry layouts only; for query layouts they stay empty
    // or 0, so later code can use a PartRow without asking its kind.
    p.ifkey = entryKind() ? r.text("ifkey") : QString();
    p.ifcanw = r.text("ifcanw");
    p.efname = r.text("efname");
    p.etname = r.text("etname");
    p.wkind = entryKind() ? r.text("wkind") : QString();
    p.ord = int(r.integer("ord"));
    p.width = int(r.integer("width"));
    p.height = entryKind() ? int(r.integer("height")) : 0;
    p.lft = int(r.integer("lft"));
    p.tp = int(r.integer("tp"));
    // Only the exact text "true" counts; null, empty or differently cased values leave the item
    // unticked.
    p.chosen = r.text(chosenColumn()) == QLatin1String("true");
    out.append(p);
  }
  return out;
}

QListWidgetItem* TFset::addListItem(const PartRow& row) {
  auto* item = new QListWidgetItem(row.cfname, CheckListBox1);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return item;
}

// Copies one layout row into settemp under the given position. idstring is cut to 50 characters,
// so each search by idstring has to cut its value the same way, or a longer one would not be
// found. beg changes from "true" to 是 and from anything else to 否; writeBack turns it back.
void TFset::appendChosen(const PartRow& r, int ord) {
  dialogs::scratch().exec(QStringLiteral("INSERT INTO settemp (ord, width, height, lft, tp, cfname, idstring, def, beg) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {ord, r.width, r.height, r.lft, r.tp, r.cfname.left(50), r.idstring.left(50), r.def.left(50),
                           r.beg == QLatin1String("true") ? QStringLiteral("是") : QStringLiteral("否")});
}

// Returns the first row whose caption matches regardless of case, or null. The pointer goes into
// rows_ and is valid only until that list changes.
const TFset::PartRow* TFset::rowByCaption(const QString& caption) const {
  for (const PartRow& r : rows_)
    if (r.cfname.compare(caption, Qt::CaseInsensitive) == 0) return &r;
  return nullptr;
}

// Brings settemp into line with the item's current check state. It acts on the state and does not
// compare it with settemp, so calling it twice for a ticked item would insert the row twice.
void TFset::CheckListBox1ClickCheck(int index) {
  QListWidgetItem* item = CheckListBox1->item(index);
  if (!item) return;
  // The refresh at the end would throw away a half-typed cell, so it is stored first.
  if (delegate_) delegate_->commitOpen();
  const PartRow* row = rowByCaption(item->text());
  if (!row) return;
  db::Connection& work = dialogs::scratch();
  if (item->checkState() == Qt::Checked) {
    // A new choice goes to the end; with an empty table coalesce yields 0 and the row gets
    // position 1.
    const int highest = int(work.scalar(QStringLiteral("SELECT coalesce(max(ord), 0) FROM settemp")).toLongLong());
    appendChosen(*row, highest + 1);
  } else {
    const auto chosen = work.queryOne(QStringLiteral("SELECT rowid AS rid, ord FROM settemp WHERE idstring = ? COLLATE NOCASE "
                                                     "ORDER BY ord, rowid LIMIT 1"),
                                      {row->idstring.left(50)});
    if (chosen) {
      work.exec(QStringLiteral("DELETE FROM settemp WHERE rowid = ?"), {chosen->integer("rid")});
      // Closes the gap so the positions stay consecutive: with 1, 2, 3, 4 and row 2 removed, 3 and
      // 4 become 2 and 3.
      work.exec(QStringLiteral("UPDATE settemp SET ord = ord - 1 WHERE ord > ?"), {chosen->integer("ord")});
    }
  }
  if (model_) model_->refresh();
}

// Deletes every settemp row with this idstring, ignoring case. The remaining rows keep their ord,
// so 1, 2, 3 without the second stays 1, 3, unlike unticking, which renumbers.
void TFset::removeChosen(const QString& idstring) {
  if (delegate_) delegate_->commitOpen();
  dialogs::scratch().exec(QStringLiteral("DELETE FROM settemp WHERE idstring = ? COLLATE NOCASE"), {idstring.left(50)});
  if (model_) model_->refresh();
}

// The signal is suppressed and the handler called directly, so it runs exactly once whether or not
// the check state really changes.
void TFset::setTicked(QListWidgetItem* item, bool on) {
  filling_ = true;
  item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
  CheckListBox1ClickCheck(CheckListBox1->row(item));
}

// Ticked items must be skipped, because running the handler for them again would append a
// duplicate row. New ones are appended in list order after those already chosen.
void TFset::SelectAllClick() {
  for (int i = 0; i < CheckListBox1->count(); ++i)
    if (CheckListBox1->item(i)->checkState() != Qt::Checked) setTicked(CheckListBox1->item(i), true);
}

void TFset::ClearAllClick() {
  // No such test is needed here: for an item without a settemp row the handler finds nothing to
  // delete.
  for (int i = 0; i < CheckListBox1->count(); ++i) setTicked(CheckListBox1->item(i), false);
}

// Gives "caption|idstring" for each row in grid order, taken from the model's cached rows, so it
// is current as of the last refresh or cell edit. Before the first opening there is no model and
// the list is empty.
QStringList TFset::chosenRows() const {
  QStringList out;
  if (!model_) return out;
  for (const db::Row& r : model_->rows()) out << r.text("cfname") + QLatin1Char('|') + r.text("idstring");
  return out;
}

// Confirms the dialog. The first required item missing from settemp is reported by name and the
// window stays open with all choices kept; the same holds when writeBack returns false. Saved
// becomes true only after a successful commit.
void TFset::SpeedButton19Click() {
  // A pending grid edit first.
  if (delegate_) delegate_->commitOpen();
  db::Connection& work = dialogs::scratch();
  // Required items.
  for (const PartRow& r : std::as_const(rows_)) {
    // Entry parts also treat key fields as required. The lookup goes by idstring because the
    // caption may have been edited in the grid.
    const bool required = r.require == QLatin1String("true") || (entryKind() && r.ifkey == QLatin1String("true"));
    if (!required) continue;
    if (!work.queryOne(QStringLiteral("SELECT 1 FROM settemp WHERE idstring = ? COLLATE NOCASE"), {r.idstring.left(50)})) {
      ui::information(r.cfname + QStringLiteral("为必选项目，请选中。"), this);
      return;
    }
  }
  if (writeBack()) {
    Saved = true;
    accept();
  }
}

// Copies settemp into the layout database: first every captioned row of the part is switched off,
// then each chosen one is switched on with its new values. Returns false if a caption clashes,
// after undoing everything.
bool TFset::writeBack() {
  db::Connection layouts(layoutPath());
  const QString t = table();
  const QString name = entryKind() ? QStringLiteral("wname") : QStringLiteral("rname");
  const QString part = setname();
  // This shared condition carries two placeholders, so statements that use it must bind LayoutName
  // and the part, in that order, at its place in the statement.
  const QString captioned = QStringLiteral("%1 = ? AND setname = ? AND coalesce(cfname, '') <> ''").arg(name);
  // Opened before the rows are switched off, so that a clash found halfway does not leave the part
  // with its items missing.
  db::Transaction tx(layouts);
  // Every captioned row of the part off; unchosen rows keep everything else.
  layouts.exec(QStringLiteral("UPDATE %1 SET %2 = 'false' WHERE %3").arg(t, chosenColumn(), captioned), {LayoutName, part});
  // The chosen rows by identity, in settemp order.
  for (const db::Row& s : dialogs::scratch().query(QStringLiteral("SELECT * FROM settemp ORDER BY ord, rowid"))) {
    const QString id = s.text("idstring");
    // A row without an idstring cannot be matched to a layout row and is passed over, as is one
    // whose target no longer exists.
    if (id.isEmpty()) continue;
    const auto target = layouts.queryOne(
        QStringLiteral("SELECT rowid AS rid, ifcanw FROM %1 WHERE %2 AND idstring = ? COLLATE NOCASE ORDER BY rowid LIMIT 1").arg(t, captioned),
        {LayoutName, part, id});
    if (!target) continue;
    const qint64 rid = target->integer("rid");
    if (entryKind()) {
      layouts.exec(QStringLiteral("UPDATE writeset SET ifw = 'true', ord = ?, width = ?, lft = ?, tp = ?, height = ?, def = ?, beg = ? "
                                  "WHERE rowid = ?"),
                   {s.integer("ord"), s.integer("width"), s.integer("lft"), s.integer("tp"), s.integer("height"), s.text("def"),
                    s.text("beg") == QStringLiteral("是") ? QStringLiteral("true") : QStringLiteral("false"), rid});
    } else if (part == QStringLiteral("查询结果")) {
      // For this part only order and width are saved; edits to the default or the offsets in the
      // grid are not carried over.
      layouts.exec(QStringLiteral("UPDATE readset SET ifr = 'true', ord = ?, width = ? WHERE rowid = ?"),
                   {s.integer("ord"), s.integer("width"), rid});
    } else {
      layouts.exec(QStringLiteral("UPDATE readset SET ifr = 'true', def = ?, ord = ?, width = ?, lft = ?, tp = ? WHERE rowid = ?"),
                   {s.text("def"), s.integer("ord"), s.integer("width"), s.integer("lft"), s.integer("tp"), rid});
    }
    // Only rows that say so may be renamed: the windows find many items by their captions.
    if (target->text("ifcanw") != QLatin1String("true")) continue;
    const QString caption = s.text("cfname");
    // Looks for another row of the same part with this caption. coalesce matters: with a null
    // idstring the comparison would yield null, NOT null is null too, and that row would be
    // missed. Renames made earlier in this transaction count, as do the old captions of rows still
    // to come, so exchanging two captions in one go is refused.
    const bool taken = layouts
                           .queryOne(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND setname = ? AND cfname = ? "
                                                    "AND NOT (coalesce(idstring, '') = ? COLLATE NOCASE)")
                                         .arg(t, name),
                                     {LayoutName, part, caption, id})
                           .has_value();
    if (taken) {
      // Undoes the switching off and all updates made so far. settemp is untouched, so the user
      // can correct the caption and confirm again.
      tx.rollback();
      ui::information(QStringLiteral("项目名称不能相同，请修改。"), this);
      return false;
    }
    layouts.exec(QStringLiteral("UPDATE %1 SET cfname = ? WHERE rowid = ?").arg(t), {caption, rid});
  }
  // A failed commit leaves nothing written; a query part closes anyway, unsaved.
  try {
    tx.commit();
  } catch (const db::Error&) {
    if (tx.active()) tx.rollback();
    if (!entryKind()) reject();
    // Passed on so that SpeedButton19Click reaches neither Saved nor accept(); the error ends up
    // in the guarded wrapper around the click.
    throw;
  }
  return true;
}

// accept(), reject() and closing the window all end here. settemp goes first, so an editor that
// closes late is turned away by the table check in SettempModel::setData. Clearing shown_ lets the
// next show rebuild everything and spares the destructor a second drop.
void TFset::done(int result) {
  if (shown_ && printing::hasStore()) printing::dropTable(printing::store().tables(), dialogs::kSettemp);
  shown_ = false;
  QDialog::done(result);
}
