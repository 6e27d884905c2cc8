// The query window's condition panel: its rows from the definition, focus moves and the pickers of its values.
#include "tfquery.h"
#include "tfqueryshared.h"

#include "client/commands/windowlinks.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfset.h"
#include "client/query/attendance.h"
#include "client/query/busywindow.h"
#include "client/query/customtab.h"
#include "client/query/monthreport.h"
#include "client/query/queryactions.h"
#include "client/query/querypresets.h"
#include "client/query/worktables.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/rights.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMultiHash>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

// Lays the condition panel out from the definition's rows: each row's control (a labelled edit with
// its picker, or a tick or radio box) placed left to right, a new line where the panel's width ends,
// a row with its own place (lft, tp) there.
class TFquery::PanelBuilder {
 public:
  // The font metrics and the panel width are read once here, so a builder serves a single layout
  // pass and ConditionArea must already have its width when the builder is made.
  explicit PanelBuilder(TFquery& q) : q_(q), fm_(q.ScrollBox1->font()), width_(q.ConditionArea->width()) {}

  // The definition's captioned condition rows, in order.
  void readRows();
  // The controls of every row made and shown; answers the height their lines need.
  int placeControls();

 private:
  void addEdit(const PanelRow& row);
  void addPicker(const PanelRow& row, bool date);
  void addBox(const PanelRow& row);
  // Where a control needing that width starts: on a new line when the line is full, or the row's own place.
  void wrap(int need, const PanelRow& row);
  void connectPicker(QWidget* picker);

  TFquery& q_;
  const QFontMetrics fm_;
  const int width_;
  // The layout cursor, where the next control starts. The first line begins at 7, 12, and a
  // wrapped line goes back to x 7, 30 further down.
  int x_ = 7, y_ = 12;
};

void TFquery::PanelBuilder::readRows() {
  q_.panelRows_.clear();
  db::Connection local(readsetPath(), db::OpenMode::ReadOnly);
  // Rows are looked up by panelName_, which must be set before this runs. The ord order decides
  // both the placing from left to right and the way focus moves.
  for (const db::Row& r : local.query(QStringLiteral("select * from readset where rname=? and setname='查询条件' and ifr='true' "
                                                     "and cfname<>'' order by ord"),
                                      {q_.panelName_})) {
    PanelRow p;
    // ord becomes the tag of the row's controls; panelRow and controlByTag use it to get from a
    // control to its row and back.
    p.ord = int(r.integer("ord"));
    p.cfname = r.text("cfname");
    p.wobject = r.text("wobject");
    p.xzname = r.text("xzname");
    p.xzparam = r.text("xzparam");
    p.efname = r.text("efname");
    p.etname = r.text("etname");
    p.def = r.text("def");
    p.content = r.text("content");
    p.width = int(r.integer("width"));
    p.lft = int(r.integer("lft"));
    p.tp = int(r.integer("tp"));
    q_.panelRows_.append(p);
  }
}

int TFquery::PanelBuilder::placeControls() {
  auto* radioGroup = new QWidget(q_.ScrollBox1);  // radio buttons share one parent, so they form one group
  radioGroup->hide();
  q_.panel_.append(radioGroup);
  // A row whose wobject is none of these three kinds gets no control, yet stays in panelRows_.
  for (const PanelRow& row : std::as_const(q_.panelRows_)) {
    if (row.wobject == QStringLiteral("edit")) addEdit(row);
    else if (row.wobject == QStringLiteral("checkbox") || row.wobject == QStringLiteral("radiobutton")) addBox(row);
  }
  // Qt keeps a child hidden when it is added to a parent that is already visible, so a rebuild in
  // an open window needs these explicit calls.
  for (const QPointer<QWidget>& w : std::as_const(q_.panel_))
    if (w && w != radioGroup) w->show();
  // y_ is the top of the line last used, and one more line step makes the height: 12 + 30 = 42 for
  // a single line, 72 for two.
  return y_ + 30;
}

// With a panel width of 400 and x_ at 300, a control needing 150 would end at 450 and moves to x 7
// on the next line, while one needing 100 still fits.
void TFquery::PanelBuilder::wrap(int need, const PanelRow& row) {
  if (width_ < x_ + need) {
    y_ += 30;
    x_ = 7;
  }
  // Tested after the wrap, so a row's own place wins over it. Both values at 0 mean that no place
  // was given. The rows that follow flow on from the place set here.
  if (row.lft != 0 || row.tp != 0) {
    x_ = row.lft;
    y_ = row.tp;
  }
}

// The caption, the edit with its first value (the last one, the business date or the default) and
// its picker.
void TFquery::PanelBuilder::addEdit(const PanelRow& row) {
  // Any picker name containing this word makes a date row, which gets the calendar button instead
  // of the "…" button.
  const bool date = row.xzname.contains(QStringLiteral("日期"));
  auto* label = new QLabel(row.cfname, q_.ScrollBox1);
  label->adjustSize();
  const int lw = fm_.horizontalAdvance(row.cfname);
  label->resize(lw, label->height());
  // The extra 27 or 37 covers the gap of 3 before the edit and the picker behind it: 22 for the
  // calendar button, 31 for the "…" button with its offset.
  wrap(row.width + lw + (date ? 27 : 37), row);
  label->move(x_, y_);
  label->setProperty("tag", 0);
  // The label goes into panel_ directly before its edit; editLabelled relies on that order.
  q_.panel_.append(label);
  auto* edit = new QLineEdit(q_.ScrollBox1);
  edit->setProperty("tag", row.ord);
  // "上一次的值" restores the stored content and "当前日期" takes the session's work date. Any other def is
  // itself the text, so an empty def leaves the edit empty.
  if (row.def == QStringLiteral("上一次的值")) edit->setText(row.content);
  else if (row.def == QStringLiteral("当前日期")) edit->setText(client::sessionWorkDate());
  else edit->setText(row.def);
  edit->setGeometry(x_ + lw + 3, y_ - 4, date ? client::dateEditWidth(edit, row.width) : row.width, 20);
  // The filter brings Enter in this edit to TFquery::eventFilter, which finds the row by the tag
  // set above.
  edit->installEventFilter(&q_);
  q_.panel_.append(edit);
  // Taken from the edit itself, because a date edit's width can differ from row.width. With x_ 7,
  // a caption of 48 and a width of 100, the edit spans 58 to 158, a "…" button ends at 189 and the
  // next control starts at 224.
  x_ = edit->x() + edit->width();
  addPicker(row, date);
  x_ += 35;
}

// A date row's calendar button, or the "…" of a row with a picker.
void TFquery::PanelBuilder::addPicker(const PanelRow& row, bool date) {
  if (date) {
    auto* picker = new client::DateButton(q_.ScrollBox1);
    picker->setProperty("tag", row.ord);
    picker->setGeometry(x_, y_ - 4, 22, 20);
    // The handler captures the window and not the builder, which is a local of BuildConditionPanel
    // and is gone by the time a date is picked.
    TFquery& q = q_;
    QObject::connect(picker, &client::DateButton::dateChanged, &q, [&q, picker] {
      client::guarded([&q, picker] { q.PickConditionValue(picker->property("tag").toInt(), picker); });
    });
    // The calendar button follows its edit in panel_, which is why eventFilter moves two places on
    // from a date edit.
    q_.panel_.append(picker);
    x_ += 22;
  } else if (!row.xzname.isEmpty()) {
    auto* button = new QToolButton(q_.ScrollBox1);
    button->setProperty("tag", row.ord);
    button->setText(QStringLiteral("…"));
    button->setAutoRaise(true);
    // Without focus the button leaves the caret in the edit when clicked, and moveFocusFrom passes
    // over it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(x_ + 1, y_ - 4, 30, 20);
    TFquery& q = q_;
    QObject::connect(button, &QToolButton::clicked, &q, [&q, button] {
      client::guarded([&q, button] { q.PickConditionValue(button->property("tag").toInt(), button); });
    });
    q_.panel_.append(button);
    x_ += 31;
  }
}

// A tick or radio box, ticked when the row keeps its last state and that was ticked.
void TFquery::PanelBuilder::addBox(const PanelRow& row) {
  QAbstractButton* box = row.wobject == QStringLiteral("checkbox") ? static_cast<QAbstractButton*>(new QCheckBox(row.cfname, q_.ScrollBox1))
                                                                   : static_cast<QAbstractButton*>(new QRadioButton(row.cfname, q_.ScrollBox1));
  box->setProperty("tag", row.ord);
  box->setChecked(row.def == QStringLiteral("上一次的值") && row.etname == QStringLiteral("true"));
  wrap(row.width + 2, row);
  box->setGeometry(x_, y_ - 2, row.width, 18);
  q_.panel_.append(box);
  x_ += row.width + 35;
}

// Puts the panel together anew for QueryKind and can run repeatedly: the definition name comes
// first, then the old controls go, the new ones are laid out, and the result columns and button
// bar follow.
void TFquery::BuildConditionPanel() {
  const QString& kind = QueryKind;
  panelName_ = kind;
  // These three kinds use their custom definition: "应收应付查询" loses its last two characters and
  // becomes "应收应付自定义查询". The mode changes along with the name.
  if (kind == QStringLiteral("应收应付查询") || kind == QStringLiteral("商品价格查询") || kind == QStringLiteral("往来客商查询")) {
    panelName_ = kind.left(kind.size() - 2) + QStringLiteral("自定义查询");
    QueryMode = QStringLiteral("自定义一般查询");
  }
  setWindowTitle(kind);
  // The QPointer entries turn null when a widget is destroyed elsewhere, so nothing is deleted
  // twice. The list is then emptied because placeControls appends to it.
  for (const QPointer<QWidget>& w : std::as_const(panel_))
    if (w) delete w.data();
  panel_.clear();

  PanelBuilder builder(*this);
  builder.readRows();
  panelHeight_ = builder.placeControls();
  fitConditionPanel();

  clearGridRows();
  SetupResultColumns(resultRows(panelName_));
  // Direct children only: deleting a widget also deletes its own children, and a recursive list
  // would go on to delete those a second time.
  for (QWidget* w : Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  BuildButtonBar(5, 5, QString());
}

// Answers a pointer into panelRows_, valid until the list is rebuilt, or null when no row has the
// tag.
const TFquery::PanelRow* TFquery::panelRow(int tag) const {
  for (const PanelRow& r : panelRows_)
    if (r.ord == tag) return &r;
  return nullptr;
}

// An edit and its picker share a tag; the edit was appended first, so it is the one found. Labels
// carry tag 0 and are skipped, and a widget without the property is ruled out before toInt would
// turn it into 0.
QWidget* TFquery::controlByTag(int tag) const {
  for (const QPointer<QWidget>& w : panel_)
    if (w && w->property("tag").isValid() && w->property("tag").toInt() == tag && !qobject_cast<QLabel*>(w.data())) return w;
  return nullptr;
}

// Matches labels only, not the captions of tick or radio boxes. The loop stops one short of the
// end, so the entry after a label always exists.
QWidget* TFquery::editLabelled(const QString& caption) const {
  for (int i = 0; i + 1 < panel_.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(panel_.at(i).data());
    if (label && label->text() == caption) return panel_.at(i + 1);
  }
  return nullptr;
}

// Goes forward only. For an edit, its calendar button, a label and the next edit, two steps from
// the first edit land on the label, and the walk goes on to the next edit. Focus stays put when
// nothing further can take it.
void TFquery::moveFocusFrom(QWidget* control, int steps) {
  int i = -1;
  for (int j = 0; j < panel_.size(); ++j)
    if (panel_.at(j) == control) i = j;
  if (i < 0) return;
  // Labels and disabled buttons take no focus: walk on to the next control that does.
  for (int j = i + steps; j < panel_.size(); ++j) {
    QWidget* w = panel_.at(j);
    if (w && !qobject_cast<QLabel*>(w) && w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
      w->setFocus();
      return;
    }
  }
}

bool TFquery::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const PanelRow* row = panelRow(edit->property("tag").toInt());
      // Answering true consumes Enter, so it does not travel on to the dialog, where it could
      // press a default button.
      if (!row) return true;
      // Enter moves on from a plain row, passes the calendar button of a date row and opens the
      // picker for other rows.
      client::guarded([&] {
        if (row->xzname.isEmpty()) moveFocusFrom(edit, 1);
        else if (row->xzname == QStringLiteral("日期选择")) moveFocusFrom(edit, 2);
        else PickConditionValue(row->ord, edit);
      });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Reached from Enter in an edit, with the edit as sender, or from a picker button. The order of
// the cases matters: the general TFchoose at the end takes what the earlier ones leave.
void TFquery::PickConditionValue(int tag, QWidget* sender) {
  const PanelRow* row = panelRow(tag);
  if (!row) return;
  // The edit is found by tag because sender may be the button. A tick or radio box fails the cast
  // and ends the call.
  auto* edit = qobject_cast<QLineEdit*>(controlByTag(tag));
  if (!edit) return;
  if (row->xzname.contains(QStringLiteral("类别"))) {
    TFcchoose picker(this);
    picker.CategoryKind = row->xzname;
    picker.exec();
    edit->setFocus();
    if (picker.Chosen) edit->setText(picker.CategoryPath);
    return;
  }
  if (row->xzname == QStringLiteral("单据类型选择")) {
    client::WindowRequest chooser{.parent = this, .kind = QStringLiteral("业务选择")};
    client::openWindow(QStringLiteral("TFworkinfo"), chooser);
    const QString kind = chooser.results.value(0);
    edit->setFocus();
    edit->setText(kind);
    return;
  }
  // The sender's type tells a picked date from Enter in the edit, which brings no date.
  if (auto* date = qobject_cast<client::DateButton*>(sender)) {
    edit->setFocus();
    edit->setText(date->date().toString(QStringLiteral("yyyy-MM-dd")));
    return;
  }
  if (row->xzname == QStringLiteral("日期选择")) return;
  TFchoose picker(this);
  picker.ChooseKind = row->xzname;
  if (row->xzname == QStringLiteral("商品选择")) picker.ChooseMode = QStringLiteral("查询选择");
  if (!row->xzparam.isEmpty()) picker.ChooseParam = row->xzparam;
  // efname may list several columns; "goods.name,goods.pm" gives "goods.name" for the narrowing
  // and the result column.
  const QString first = row->efname.section(QLatin1Char(','), 0, 0);
  // Text already typed narrows the picker and replaces the stored parameter: "abc" with goods.name
  // becomes a like condition on goods.name for %abc%. An empty edit leaves the stored parameter in
  // force.
  if (row->efname != QStringLiteral("store.name") && !edit->text().isEmpty()) {
    const QString pattern = query::literal(QLatin1Char('%') + edit->text() + QLatin1Char('%'));
    picker.ChooseParam = (row->efname == QStringLiteral("goods.ghs") && row->xzname == QStringLiteral("供货商选择") ? QStringLiteral("name")
                                                                                                              : first) +
                         QStringLiteral(" like ") + pattern;
  }
  picker.setWindowTitle(row->xzname);
  picker.exec();
  if (!picker.Chosen) return;
  // After an accepted pick the parameter goes into both the definition and the loaded row, so the
  // two agree and the next pick from an empty edit starts with it.
  if (!picker.ChooseParam.isEmpty()) {
    db::Connection local(readsetPath());
    local.exec(QStringLiteral("update readset set xzparam=? where rname=? and setname='查询条件' and ord=?"),
               {picker.ChooseParam, panelName_, row->ord});
    for (PanelRow& r : panelRows_)
      if (r.ord == row->ord) r.xzparam = picker.ChooseParam;
  }
  // The picker's result is read by bare column name, so "goods.name" becomes "name". The two tests
  // below cover fields whose own name differs from the column to take.
  QString column = first.contains(QLatin1Char('.')) ? first.section(QLatin1Char('.'), 1) : first;
  if ((row->efname == QStringLiteral("goods.ghs") && row->xzname == QStringLiteral("供货商选择")) ||
      ((row->efname == QStringLiteral("fsr") || row->efname == QStringLiteral("customerbz.jsr")) && row->xzname == QStringLiteral("员工选择")))
    column = QStringLiteral("name");
  if ((row->efname == QStringLiteral("m1.jj") || row->efname == QStringLiteral("m1.jp")) && row->xzname == QStringLiteral("品名选择"))
    column = QStringLiteral("pm");
  edit->setText(picker.ResultSet.text(0, column));
  // The "…" button takes no focus, so this step reaches the next row's control.
  moveFocusFrom(edit, 1);
}
