#include "platform/transport/frame.h"

#include <QCborArray>
#include <QtEndian>
#include <gtest/gtest.h>

using transport::FrameReader;

namespace {

QCborMap request(qint64 id) {
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  m.insert(QStringLiteral("op"), QStringLiteral("call"));
  m.insert(QStringLiteral("args"), QCborArray{QStringLiteral("默认帐套"), QStringLiteral("")});
  return m;
}

QByteArray header(quint32 length) {
  QByteArray h(4, Qt::Uninitialized);
  qToBigEndian<quint32>(length, h.data());
  return h;
}

}  // namespace

TEST(Frame, MessagesArriveWholeWhateverTheCutsOfTheStream) {
  const QByteArray stream = transport::encodeFrame(request(1)) + transport::encodeFrame(request(2));
  for (int cut = 0; cut <= stream.size(); ++cut) {
    FrameReader reader;
    QCborMap m;
    QList<qint64> ids;
    reader.append(stream.left(cut));
    while (reader.next(&m) == FrameReader::Status::Message) ids << m.value(QStringLiteral("id")).toInteger();
    reader.append(stream.mid(cut));
    while (reader.next(&m) == FrameReader::Status::Message) ids << m.value(QStringLiteral("id")).toInteger();
    ASSERT_EQ(ids, (QList<qint64>{1, 2})) << "cut at " << cut;
    EXPECT_EQ(m.value(QStringLiteral("args")).toArray().at(0).toString(), QStringLiteral("默认帐套"));
  }
}

TEST(Frame, LengthIsBigEndianAndCoversTheMap) {
  const QByteArray f = transport::encodeFrame(request(7));
  EXPECT_EQ(qFromBigEndian<quint32>(f.constData()), quint32(f.size() - 4));
}

TEST(Frame, OversizedFrameIsKnownFromItsHeaderAlone) {
  FrameReader reader(1000);
  reader.append(header(1001));
  QCborMap m;
  EXPECT_EQ(reader.next(&m), FrameReader::Status::TooLarge);
}

TEST(Frame, FramesThatHoldNoMapAreRejected) {
  const QByteArray notMaps[] = {
      QCborValue(QCborArray{1, 2}).toCbor(),  // an array
      QCborValue(42).toCbor(),                // a number
      QByteArray("\xff\xfe garbage", 10),     // no CBOR at all
      QCborValue(QCborMap{{QStringLiteral("id"), 1}}).toCbor() + QByteArray("\x01", 1),  // trailing byte
  };
  for (const QByteArray& body : notMaps) {
    FrameReader reader;
    reader.append(header(quint32(body.size())) + body);
    QCborMap m;
    EXPECT_EQ(reader.next(&m), FrameReader::Status::NotAMap) << body.toHex().constData();
  }
}

TEST(Frame, ValuesKeepTheirStorageClass) {
  const QVariantList values{QVariant(), QVariant(qint64(-5)), QVariant(12.5), QVariant(QStringLiteral("镜片")),
                            QVariant(QByteArray("\x00\x01", 2))};
  for (const QVariant& v : values) {
    const QVariant back = transport::fromCbor(transport::toCbor(v));
    EXPECT_EQ(back.typeId(), v.typeId());
    EXPECT_EQ(back, v);
  }
  EXPECT_EQ(transport::fromCbor(transport::toCbor(QVariant(true))).toString(), QStringLiteral("true"));
}
