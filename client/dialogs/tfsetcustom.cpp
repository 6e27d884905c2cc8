// The layout item chooser's custom fields: adding and deleting one, the synchronisation of an entry
// part with the fields defined for its table, and the rebuild of a local table of that name.
#include "tfset.h"

#include "client/dialogs/customfields.h"
#include "client/dialogs/tfdialog.h"
#include "client/session/customcolumns.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "common/rights.h"
#include "platform/db/database.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QSet>

#include <functional>

namespace dialogs::customfield {

// The layout treated apart by the adding of a field: its name is passed to the name dialog as
// input, and its new columns are defined as 实型 instead of 字符型.
const QString kPayLayout = QStringLiteral("工资录入");
const QString kPicked = QStringLiteral("选择");
const QString kTyped = QStringLiteral("手填");
const QString kBackupFirst = QStringLiteral("进行此项操作前，请务必先做数据备份。是否继续？");

using Values = QList<QPair<QString, QVariant>>;

// Column names come from the fixed lists in this file, the values are bound.
void insertRow(db::Connection& c, const QString& table, const Values& values) {
  // The three lists grow in step, so the n-th mark always stands for the n-th name. Values for a
  // and b give "INSERT INTO t (a, b) VALUES (?, ?)" with both values in params.
  QStringList names;
  QStringList marks;
  QVariantList params;
  for (const auto& [name, value] : values) {
    names << name;
    marks << QStringLiteral("?");
    params << value;
  }
  c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
         params);
}

// The part row of a custom field, as adding writes it; the synchronisation changes a few values.
Values partRow(const QString& layout, const QString& setname, const QString& efname, const QString& idstring, const QString& caption) {
  // The defaults describe a typed item with ord 1000. Callers change single values through set()
  // or makePicked() before the insert; the synchronisation, for example, empties ifcanw and gives
  // typed fields ord 100.
  return {{"wname", layout},      {"setname", setname},   {"efname", efname},      {"idstring", idstring}, {"cfname", caption},
          {"ifw", "false"},       {"ifcanw", "true"},     {"ord", 1000},           {"ifkey", "false"},     {"site", "上"},
          {"bxwrite", "false"},   {"width", 120},         {"wkind", kTyped},       {"wobject", "dbedit"},  {"readonly", "false"},
          {"require", "false"},   {"ifonly", "false"},    {"beg", "false"}};
}

// Replaces the value when the column is already in the list and appends it otherwise, so an
// overridden default never puts the same column into the INSERT twice.
void set(Values& values, const QString& name, const QVariant& value) {
  for (auto& v : values)
    if (v.first == name) {
      v.second = value;
      return;
    }
  values.append({name, value});
}

// The picked head field's link to its dictionary list; the caption is a literal that cannot change
// the condition.
QString dictionaryCondition(const QString& caption) {
  // Doubling the quotes keeps the caption inside its literal: a'b becomes pname='a''b'. The
  // condition is stored as text in xzparam, so the caption cannot be bound as a parameter here.
  QString literal = caption;
  literal.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QStringLiteral("mkey='数据字典' and pname='") + literal + QLatin1Char('\'');
}

// Turns a partRow() row into a picked one. The xzname written here must stay equal to the rname
// that addDictionaryPicker() uses, caption + 选择, or the field would point to a picker that does
// not exist.
void makePicked(Values& row, const QString& caption) {
  set(row, "etname", "pvalue");
  set(row, "wkind", kPicked);
  set(row, "xzname", QString(caption + QStringLiteral("选择")));
  set(row, "xzparam", dictionaryCondition(caption));
}

// Only the name is bound. The table and column become part of the SQL text, so callers pass fixed
// names.
bool hasRows(db::Connection& c, const QString& table, const QString& nameColumn, const QString& name) {
  return c.queryOne(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, nameColumn), {name}).has_value();
}

// The dictionary entry layout C录入 over systemparam.
void addDictionaryLayout(db::Connection& w, const QString& caption, bool synchronised) {
  // Two rows make up the layout: one names the table, the other its single field pvalue under the
  // caption. No transaction is opened here; the caller's covers both rows together with the part
  // row. A synchronised layout differs only in an empty ifcanw and beg "false".
  const QString name = caption + QStringLiteral("录入");
  insertRow(w, "writeset", {{"wname", name}, {"setname", "主表名"}, {"etname", "systemparam"}});
  insertRow(w, "writeset",
            {{"wname", name},       {"setname", "主表字段"},  {"efname", "pvalue"},
             {"idstring", "pvalue"}, {"cfname", caption},      {"ifw", "true"},
             {"ifcanw", synchronised ? QVariant() : QVariant("true")},
             {"beg", synchronised ? "false" : "true"},
             {"ord", 1},             {"width", 300},           {"ifkey", "false"},
             {"site", "上"},          {"bxwrite", "false"},     {"wkind", kTyped},
             {"wobject", "dbedit"},  {"readonly", "false"},    {"require", "false"},
             {"ifonly", "false"}});
}

// The picker definition C选择 over systemparam.
void addDictionaryPicker(db::Connection& r, const QString& caption) {
  // One row names the table and two name the result columns: id with an empty caption at ord 0,
  // then pvalue under the field's caption at ord 1.
  const QString name = caption + QStringLiteral("选择");
  insertRow(r, "readset", {{"rname", name}, {"setname", "查询表名"}, {"etname", "systemparam"}});
  insertRow(r, "readset", {{"rname", name}, {"setname", "查询结果"}, {"ord", 0}, {"efname", "id"}, {"cfname", ""}});
  insertRow(r, "readset", {{"rname", name}, {"setname", "查询结果"}, {"ord", 1}, {"efname", "pvalue"}, {"cfname", caption}, {"width", 300}});
}

// writeset and readset are two files: the picker goes first and is taken back when the layout rows
// cannot be written, so neither stays without the other.
bool writeLayoutRows(const std::function<void(db::Connection&)>& layoutRows, const QString& pickerOf) {
  // Becomes true only after the picker's commit, so a failure while writing the picker itself
  // deletes nothing. The take-back removes all readset rows of that rname; callers may therefore
  // pass pickerOf only when no such picker existed before. SpeedButton3Click ensures this with
  // hasPickedLayouts(), SyncCustomFields with needsPicker.
  bool pickerWritten = false;
  try {
    if (!pickerOf.isEmpty()) {
      db::Connection r(client::readsetPath());
      db::Transaction t(r);
      addDictionaryPicker(r, pickerOf);
      t.commit();
      pickerWritten = true;
    }
    db::Connection w(client::writesetPath());
    db::Transaction t(w);
    layoutRows(w);
    t.commit();
    return true;
  } catch (const std::exception&) {
    if (pickerWritten) {
      // An error during the take-back is swallowed, because the caller is told of the failure by
      // the false result either way.
      try {
        db::Connection r(client::readsetPath());
        r.exec(QStringLiteral("DELETE FROM readset WHERE rname = ?"), {QString(pickerOf + QStringLiteral("选择"))});
      } catch (const std::exception&) {
      }
    }
    return false;
  }
}

QString dataDir() { return QFileInfo(client::writesetPath()).absolutePath(); }

// Column names of the table on the server and in the local table of that name, lower-cased.
QSet<QString> knownColumns(const QString& table) {
  QSet<QString> out;
  // The name is put into the SQL text and into a file path below, so one that isLocalTableName()
  // rejects must not get that far. The result is then empty.
  if (!isLocalTableName(table)) return out;
  if (client::hasConnection()) {
    try {
      // Only the column names of the result are used; its rows are of no interest.
      for (const auto& c : client::connection().open(1, QStringLiteral("select * from ") + table + QStringLiteral(" where id=0")).columns)
        out.insert(c.name.toLower());
    } catch (const std::exception&) {
      // No such table on the server: the op refuses it.
    }
  }
  const QString path = QDir(dataDir()).filePath(table + QStringLiteral(".db"));
  if (QFileInfo::exists(path)) {
    db::Connection c(path, db::OpenMode::ReadOnly);
    for (const db::Column& col : c.tableColumns(table)) out.insert(col.name.toLower());
  }
  return out;
}

// The server's column; false ends the operation (a refusal shows the server's message). Sets
// that could not be changed are named, and the operation goes on: their windows show the field
// read-only.
bool changeServerColumn(bool add, const QString& table, const QString& column, QWidget* parent) {
  // Without a connection there is no server column to change, and the caller goes on with the
  // local table and the layout rows.
  if (!client::hasConnection()) return true;
  try {
    const QStringList failed = client::ChangeCustomColumn(add, table, column);
    if (!failed.isEmpty())
      ui::information((add ? QStringLiteral("以下帐套未能添加此项目：") : QStringLiteral("以下帐套未能删除此项目：")) +
                          failed.join(QStringLiteral("，")),
                      parent);
    return true;
  } catch (const transport::ServerError& e) {
    ui::information(e.message(), parent);
    return false;
  }
}

// A picked item's entry and picker layouts, 录入 and 选择 of its caption, are there already.
bool hasPickedLayouts(const QString& caption) {
  // Either one is enough to refuse the caption. Both are found by name alone, so a second field of
  // the same caption would mix its rows with the existing ones.
  db::Connection w(client::writesetPath(), db::OpenMode::ReadOnly);
  db::Connection r(client::readsetPath(), db::OpenMode::ReadOnly);
  return hasRows(w, "writeset", "wname", caption + QStringLiteral("录入")) || hasRows(r, "readset", "rname", caption + QStringLiteral("选择"));
}

// The next custom field number, 0 when none is left: one whose column the table has already, here or
// on the server, is passed over.
int takeFieldNumber(const QString& table) {
  const QSet<QString> columns = knownColumns(table);
  // A number counts as taken when a column with any of the three prefixes carries it: with abcyf12
  // in the table, 12 is passed over although abc12 is free. The prefixes are lower case because
  // knownColumns() lower-cases its names.
  const auto taken = [&columns](int n) {
    for (const QString& prefix : {QStringLiteral("abc"), QStringLiteral("abcyf"), QStringLiteral("abcyk")})
      if (columns.contains(prefix + QString::number(n))) return true;
    return false;
  };
  db::Connection local(client::localTablePath(QStringLiteral("systemset.db")));
  return dialogs::takeCustomFieldNumber(local, taken);
}

// The new column's row in the local column definitions.
void addFieldDefinition(const QString& table, const QString& caption, const QString& column, const QString& type, bool picked) {
  // SyncCustomFields reads these rows to give the field to other entry parts over the same table,
  // so a field without one stays known only to the part it was added in.
  db::Connection defs(client::localTablePath(QStringLiteral("databaseset.db")));
  insertRow(defs, "databaseset",
            {{"etname", table},
             {"cfname", caption},
             {"efname", column},
             {"ftype", type},
             {"fsize", 70},
             {"wkind", picked ? kPicked : kTyped}});
}

}  // namespace dialogs::customfield

using namespace dialogs::customfield;

bool TFset::superUser() const { return client::sessionUserName() == common::kSuperUser; }

bool TFset::RebuildTable(const QString& table, const QString& column, bool add) {
  if (dialogs::rebuildLocalTable(dataDir(), table, column, add) != dialogs::Rebuilt::Failed) return true;
  ui::information(QStringLiteral("请别的用户都停止操作本软件。"), this);
  return false;
}

void TFset::SpeedButton3Click() {
  if (!superUser()) {
    ui::information(QStringLiteral("只有超级用户才有此项操作的权限。"), this);
    return;
  }
  if (!entryKind() || TableName.isEmpty()) return;
  if (!ui::confirm(kBackupFirst, this)) return;
  QStringList results;
  {
    TFdialog dialog(this);
    dialog.DialogKind = QStringLiteral("数据库项目名称");
    if (LayoutName == kPayLayout) dialog.Inputs = {kPayLayout};
    dialog.exec();
    results = dialog.Results;
  }
  // Fewer than two results or an empty caption ends the operation silently, before anything has
  // changed. The first result is the caption, the second the kind.
  if (results.size() < 2 || results.at(0).isEmpty()) return;
  const QString caption = results.at(0);
  const QString kind = results.at(1);
  // Captions must be unique within the part because list entries are matched to their rows by
  // caption, as in showAddedItem() and SpeedButton4Click(). All rows of the part are compared, the
  // unticked ones too.
  for (const PartRow& r : std::as_const(rows_))
    if (r.cfname == caption) {
      ui::information(QStringLiteral("项目名称不能重复，请重新输入。"), this);
      return;
    }
  const bool head = WritesetPart != QStringLiteral("细表");
  // This comes before a number is taken or a column is made, so a refused caption leaves nothing
  // behind.
  if (kind == kPicked && hasPickedLayouts(caption)) {
    ui::information(QStringLiteral("此项目已经添加过，请重新输入。"), this);
    return;
  }
  const int number = takeFieldNumber(TableName);
  if (number == 0) {
    ui::information(QStringLiteral("操作失败。"), this);
    return;
  }
  // Set before the first change and not at the end: a later step may fail when the column already
  // exists, and the opener must rebuild its window then too.
  Saved = true;
  const QString column = dialogs::customFieldColumn(number, LayoutName, kind);
  // The order matters: the column is made on the server and in the local table before the
  // definition and the layout rows name it. A refusal at either step ends the operation before any
  // row refers to the column.
  if (!changeServerColumn(true, TableName, column, this)) return;
  if (!RebuildTable(TableName, column, true)) return;
  // Only a head field gets the dictionary link with its layout and picker. A picked kind chosen in
  // a 细表 part is defined and written as 手填.
  const bool picked = kind == kPicked && head;
  addFieldDefinition(TableName, caption, column, LayoutName == kPayLayout ? QStringLiteral("实型") : QStringLiteral("字符型"), picked);
  // The idstring is built from the number alone, so number 12 gives ABC12 whatever column name
  // customFieldColumn() returned.
  const QString idstring = QStringLiteral("ABC") + QString::number(number);
  // The part row and the dictionary layout are written in the one writeset transaction that
  // writeLayoutRows() opens, so the field does not appear without its layout.
  const bool written = writeLayoutRows(
      [&](db::Connection& w) {
        Values row = partRow(LayoutName, setname(), column, idstring, caption);
        if (picked) makePicked(row, caption);
        insertRow(w, "writeset", row);
        if (picked) addDictionaryLayout(w, caption, false);
      },
      picked ? caption : QString());
  if (!written) {
    ui::information(QStringLiteral("操作失败。"), this);
    return;
  }
  showAddedItem(caption);
}

// The new item, unticked, at the end of the list.
void TFset::showAddedItem(const QString& caption) {
  // Replaces the whole list, so a pointer into rows_ obtained earlier, for example from
  // rowByCaption(), must not be used after this.
  rows_ = readPartRows();
  for (const PartRow& r : std::as_const(rows_))
    if (r.cfname == caption) {
      // Set while code, not the user, changes the list; the removal in SpeedButton4Click() does
      // the same.
      filling_ = true;
      addListItem(r);
      filling_ = false;
      break;
    }
}

void TFset::SpeedButton4Click() {
  if (!superUser()) {
    ui::information(QStringLiteral("只有超级用户才有此项操作的权限。"), this);
    return;
  }
  if (!entryKind() || TableName.isEmpty()) return;
  QListWidgetItem* item = CheckListBox1->currentItem();
  // In Qt the current item need not be selected, so both are checked before something is deleted.
  if (!item || !item->isSelected()) {
    ui::information(QStringLiteral("请先选中需要删除的项目。"), this);
    return;
  }
  const QString selected = item->text();
  const PartRow* found = rowByCaption(selected);
  if (!found) return;
  // Upper-case ABC in efname marks a custom field. The test is case-sensitive, and
  // SyncCustomFields looks for the same mark.
  if (!found->efname.contains(QStringLiteral("ABC"))) {
    ui::information(QStringLiteral("此项目为系统项目不能删除。"), this);
    return;
  }
  if (found->etname.contains(QStringLiteral("customer"))) {
    ui::information(QStringLiteral("此项目不能删除。"), this);
    return;
  }
  // The questions come one after another, and the first refusal ends the operation while nothing
  // has changed and Saved is still untouched.
  for (const QString& question : {kBackupFirst, QStringLiteral("删除项目将同时删除此项目所包含的数据，是否真的删除？"),
                                  QStringLiteral("请再次确认是否真的删除？")})
    if (!ui::confirm(question, this)) return;
  Saved = true;
  // Starts from the row that rowByCaption() returned and gives way to the first row whose caption
  // equals the list text exactly.
  PartRow exact = *found;
  for (const PartRow& r : std::as_const(rows_))
    if (r.cfname == selected) {
      exact = r;
      break;
    }
  const QString efname = exact.efname;
  const QStringList parts = efname.split(QLatin1Char(','));
  // An efname may be a comma-separated list whose second part is the column: "x,ABC12" gives
  // ABC12, while a plain ABC12 is used as it is. The deletes below still compare the whole efname,
  // as the rows store it.
  const QString column = parts.size() > 1 ? parts.at(1) : efname;
  if (!changeServerColumn(false, TableName, column, this)) return;
  if (!RebuildTable(TableName, column, false)) return;
  {
    db::Connection defs(client::localTablePath(QStringLiteral("databaseset.db")));
    // The definition has to go as well, or the next SyncCustomFields() would give the part a row
    // for the deleted field again.
    defs.exec(QStringLiteral("DELETE FROM databaseset WHERE etname = ? AND efname = ?"), {TableName, efname});
  }
  const bool picked = exact.wkind == kPicked;
  // Only this layout's part loses the field; the dictionary layout and picker go with a picked one.
  bool written = false;
  try {
    db::Connection w(client::writesetPath());
    db::Transaction t(w);
    w.exec(QStringLiteral("DELETE FROM writeset WHERE wname = ? AND setname = ? AND efname = ?"), {LayoutName, setname(), efname});
    if (picked) w.exec(QStringLiteral("DELETE FROM writeset WHERE wname = ?"), {QString(exact.cfname + QStringLiteral("录入"))});
    t.commit();
    // Set as soon as the writeset commit is through. An error while deleting the picker afterwards
    // therefore shows no 操作失败, and the list is still brought up to date.
    written = true;
    if (picked) {
      db::Connection r(client::readsetPath());
      r.exec(QStringLiteral("DELETE FROM readset WHERE rname = ?"), {QString(exact.cfname + QStringLiteral("选择"))});
    }
  } catch (const std::exception&) {
  }
  if (!written) {
    ui::information(QStringLiteral("操作失败。"), this);
    return;
  }
  // The chosen items keep their positions: a gap where the field was.
  removeChosen(exact.idstring);
  rows_ = readPartRows();
  filling_ = true;
  // takeItem() hands the item over to the caller, so it must be deleted here.
  delete CheckListBox1->takeItem(CheckListBox1->row(item));
  filling_ = false;
}

// Compares the fields defined for TableName with those the part already has and inserts the
// missing ones, so a repeated run adds nothing new. Only layout rows are written; no column is
// created. Each field is committed on its own, so the ones added before a failure stay.
bool TFset::SyncCustomFields() {
  try {
    std::vector<db::Row> defined;
    {
      db::Connection defs(client::localTablePath(QStringLiteral("databaseset.db")), db::OpenMode::ReadOnly);
      defined = defs.query(QStringLiteral("SELECT cfname, efname, wkind FROM databaseset WHERE etname = ? AND instr(efname, 'ABC') > 0 "
                                          "ORDER BY rowid"),
                           {TableName});
    }
    QSet<QString> present;
    {
      db::Connection w(client::writesetPath(), db::OpenMode::ReadOnly);
      // Names are compared in lower case, so a row that differs from the definition only in the
      // case of other letters counts as present.
      for (const db::Row& r : w.query(QStringLiteral("SELECT efname FROM writeset WHERE wname = ? AND setname = ? AND instr(efname, 'ABC') > 0"),
                                      {LayoutName, setname()}))
        present.insert(r.text("efname").toLower());
    }
    const bool head = WritesetPart != QStringLiteral("细表");
    for (const db::Row& d : defined) {
      const QString efname = d.text("efname");
      if (present.contains(efname.toLower())) continue;
      const QString caption = d.text("cfname");
      const QString wkind = d.text("wkind");
      // Here the efname also serves as the idstring, unlike in SpeedButton3Click, which builds it
      // from the field number.
      Values row = partRow(LayoutName, setname(), efname, efname, caption);
      set(row, "ifcanw", QVariant());
      if (wkind == kTyped) {
        set(row, "ord", 100);
        db::Connection w(client::writesetPath());
        insertRow(w, "writeset", row);
      } else if (wkind == kPicked) {
        set(row, "wkind", kPicked);
        // The layout and the picker are checked separately, as another part may already have
        // brought them along; only what is lacking gets written. In a 细表 part both stay false, and
        // the row is marked 选择 without a dictionary link.
        bool needsLayout = false;
        bool needsPicker = false;
        if (head) {
          makePicked(row, caption);
          // Both read-only connections end with this block, before writeLayoutRows() opens the
          // same files for writing.
          db::Connection w(client::writesetPath(), db::OpenMode::ReadOnly);
          db::Connection r(client::readsetPath(), db::OpenMode::ReadOnly);
          needsLayout = !hasRows(w, "writeset", "wname", caption + QStringLiteral("录入"));
          needsPicker = !hasRows(r, "readset", "rname", caption + QStringLiteral("选择"));
        }
        const bool written = writeLayoutRows(
            [&](db::Connection& w) {
              insertRow(w, "writeset", row);
              if (needsLayout) addDictionaryLayout(w, caption, true);
            },
            needsPicker ? caption : QString());
        if (!written) return false;
      } else {
        // A definition of any other kind is passed over and does not make the result false.
        continue;
      }
      // Keeps a second definition of the same column from adding a second row in this run.
      present.insert(efname.toLower());
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
