// A frame added with the mouse: the full name composed on entering is selected whole, and the goods
// item is stored with the spelling of its name although Enter was never pressed in it.
#include "client/tests/masterdatafixture.h"

#include "common/strings.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

class GoodsNameTest : public MasterDataTest {
 protected:
  // Typed key by key; QTest::keyClicks takes ASCII only.
  static void type(QWidget* w, const QString& text) {
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
};

TEST_F(GoodsNameTest, AFrameAddedByMouseHasItsComposedNameSelectedAndItsSpelling) {
  auto w = show("镜架录入");
  auto* name = qobject_cast<QLineEdit*>(w->controlByTag(2));
  auto* model = qobject_cast<QLineEdit*>(w->controlByTag(6));
  auto* size = qobject_cast<QLineEdit*>(w->controlByTag(7));
  auto* price = qobject_cast<QLineEdit*>(w->controlByTag(15));
  ASSERT_TRUE(name && model && size && price);
  QTest::mouseClick(model, Qt::LeftButton);
  QTest::keyClicks(model, "AB1234");
  QTest::mouseClick(size, Qt::LeftButton);
  type(size, "52口18");

  // A click into the middle of the full name: the composed name, selected whole.
  QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(name->width() / 2, name->height() / 2));
  QApplication::processEvents();
  EXPECT_EQ(name->text(), "AB1234：52口18");
  EXPECT_EQ(name->selectedText(), name->text());
  // Typing replaces it rather than cutting into it.
  type(name, "明月镜架");
  EXPECT_EQ(name->text(), "明月镜架");
  EXPECT_EQ(w->Qbaseinfo.text("name"), "明月镜架");

  // Left by a click into the price, then saved by the button: the spelling is stored.
  QTest::mouseClick(price, Qt::LeftButton);
  QTest::keyClicks(price, "199");
  w->SpeedButton1->click();
  ASSERT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
  const QStringList stored = serverRow("select name, spelling from goods where name=?", {"明月镜架"});
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[1], common::GetPinyinInitials("明月镜架"));
  EXPECT_FALSE(stored[1].isEmpty());
}

}  // namespace
