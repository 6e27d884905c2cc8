// The custom tab of the query window: composing a condition text, running it through the custom
// definition, and saving and loading it.
#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/query/categorynavigation.h"
#include "client/query/customtab.h"
#include "client/query/customtabpanel.h"
#include "client/query/tfquery.h"
#include "client/query/translatecondition.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "common/rights.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QToolButton>

namespace {

// These captions are written between brackets into the condition text as they stand. The last two
// need no value and must match the strings in noValue.
const QStringList kOperators{"小于", "小于等于", "等于", "不等于", "大于等于", "大于", "包含", "不包含", "为空或为零", "不为空"};
const QString kFilter = QStringLiteral("查询条件 (*.sql)");

// The parent given owns the button. Connecting its click is left to the caller.
QToolButton* tabButton(const char* name, const QString& caption, QWidget* parent, int x, int y) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setAutoRaise(true);
  b->setGeometry(x, y, 78, 22);
  return b;
}

// Decides in two places whether a value belongs to the condition: ComboBox2Change removes the
// value editor, and SpeedButton4Click leaves the value out of the text.
bool noValue(const QString& op) { return op == QStringLiteral("为空或为零") || op == QStringLiteral("不为空"); }

}  // namespace

// Runs once, from BuildCustomTab, while ComboBox1 is still null. Memo1 and SpeedButton6 are only
// connected here, so they must exist beforehand.
void TFquery::makeCustomControls() {
  QWidget* t = TabSheet2;
  CheckBox1 = new QCheckBox(QStringLiteral("("), t);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(8, 6, 32, 20);
  ComboBox1 = new QComboBox(t);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(40, 4, 120, 22);
  ComboBox2 = new QComboBox(t);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->setGeometry(164, 4, 90, 22);
  ComboBox2->addItems(kOperators);
  // Filling a combo box selects its first item; -1 undoes that, so the user has to choose an
  // operator. The signals are connected further down and do not fire for this.
  ComboBox2->setCurrentIndex(-1);
  CheckBox2 = new QCheckBox(QStringLiteral(")"), t);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox2->setGeometry(380, 6, 32, 20);
  SpeedButton4 = tabButton("SpeedButton4", QStringLiteral("添加(&I)"), t, 470, 4);
  RadioButton1 = new QRadioButton(QStringLiteral("并且"), t);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setGeometry(8, 28, 60, 20);
  RadioButton2 = new QRadioButton(QStringLiteral("或者"), t);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  RadioButton2->setGeometry(70, 28, 60, 20);
  // The first condition has nothing to be joined to, so both joining words stay off until
  // Memo1Change sees text.
  RadioButton1->setEnabled(false);
  RadioButton2->setEnabled(false);
  SpeedButton12 = tabButton("SpeedButton12", QStringLiteral("按类查询(&T)"), t, 550, 52);
  SpeedButton12->setEnabled(false);  // for the kinds browsed by category, from the show on
  SpeedButton5 = tabButton("SpeedButton5", QStringLiteral("重置(&R)"), t, 470, 78);
  Speedutton2 = tabButton("Speedutton2", QStringLiteral("保存条件(&S)"), t, 550, 78);
  SpeedButton13 = tabButton("SpeedButton13", QStringLiteral("装入条件(&O)"), t, 470, 104);

  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton4Click(); }); });
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1Change(); });
  connect(SpeedButton6, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton6Click(); }); });
  connect(SpeedButton12, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton12Click(SpeedButton12); }); });
  connect(SpeedButton5, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton5Click(); }); });
  connect(Speedutton2, &QToolButton::clicked, this, [this] { client::guarded([this] { Speedutton2Click(); }); });
  connect(SpeedButton13, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton13Click(); }); });
}

// Reads the captioned rows without a qstring. Rows with a qstring are fixed clauses, which
// readCustomDefinition collects when the query runs, so the user is not offered them as fields.
// Pointers handed out by customField and fieldTagged end with the clear here.
void query::CustomTabPanel::loadCustomFields() {
  customFields_.clear();
  db::Connection local(q_.readsetPath(), db::OpenMode::ReadOnly);
  for (const db::Row& r : local.query(QStringLiteral("select * from readset where rname=? and setname='查询条件' and cfname<>'' "
                                                     "and coalesce(qstring,'')='' order by rowid"),
                                      {query::customDefinitionName(q_.QueryKind)}))
    customFields_.append({int(r.integer("ord")), r.text("cfname"), r.text("ftype"), r.text("wobject"), r.text("xzparam"), int(r.integer("width")),
                          r.text("xzname"), r.text("efname"), r.text("etname")});
}

// Can be called again: the controls are made the first time only, while the fields and the list of
// captions are read anew on each call.
void TFquery::BuildCustomTab() {
  if (!ComboBox1) makeCustomControls();
  customTab_->loadCustomFields();
  // Clearing and refilling the list changes the current index, which would otherwise run
  // ComboBox1Change in the middle of the filling.
  const QSignalBlocker block(ComboBox1);
  ComboBox1->clear();
  for (const query::CustomTabPanel::CustomField& f : customTab_->fields()) ComboBox1->addItem(f.cfname);
  ComboBox1->setCurrentIndex(-1);
  // An opener's preset text counts as the first condition.
  Memo1Change();
  // Must come after Memo1Change, which always enables the button. With no fields and an empty memo
  // there is nothing to run, and it is switched off here.
  SpeedButton6->setEnabled(!customTab_->fields().isEmpty() || !Memo1->toPlainText().isEmpty());
}

// Ignores case and answers the first match, or null when no field has the caption. The pointer
// leads into customFields_ and lasts until the next load.
const query::CustomTabPanel::CustomField* query::CustomTabPanel::customField(const QString& caption) const {
  for (const CustomField& f : customFields_)
    if (f.cfname.compare(caption, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

const query::CustomTabPanel::CustomField* query::CustomTabPanel::fieldTagged(int tag) const {
  // Where two rows share a tag the last one answers.
  const CustomField* found = nullptr;
  for (const CustomField& f : customFields_)
    if (f.ord == tag) found = &f;
  return found;
}

// Replaces the value editor and its picker to suit the chosen field. Both are known by object
// name, "qvalue" and "qvalue_1", which is how the other methods find them again.
void TFquery::ComboBox1Change() {
  // The old widgets are deleted at once and not later, so a search by name cannot meet an old and
  // a new editor side by side. An unknown or empty caption leaves the tab without an editor.
  for (const char* name : {"qvalue", "qvalue_1"})
    if (QWidget* w = TabSheet2->findChild<QWidget*>(QString::fromLatin1(name))) delete w;
  const query::CustomTabPanel::CustomField* f = customTab_->customField(ComboBox1->currentText());
  if (!f) return;
  const int left = ComboBox2->x() + ComboBox2->width() + 4;
  // A definition row without a width gets 100.
  int width = f->width > 0 ? f->width : 100;
  QWidget* editor = nullptr;
  if (f->wobject == QStringLiteral("combobox")) {
    auto* c = new QComboBox(TabSheet2);
    c->setEditable(true);
    // The choices are separated by the full-width comma, so "甲，乙" gives two items; empty parts are
    // dropped.
    c->addItems(f->xzparam.split(QStringLiteral("，"), Qt::SkipEmptyParts));
    // Takes back the selection that adding items makes, so the editor starts empty and no choice
    // slips in unasked.
    c->setCurrentIndex(-1);
    c->setEditText(QString());
    editor = c;
  } else if (f->wobject == QStringLiteral("edit")) {
    auto* e = new QLineEdit(TabSheet2);
    if (f->xzname.contains(QStringLiteral("日期"))) width = client::dateEditWidth(e, width);
    // Enter takes the same route as a picker or the add button, depending on the field; see
    // CustomValueKeyDown.
    connect(e, &QLineEdit::returnPressed, this, [this, e] { client::guarded([this, e] { CustomValueKeyDown(e); }); });
    editor = e;
  }
  // Any other wobject has no editor here, and the closing bracket box stays where it was.
  if (!editor) return;
  editor->setObjectName(QStringLiteral("qvalue"));
  editor->setProperty("tag", f->ord);
  editor->setGeometry(left, ComboBox2->y(), width, 22);
  editor->show();
  int right = left + width;
  if (f->wobject == QStringLiteral("edit") && !f->xzname.isEmpty()) {
    // The tag is copied for the handlers because f points into customFields_, which a reload
    // replaces while the buttons may still exist.
    const int tag = f->ord;
    if (f->xzname.contains(QStringLiteral("日期"))) {
      auto* picker = new client::DateButton(TabSheet2);
      connect(picker, &client::DateButton::dateChanged, this,
              [this, picker, tag] { client::guarded([this, picker, tag] { customTab_->PickCustomValue(tag, picker); }); });
      picker->setGeometry(right, ComboBox2->y(), 22, 20);
      right += 22;
      picker->setObjectName(QStringLiteral("qvalue_1"));
      picker->setProperty("tag", tag);
      picker->show();
    } else {
      auto* button = new QToolButton(TabSheet2);
      button->setText(QStringLiteral("…"));
      button->setAutoRaise(true);
      // A click leaves the focus where it was, so the typed value keeps its caret.
      button->setFocusPolicy(Qt::NoFocus);
      connect(button, &QToolButton::clicked, this,
              [this, button, tag] { client::guarded([this, button, tag] { customTab_->PickCustomValue(tag, button); }); });
      button->setGeometry(right + 1, ComboBox2->y(), 30, 20);
      right += 31;
      button->setObjectName(QStringLiteral("qvalue_1"));
      button->setProperty("tag", tag);
      button->show();
    }
  }
  // The closing bracket box moves to sit behind whatever was built. The editor starts at 164 + 90
  // + 4 = 258; with a width of 100 it ends at 358, a "…" button takes that to 389, and the box
  // stands at 392. Without a picker it stands at 361.
  CheckBox2->move(right + 3, CheckBox2->y());
}

// Enter in a field without a picker adds the condition, just as the add button does. Other fields
// open their picker, except "日期选择", where Enter does nothing.
void TFquery::CustomValueKeyDown(QWidget* editor) {
  const int tag = editor->property("tag").toInt();
  const query::CustomTabPanel::CustomField* f = customTab_->fieldTagged(tag);
  if (!f) return;
  if (f->xzname.isEmpty()) SpeedButton4Click();
  else if (f->xzname != QStringLiteral("日期选择")) customTab_->PickCustomValue(tag, editor);
}

// Fills the value editor from the picker that suits the field. The condition text does not change
// here; the value enters it when SpeedButton4Click adds the condition.
void query::CustomTabPanel::PickCustomValue(int tag, QWidget* sender) {
  const CustomField* f = fieldTagged(tag);
  if (!f) return;
  QWidget* target = nullptr;
  // The tag must match as well as the name, so a pick meant for another field finds no target and
  // ends the call.
  for (QWidget* w : q_.TabSheet2->findChildren<QWidget*>(QStringLiteral("qvalue")))
    if (w->property("tag").toInt() == tag) target = w;
  if (!target) return;
  // The value editor is either a line edit or an editable combo box; one of the two casts succeeds
  // and the other answers null.
  auto setValue = [target](const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(target)) e->setText(text);
    if (auto* c = qobject_cast<QComboBox*>(target)) c->setEditText(text);
  };
  if (f->xzname.contains(QStringLiteral("类别"))) {
    TFcchoose picker(&q_);
    picker.CategoryKind = f->xzname;
    picker.exec();
    target->setFocus();
    // A cancelled choice leaves the typed value alone.
    if (picker.Chosen) setValue(picker.CategoryPath);
    return;
  }
  if (f->xzname == QStringLiteral("单据类型选择")) {
    client::WindowRequest chooser{.parent = &q_, .kind = QStringLiteral("业务选择")};
    client::openWindow(QStringLiteral("TFworkinfo"), chooser);
    const QString kind = chooser.results.value(0);
    target->setFocus();
    setValue(kind);
    return;
  }
  // Only the calendar button brings a date. The value is written as yyyy-MM-dd, for instance
  // 2024-03-05.
  if (auto* date = qobject_cast<client::DateButton*>(sender)) {
    target->setFocus();
    setValue(date->date().toString(QStringLiteral("yyyy-MM-dd")));
    return;
  }
  if (f->xzname == QStringLiteral("日期选择")) return;
  // Unlike the condition panel, the typed value does not narrow the list, and the focus stays.
  TFchoose picker(&q_);
  picker.ChooseKind = f->xzname;
  if (f->xzname == QStringLiteral("商品选择")) picker.ChooseMode = QStringLiteral("查询选择");
  if (!f->xzparam.isEmpty()) picker.ChooseParam = f->xzparam;
  picker.setWindowTitle(f->xzname);
  picker.exec();
  if (!picker.Chosen) return;
  // The parameter is stored under the custom definition's name, in the file and in the loaded
  // fields alike, so the next pick for this field opens with it.
  if (!picker.ChooseParam.isEmpty()) {
    db::Connection local(q_.readsetPath());
    local.exec(QStringLiteral("update readset set xzparam=? where rname=? and setname='查询条件' and ord=?"),
               {picker.ChooseParam, query::customDefinitionName(q_.QueryKind), tag});
    for (CustomField& c : customFields_)
      if (c.ord == tag) c.xzparam = picker.ChooseParam;
  }
  const QString first = f->efname.section(QLatin1Char(','), 0, 0);
  // Drops the table part, so "goods.name" reads the column "name"; a name without a dot stays
  // whole.
  QString column = first.contains(QLatin1Char('.')) ? first.section(QLatin1Char('.'), 1) : first;
  // An etname of "pvalue" takes precedence over the column derived from efname, and the supplier
  // picker answers with its "name" column.
  if (f->etname == QStringLiteral("pvalue")) column = QStringLiteral("pvalue");
  else if ((f->efname == QStringLiteral("ghs") || f->efname == QStringLiteral("goods.ghs")) && f->xzname == QStringLiteral("供货商选择"))
    column = QStringLiteral("name");
  setValue(picker.ResultSet.text(0, column));
}

// An operator without a value takes the editor and picker away. Any other choice rebuilds them
// through ComboBox1Change, so the value editor starts empty after a change of operator.
void TFquery::ComboBox2Change() {
  if (noValue(ComboBox2->currentText())) {
    for (const char* name : {"qvalue", "qvalue_1"})
      if (QWidget* w = TabSheet2->findChild<QWidget*>(QString::fromLatin1(name))) delete w;
    return;
  }
  ComboBox1Change();
}

// Runs on every change of the text, typed, loaded or added. Emptying the memo turns the joining
// words off again, so the next condition counts as the first.
void TFquery::Memo1Change() {
  const bool any = !Memo1->toPlainText().isEmpty();
  RadioButton1->setEnabled(any);
  RadioButton2->setEnabled(any);
  SpeedButton6->setEnabled(true);
}

// Adds one condition to the end of the text. With text already there, "并且" ticked, the field 单价,
// the operator 大于 and the value 5, it appends " [并且] 单价 [大于] 5".
void TFquery::SpeedButton4Click() {
  // An index of -1 means that nothing is chosen, and the user is asked for a field first and then
  // for an operator. Nothing is written until both are there.
  const query::CustomTabPanel::CustomField* f = ComboBox1->currentIndex() >= 0 ? customTab_->customField(ComboBox1->currentText()) : nullptr;
  if (!f) {
    ui::information(QStringLiteral("请选择查询项目。"), this);
    return;
  }
  const QString op = ComboBox2->currentIndex() >= 0 ? ComboBox2->currentText() : QString();
  if (op.isEmpty()) {
    ui::information(QStringLiteral("请选择条件。"), this);
    return;
  }
  QString add;
  // Enabled buttons mean that the memo already holds text, so a joining word is due. For the first
  // condition none is written; the buttons are switched on and "并且" is preset for the next one.
  if (RadioButton1->isEnabled() && RadioButton2->isEnabled()) {
    if (RadioButton1->isChecked()) add += QStringLiteral(" [并且] ");
    else if (RadioButton2->isChecked()) add += QStringLiteral(" [或者] ");
  } else {
    RadioButton1->setEnabled(true);
    RadioButton2->setEnabled(true);
    RadioButton1->setChecked(true);
  }
  if (CheckBox1->isChecked()) add += QLatin1Char('(');
  add += f->cfname + QStringLiteral(" [") + op + QStringLiteral("] ");
  if (!noValue(op)) {
    QString value;
    QWidget* editor = TabSheet2->findChild<QWidget*>(QStringLiteral("qvalue"));
    if (auto* e = qobject_cast<QLineEdit*>(editor)) value = e->text();
    if (auto* c = qobject_cast<QComboBox*>(editor)) value = c->currentText();
    // Values of text fields go through query::literal; those of other types are written as typed,
    // so a 5 stays a bare 5.
    add += f->ftype == QStringLiteral("字符型") ? query::literal(value) : value;
    if (CheckBox2->isChecked()) add += QLatin1Char(')');
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
  }
  // A cursor of its own on the document puts the condition at the end, wherever the user's caret
  // stands. The insertion fires textChanged and so runs Memo1Change.
  QTextCursor cursor(Memo1->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(add);
}

void TFquery::SpeedButton6Click() { RunInNormalMode(QStringLiteral("自定义一般查询")); }

namespace {

// The custom definition's tables, fixed clauses, grouping and sorting into in; answers its
// captioned condition rows, the fields the condition text may name.
QList<query::ConditionDef> readCustomDefinition(const QString& name, query::CustomInput& in) {
  QList<query::ConditionDef> fields;
  db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
  // A definition may name several tables; rowid keeps them in the order in which they were stored.
  for (const db::Row& r : local.query(QStringLiteral("select etname from readset where rname=? and setname='查询表名' order by rowid"), {name}))
    in.tables << r.text("etname");
  for (const db::Row& r : local.query(QStringLiteral("select * from readset where rname=? and setname='查询条件' order by rowid"), {name})) {
    // A row with a qstring counts as a fixed clause even when it has a caption, which agrees with
    // the rows loadCustomFields leaves out.
    if (!r.text("qstring").isEmpty()) in.fixedClauses << r.text("qstring");
    else if (!r.text("cfname").isEmpty())
      fields.append({int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"), r.text("wobject"), QString(), QString(), QString()});
  }
  // Only the first grouping row and the first sorting row are read. Where there is none, the input
  // keeps its initial value.
  const auto group = local.queryOne(QStringLiteral("select qstring from readset where rname=? and setname='分组' order by rowid"), {name});
  if (group) in.grouping = group->text("qstring");
  const auto sort = local.queryOne(QStringLiteral("select qstring from readset where rname=? and setname='排序' order by rowid"), {name});
  if (sort) in.sorting = sort->text("qstring");
  return fields;
}

// A picked field's value looked up on the server: the source column of the row showing it.
query::ConditionLookup customValueLookup(transport::ClientConnection& c) {
  // The lookup holds a reference to the connection and must not outlive it.
  return [&c](const QString& table, const QString& shown, const QString& value, const QString& source) -> std::optional<QString> {
    // Table and columns come from the definition; the typed value is bound.
    const auto r = c.open(2, QStringLiteral("select ") + source + QStringLiteral(" from ") + table + QStringLiteral(" where ") + shown +
                                 QStringLiteral("=? limit 1"),
                          {value});
    // No row at all answers nullopt, while a row whose value is null answers an empty string, so
    // the caller can tell an unknown value from an empty one.
    if (r.rows.isEmpty()) return std::nullopt;
    const QVariant v = r.rows.first().value(0);
    // Doubles go through formatNumber instead of QVariant's own conversion.
    if (v.typeId() == QMetaType::Double) return db::formatNumber(v.toDouble());
    return v.isNull() ? QString() : v.toString();
  };
}

// The values the condition text gave each field, kept in the definition for the next time.
void keepCustomContents(const QString& name, const query::Translation& t) {
  db::Connection local(TFquery::readsetPath());
  // One transaction spans the clearing and the new values, so the commit at the end stores them
  // together.
  db::Transaction tx(local);
  // Cleared for the whole definition first, so a field that this text does not mention keeps no
  // value from an earlier run. That is also why the loop can pass over empty values.
  local.exec(QStringLiteral("update readset set content='' where rname=? and setname='查询条件'"), {name});
  for (auto it = t.contents.cbegin(); it != t.contents.cend(); ++it)
    if (!it.value().isEmpty())
      local.exec(QStringLiteral("update readset set content=? where rname=? and setname='查询条件' and ord=?"), {it.value(), name, it.key()});
  tx.commit();
}

// The stores, sell way and customers a user other than the super user is limited to.
std::optional<query::UserScope> customUserScope(transport::ClientConnection& c, const QString& userName) {
  // The super user has no limits: nullopt leaves the scope in the query input as it was.
  if (userName == common::kSuperUser) return std::nullopt;
  const auto user = c.open(2, QStringLiteral("select store, sell, customer from userinfo where name=?"), {userName});
  if (user.rows.isEmpty()) return std::nullopt;
  // The values are taken by position, so the order in the select must stay store, sell, customer.
  return query::UserScope{user.rows.at(0).value(0).toString(), user.rows.at(0).value(1).toString(), user.rows.at(0).value(2).toString()};
}

}  // namespace

// Gathers the definition, the translated condition text and the session's limits into one
// CustomInput, has the SQL composed from it and fills the window. Each failed step shows its
// message and ends the run before anything is sent as the result query.
void TFquery::RunCustomQuery(const QString& mode) {
  const bool byCategory = mode == QStringLiteral("按类查询");
  // Paints the window at once, before the server calls below hold up the event loop.
  repaint();
  const QString name = query::customDefinitionName(QueryKind);
  query::CustomInput in;
  in.kind = QueryKind;
  // A run by category takes its result columns from a definition of its own, while tables, clauses
  // and fields still come from the custom definition in name.
  in.results = resultRows(byCategory ? query::resultDefinitionName(QueryKind, QStringLiteral("自定义按类查询")) : name);
  if (byCategory) in.categories = query::CategoryNavigation(*this).currentBlocks();
  const QList<query::ConditionDef> fields = readCustomDefinition(name, in);
  // The grid is emptied and its columns set before the checks, so a run that stops with a message
  // does not leave earlier rows on show.
  clearGridRows();
  SetupResultColumns(in.results);
  if (in.results.isEmpty()) {
    ui::information(QStringLiteral("请选择查询结果。"), this);
    return;
  }
  transport::ClientConnection& c = client::connection();
  const bool literalWildcards = SinglePartnerOnly || SingleCustomerOnly;
  const query::Translation t = query::TranslateCondition(Memo1->toPlainText(), fields, customValueLookup(c), literalWildcards);
  // Comes before the check of t.ok, so the values recognised are kept even when the text as a
  // whole could not be translated.
  keepCustomContents(name, t);
  if (!t.ok) {
    ui::information(query::conditionErrorMessage(), this);
    return;
  }
  in.where = t.where;
  in.having = t.having;
  in.categoryFilter = CategoryFilter;
  in.showReversed = ShowReversed;
  in.todayOnly = TodayOnly;
  in.userName = client::sessionUserName();
  in.workDate = client::sessionWorkDate();
  if (const std::optional<query::UserScope> scope = customUserScope(c, in.userName)) in.scope = *scope;
  const query::ComposeResult composed = query::composeCustomQuery(in);
  // A message from the composer means that there is no query to run; CurrentSql then keeps its
  // earlier value.
  if (!composed.message.isEmpty()) {
    ui::information(composed.message, this);
    return;
  }
  CurrentSql = composed.currentSql;
  // Category runs fill the blocks read by currentBlocks above; other runs send one statement to
  // the result grid.
  if (byCategory) query::CategoryNavigation(*this).FillBlocks(composed.blocks, true);
  else customTab_->fillCustomResult(composed.sql);
}

// Both ways of fetching lie inside the try, so a server error from either shows the same message
// about the condition. Other exceptions pass on to the caller.
void query::CustomTabPanel::fillCustomResult(const QString& sql) {
  // One partner at a time is known only from the whole result; any other fills as rows arrive.
  const bool onePartner = q_.QueryKind == QStringLiteral("应收应付查询") && q_.SinglePartnerOnly;
  transport::OpenResult result;
  try {
    if (!onePartner) {
      q_.FillResultGridFrom(QString(), sql, true);
      return;
    }
    // The whole result is fetched before anything is shown, because the number of rows decides
    // whether it may be. This path does not go through FillResultGridFrom, so it records the
    // statement as the result's source itself.
    result = client::connection().open(1, sql);
    q_.ResultSql = sql;
    q_.ResultLocal = false;
  } catch (const transport::ServerError&) {
    ui::information(query::conditionErrorMessage(), &q_);
    return;
  }
  // More than one row means that the condition matched several partners, and the user gets a
  // message instead of rows. One row or none goes on to the grid.
  if (result.rows.size() > 1) {
    ui::information(QStringLiteral("对不起，您一次只能查询一个客商的应收应付。"), &q_);
    return;
  }
  q_.clearGridRows();
  q_.ResultRow = 1;
  q_.FillResultGrid(QString(), result);
}

// Clearing the memo runs Memo1Change, which turns the joining words off. The totals are shown
// last, once the rows are gone.
void TFquery::SpeedButton5Click() {
  Memo1->clear();
  clearGridRows();
  ShowTotals();
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
// leaves an existing file as it was. A failure to open, write or commit ends in the same
// exception.
void query::CustomTabPanel::SaveConditions(const QString& path) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(query::encodeConditionFile(q_.Memo1->toPlainText())) < 0 || !f.commit())
    throw std::runtime_error("cannot write " + path.toStdString());
}

void query::CustomTabPanel::LoadConditions(const QString& path) {
  QFile f(path);
  // Thrown before the memo is touched, so the current text survives a file that cannot be opened.
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  const QString text = query::decodeConditionFile(f.readAll());
  // The memo keeps its lines; the file's CR LF is what the text reads back as.
  q_.Memo1->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TFquery::Speedutton2Click() {
  const QString start = client::sessionRoot();  // the folder above the program is the root
  QString path = ui::saveFileName(this, start, kFilter);
  // An empty path means that the dialog was cancelled, and nothing is written.
  if (path.isEmpty()) return;
  // A name typed without the extension gets it: "stock" is saved as "stock.sql", while "stock.sql"
  // stays as it is.
  if (!path.contains(QStringLiteral(".sql"))) path += QStringLiteral(".sql");
  customTab_->SaveConditions(path);
}

void TFquery::SpeedButton13Click() {
  const QString start = client::sessionRoot();  // the folder above the program is the root
  const QString path = ui::openFileName(this, start, kFilter);
  if (path.isEmpty()) return;
  // The loaded text replaces what the memo held and is not added to it. An exception from the
  // reading goes up to the guarded call that the button's click is wrapped in.
  customTab_->LoadConditions(path);
}
