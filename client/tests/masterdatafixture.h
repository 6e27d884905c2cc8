// The master-data entry window on the demo shop: the window shown as its opener shows it, on a
// 1366 x 768 screen unless a test says otherwise.
#pragma once

#include "demoshopfixture.h"

#include "client/masterdata/tfwbaseinfo.h"

#include <memory>

// Failures show the texts, not their bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class MasterDataTest : public DemoShopTest {
 protected:
  void SetUp() override {
    TFwbaseinfo::ScreenSize = QSize(1366, 768);
    DemoShopTest::SetUp();
  }
  void TearDown() override {
    TFwbaseinfo::ScreenSize.reset();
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
};
