// A client started up as 超级用户 against a real server that holds the small demo shop; by the main
// window's start-up, or as a session alone where a fixture asks for that.
#pragma once

#include "clientfixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/documents/tfwcheck.h"
#include "client/widgets/categorytree.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"

#include "server/demo/demodata.h"
#include "server/demo/tests/demoshopcache.h"
#include "server/records/wire/methods.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>

class DemoShopTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    demotest::makeSmallShop(root.path(), 7);
    records::registerMethods();
    startServer();
    startClient();
  }
  virtual void startClient() {
    makeClient();
    startUpAsSuperUser("2024-03-05");
    ASSERT_TRUE(script.done());
  }
  transport::ClientConnection& connection() { return module->SocketConnection1; }

  // Types text into the open editor of a grid cell, as the clerk does, and ends it with the key.
  static void typeInCell(widgets::StringGrid* g, int col, int row, const QString& text, Qt::Key key) {
    g->setFocus();
    g->setCurrent(col, row);
    g->edit(g->currentIndex());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != g && g->isAncestorOf(editor));
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
    QCoreApplication::processEvents();  // the editor commits and closes queued
  }

  // A button's Alt shortcut presses it and clicks it when its short press animation ends.
  static void pressAlt(Qt::Key key, const std::function<bool()>& done) {
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000) QTest::qWait(10);
  }

  // The first row the server answers, as texts; empty when there is none.
  QStringList serverRow(const QString& sql, const QVariantList& params = {}) {
    const auto r = connection().open(1, sql, params);
    QStringList out;
    if (!r.rows.isEmpty())
      for (const QVariant& v : r.rows[0]) out << db::valueText(v);
    return out;
  }
  // A new document of the kind, built as the opener builds it.
  std::unique_ptr<TFwcheck> open(const QString& kind) {
    auto w = std::make_unique<TFwcheck>();
    w->WriteName = kind;
    w->DoType = "添加";
    w->FormShow();
    return w;
  }
  // The head editor that follows the label captioned caption.
  static QLineEdit* after(TFwcheck* w, const QString& caption) {
    const auto& built = w->builtControls();
    for (int i = 0; i + 1 < built.size(); ++i)
      if (auto* l = qobject_cast<QLabel*>(built[i]); l && l->text() == caption) return qobject_cast<QLineEdit*>(built[i + 1]);
    return nullptr;
  }
  // The picker button of the head field whose editor follows the label captioned caption.
  static QToolButton* buttonOf(TFwcheck* w, const QString& caption) {
    const int tag = TFwcheck::tagOf(after(w, caption));
    for (QWidget* c : w->builtControls())
      if (auto* b = qobject_cast<QToolButton*>(c); b && TFwcheck::tagOf(b) == tag) return b;
    return nullptr;
  }
  // In a picker: the category node of the path, which lists its records.
  static void selectNode(TFchoose* p, const QString& path) {
    for (QTreeWidgetItemIterator it(p->TreeView1); *it; ++it)
      if (widgets::CategoryPath(*it) == path) return p->TreeView1->setCurrentItem(*it);
    FAIL() << "no node " << path.toStdString();
  }
  // In a picker: chooses the listed row of the record id.
  static void chooseRow(TFchoose* p, const QString& id) {
    for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
      if (p->StringGrid1->cell(0, r) == id) {
        p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), r);
        return p->SpeedButton4->click();
      }
    FAIL() << "record " << id.toStdString() << " not listed";
  }
  static QString label(TFwcheck* w, const char* name) {
    auto* l = qobject_cast<QLabel*>(w->builtControl(name));
    return l ? l->text() : "<none>";
  }
  static double num(const QString& t) { return db::parseNumber(t).value_or(-999); }
  // A picture of the whole screen with the window on it, and of the window alone, for a look by eye,
  // when LUMORA_PICTURES names a folder.
  static void screenPicture(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    if (QScreen* screen = w->screen()) screen->grabWindow(0).save(QDir(dir).filePath(name));
    w->grab().save(QDir(dir).filePath("window-" + name));
  }
};
