// The op that stores an EAN goods number: only valid numbers no other goods holds, only for the
// purchase or goods entry right.
#include "fixture.h"

#include "common/ean.h"
#include "common/replies.h"
#include "platform/transport/errors.h"

#include <QCborMap>

namespace recordstest {
namespace {

class GoodsNumberTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    exec("INSERT INTO goods (id, number, name) VALUES (1, '12345', '镜布'), (2, '00001236', '镜盒')");
  }
  // The reply's "reply", or the error's kind and message.
  QString setNumber(const QCborValue& id, const QCborValue& number) {
    QCborMap request;
    request.insert(QStringLiteral("goodsid"), id);
    request.insert(QStringLiteral("number"), number);
    try {
      return session->handle("setgoodsnumber", request).value(QStringLiteral("reply")).toString();
    } catch (const transport::RequestError& e) {
      return e.kind() + ": " + e.message();
    }
  }
  QString number(int id) { return text("SELECT number FROM goods WHERE id = ?", {id}); }
};

TEST_F(GoodsNumberTest, StoresOnlyValidNumbersThatNoOtherGoodsHolds) {
  const QString refused = "refused: " + common::kEanSevenOrTwelve;
  struct Case {
    QCborValue id;
    QCborValue number;
    QString reply;
    QString stored;  // goods 1's number afterwards
  } cases[] = {
      {1, "00123450", refused, "12345"},          // wrong check digit
      {1, "0012345", refused, "12345"},           // seven digits: the client appends the check digit
      {1, "00001236", refused, "12345"},          // goods 2 holds it
      {1, "0012345A", refused, "12345"},
      {99, "00123457", "method: 没有这个商品。", "12345"},
      {"1", "00123457", "invalid", "12345"},      // ids are integers
      {1, QCborValue(), "invalid", "12345"},
      {1, "00123457", "true", "00123457"},
      {1, "00123457", "true", "00123457"},        // its own number again
      {1, "6901234567892", "true", "6901234567892"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number.toString().toStdString());
    EXPECT_TRUE(setNumber(c.id, c.number).startsWith(c.reply));
    EXPECT_EQ(number(1), c.stored);
    EXPECT_EQ(number(2), "00001236");
  }
}

TEST_F(GoodsNumberTest, TakesThePurchaseOrTheGoodsEntryRight) {
  exec("INSERT INTO userinfo (id, name) VALUES (2, '张三')");
  session->bindUser("张三");
  EXPECT_EQ(setNumber(1, "00123457"), "refused: " + common::reply::kNoRight);
  EXPECT_EQ(number(1), "12345");
  for (const char* right : {"进货单录入权限", "商品录入权限"}) {
    SCOPED_TRACE(right);
    exec("DELETE FROM userright WHERE userid = 2");
    exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 2, id, 'true', '' FROM rightinfo WHERE name = ?",
         {QString::fromUtf8(right)});
    exec("UPDATE goods SET number = '12345' WHERE id = 1");
    EXPECT_EQ(setNumber(1, "00123457"), "true");
    EXPECT_EQ(number(1), "00123457");
  }
}

}  // namespace
}  // namespace recordstest
