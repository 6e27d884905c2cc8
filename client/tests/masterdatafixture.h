// The master-data entry window on the demo shop: the window shown as its opener shows it, on a
// 1366 x 768 screen unless a test says otherwise.
#pragma once

#include "demoshopfixture.h"

#include "client/masterdata/tfbaseinfo.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/widgets/stringgrid.h"
#include "testsupport/qtprint.h"

#include <QItemSelectionModel>

#include <memory>

// The answers the master data windows show when a right is missing and before a row is deleted.
inline const QString kNoRight = QStringLiteral("对不起，您没有此项操作的权限。");
inline const QString kAskDelete = QStringLiteral("数据删除后，将不可恢复，是否真的删除？");

class MasterDataTest : public DemoShopTest {
 protected:
  void SetUp() override {
    TFwbaseinfo::ScreenSize = QSize(1366, 768);
    TFbaseinfo::ScreenSize = QSize(1366, 768);
    DemoShopTest::SetUp();
  }
  void TearDown() override {
    TFwbaseinfo::ScreenSize.reset();
    TFbaseinfo::ScreenSize.reset();
    TFwbaseinfo::ReloadRowInList = nullptr;
    DemoShopTest::TearDown();
  }
  // The window shown (not modal) and active on a kind and mode.
  std::unique_ptr<TFwbaseinfo> show(const QString& kind, const QString& mode = "添加", qint64 id = 0) {
    auto w = std::make_unique<TFwbaseinfo>();
    w->WriteName = kind;
    w->DoType = mode;
    w->RecordId = id;
    w->show();
    w->activateWindow();
    QApplication::processEvents();
    return w;
  }
  // The list window shown (not modal) on a kind.
  std::unique_ptr<TFbaseinfo> list(const QString& kind, const QString& context = {}) {
    auto w = std::make_unique<TFbaseinfo>();
    w->WriteName = kind;
    w->ContextArg = context;
    w->show();
    QApplication::processEvents();
    return w;
  }
  // The ids of the listed rows, up to the first row without id.
  static QStringList ids(const TFbaseinfo& w) {
    QStringList out;
    for (int r = 1; r < w.StringGrid1->rowCount() && !w.StringGrid1->cell(0, r).isEmpty(); ++r) out << w.StringGrid1->cell(0, r);
    return out;
  }
  // Rows top to bottom selected, as a Shift click selects them, the top one current.
  static void selectRows(TFbaseinfo& w, int top, int bottom) {
    w.StringGrid1->setCurrent(2, top);
    const QItemSelection range(w.StringGrid1->model()->index(top - 1, 0),
                               w.StringGrid1->model()->index(bottom - 1, w.StringGrid1->colCount() - 1));
    w.StringGrid1->selectionModel()->select(range, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
};
