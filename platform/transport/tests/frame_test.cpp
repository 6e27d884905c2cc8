#include "platform/transport/frame.h"

#include <QCborArray>
#include <QCborStreamWriter>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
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

// A socket's side of a stream: sequential and buffered, holding only the bytes that have arrived.
class Arrivals : public QIODevice {
 public:
  Arrivals() { open(QIODevice::ReadOnly); }
  void arrive(const QByteArray& bytes) { pending_ += bytes; }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return pending_.size() + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = std::min<qint64>(maxSize, pending_.size());
    std::memcpy(data, pending_.constData(), size_t(n));
    pending_.remove(0, n);
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray pending_;
};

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

// Read off a device as the client's I/O thread does: whatever the bytes' arrival, each frame comes
// whole, and no read goes past the end of the frame that is coming.
TEST(Frame, FramesReadOffADeviceArriveWholeWhateverTheArrivals) {
  QByteArray piece(300000, Qt::Uninitialized);
  for (qsizetype i = 0; i < piece.size(); ++i) piece[i] = char(i * 13 + i / 251);
  const QList<QByteArray> frames = {transport::encodeFrame(request(1)),
                                    transport::encodeFrameHead(request(2), piece.size()) + piece,
                                    transport::encodeFrame(request(3))};
  const QByteArray stream = frames[0] + frames[1] + frames[2];
  struct Case {
    const char* what;
    QList<qsizetype> arrivals;  // sizes, the last one taking the rest
  };
  const Case cases[] = {{"all at once", {stream.size()}},
                        {"a byte at a time", QList<qsizetype>(stream.size(), 1)},
                        {"lengths cut in two", {2, 2, 30, frames[0].size() - 34 + 3, 1, 100, 4000, stream.size()}},
                        {"a length and a body apart", {frames[0].size(), 4, 70000, 70000, stream.size()}}};
  for (const Case& c : cases) {
    Arrivals device;
    FrameReader reader;
    QList<qint64> ids;
    QByteArray data;
    qsizetype arrived = 0, taken = 0;
    for (qsizetype size : c.arrivals) {
      const qsizetype n = std::min(size, stream.size() - arrived);
      device.arrive(stream.mid(arrived, n));
      arrived += n;
      while (device.bytesAvailable() > 0) {
        const qint64 read = reader.readFrom(device);
        QByteArray body;
        bool took = false;
        while (reader.nextBody(&body) == FrameReader::Status::Message) {
          const QCborMap m = QCborValue::fromCbor(body).toMap();
          ids << m.value(QStringLiteral("id")).toInteger();
          if (m.contains(QStringLiteral("data"))) data = m.value(QStringLiteral("data")).toByteArray();
          taken += frames[ids.size() - 1].size();
          took = true;
          ASSERT_EQ(arrived - device.bytesAvailable(), taken) << c.what << ": read past frame " << ids.size();
        }
        if (read == 0 && !took) break;
      }
      if (arrived == stream.size()) break;
    }
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3})) << c.what;
    EXPECT_TRUE(data == piece) << c.what;
  }
}

TEST(Frame, LengthIsBigEndianAndCoversTheMap) {
  const QByteArray f = transport::encodeFrame(request(7));
  EXPECT_EQ(qFromBigEndian<quint32>(f.constData()), quint32(f.size() - 4));
}

// A file's piece goes out as the frame's head and its bytes apart: the two read back as one message,
// by the general reader and by the one that finds the bytes in place.
TEST(Frame, AHeadAndItsBytesSentApartReadAsOneMessage) {
  struct Case {
    const char* what;
    qsizetype bytes;
    bool dataAmongFields;  // a "data" of the fields is left out: the bytes sent apart are the answer's
  };
  const Case cases[] = {{"empty piece", 0, false}, {"small", 23, false}, {"over a 16-bit length", 70000, false},
                        {"fields with their own data", 300, true}};
  for (const Case& c : cases) {
    QByteArray bytes(c.bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    QCborMap fields = request(5);
    fields.insert(QStringLiteral("size"), qint64(123456789));
    if (c.dataAmongFields) fields.insert(QStringLiteral("data"), QByteArray("stale"));
    FrameReader reader;
    reader.append(transport::encodeFrameHead(fields, bytes.size()) + bytes);
    QByteArray body;
    ASSERT_EQ(reader.nextBody(&body), FrameReader::Status::Message) << c.what;
    QCborMap whole = QCborValue::fromCbor(body).toMap();
    EXPECT_EQ(whole.value(QStringLiteral("data")).toByteArray(), bytes) << c.what;
    EXPECT_EQ(whole.value(QStringLiteral("size")).toInteger(), 123456789) << c.what;
    EXPECT_EQ(whole.size(), request(5).size() + 2) << c.what;
    QCborMap besides;
    transport::BytesSpan span;
    ASSERT_TRUE(transport::fieldsBesideRows(body, &besides, &span)) << c.what;
    EXPECT_EQ(body.mid(span.at, span.size), bytes) << c.what;
    EXPECT_EQ(besides.value(QStringLiteral("id")).toInteger(), 5) << c.what;
  }
}

TEST(Frame, OversizedFrameIsKnownFromItsHeaderAlone) {
  FrameReader reader(1000);
  reader.append(header(1001));
  QCborMap m;
  EXPECT_EQ(reader.next(&m), FrameReader::Status::TooLarge);
  // Off a device, nothing of its body is read.
  Arrivals device;
  device.arrive(header(1001) + QByteArray(1001, 'x'));
  FrameReader fromDevice(1000);
  EXPECT_EQ(fromDevice.readFrom(device), 4);
  EXPECT_EQ(fromDevice.next(&m), FrameReader::Status::TooLarge);
  EXPECT_EQ(device.bytesAvailable(), 1001);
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

TEST(Frame, DirectWriterWritesWhatQCborValueWrites) {
  // Every length boundary of the CBOR head, both signs, and the values a row can hold.
  const QList<qint64> integers{0,      1,       23,         24,         255,        256,       65535,
                               65536,  -1,      -24,        -25,        -256,       -257,      4294967295LL,
                               4294967296LL, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
  const QList<double> doubles{0.0, -0.0, 1.5, -12.25, 1e300, 3.0, std::numeric_limits<double>::infinity()};
  const QStringList texts{QString(), QStringLiteral("镜片"), QString(24, QLatin1Char('a')), QString(300, QChar(0x955c))};
  const QList<QByteArray> blobs{QByteArray(), QByteArray("\x00\xff", 2), QByteArray(70000, 'x')};

  auto check = [](const QCborValue& expected, const std::function<void(transport::CborWriter&)>& write) {
    QByteArray bytes;
    transport::CborWriter w(&bytes);
    write(w);
    w.finish();
    EXPECT_EQ(bytes.toHex().left(80), expected.toCbor().toHex().left(80));
    EXPECT_EQ(bytes, expected.toCbor());
  };
  for (qint64 n : integers) check(QCborValue(n), [&](auto& w) { w.append(n); });
  for (double d : doubles) check(QCborValue(d), [&](auto& w) { w.append(d); });
  for (const QString& t : texts) check(QCborValue(t), [&](auto& w) { w.appendText(t); });
  for (const QByteArray& b : blobs) check(QCborValue(b), [&](auto& w) { w.appendBytes(b.constData(), b.size()); });
  check(QCborValue(QCborValue::Null), [](auto& w) { w.appendNull(); });
  check(QCborValue(true), [](auto& w) { w.append(true); });
  check(QCborValue(QCborArray{1, QCborMap{{QStringLiteral("k"), 2}}}), [](auto& w) {
    w.startArray(2);
    w.append(qint64(1));
    w.startMap(1);
    w.appendText("k", 1);
    w.append(qint64(2));
  });
}

namespace {

// What the general road makes of a message: the map, and its rows through fromCbor.
void generalRoad(const QByteArray& body, QCborMap* message, QList<QVariantList>* rows) {
  FrameReader reader;
  reader.append(header(quint32(body.size())) + body);
  ASSERT_EQ(reader.next(message), FrameReader::Status::Message);
  rows->clear();
  for (const QCborValue& r : message->value(QStringLiteral("rows")).toArray()) {
    QVariantList row;
    for (const QCborValue& v : r.toArray()) row << transport::fromCbor(v);
    rows->append(row);
  }
  if (message->value(QStringLiteral("rows")).isArray()) message->remove(QStringLiteral("rows"));
}

}  // namespace

TEST(Frame, RowsReadStraightFromTheFrameEqualTheGeneralRoad) {
  // An indefinite-length map, rows and a text in two chunks, as other CBOR writers may send them.
  const QByteArray indefinite = QByteArray("\xbf\x62id\x07\x64rows\x9f\x9f\x7f\x63") + QStringLiteral("镜").toUtf8() +
                                QByteArray("\x63") + QStringLiteral("片").toUtf8() +
                                QByteArray("\xff\x41\x01\xff\xff\xff", 6);
  QByteArray odd;  // half and single floats, a tag, a simple value, huge integers of both signs
  {
    QCborStreamWriter w(&odd);
    w.startMap(2);
    w.append(QLatin1String("rows"));
    w.startArray(1);
    w.startArray(7);
    w.append(qfloat16(1.5));
    w.append(2.5f);
    w.append(QCborKnownTags::DateTimeString);
    w.append(QLatin1String("2024-06-03T00:00:00Z"));
    w.append(QCborSimpleType(99));
    w.append(quint64(std::numeric_limits<quint64>::max()));
    w.append(QCborNegativeInteger(quint64(1) << 63));
    w.append(false);
    w.append(QLatin1String("more"));
    w.append(true);
  }
  QCborMap plain;
  plain.insert(QStringLiteral("id"), 3);
  plain.insert(QStringLiteral("ok"), true);
  plain.insert(QStringLiteral("columns"), QCborArray{QCborMap{{QStringLiteral("name"), QStringLiteral("n")}}});
  plain.insert(QStringLiteral("rows"), QCborArray{QCborArray{QCborValue(), 1, -2, 2.5, QStringLiteral("镜片"), QByteArray("b")},
                                                   QCborArray{}, 42, QCborArray{QCborArray{1}, QCborMap{}}});
  // Rows as the server writes them: every kind of value its statements give, at the edges of each size.
  QCborMap server;
  server.insert(QStringLiteral("id"), 5);
  server.insert(QStringLiteral("ok"), true);
  server.insert(QStringLiteral("rows"),
                QCborArray{QCborArray{QCborValue(QCborValue::Null), 0, 23, 24, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL,
                                      std::numeric_limits<qint64>::max(), -1, -24, -25, -257,
                                      std::numeric_limits<qint64>::min()},
                           QCborArray{}, QCborArray{-0.0, 1e300, 0.1, QStringLiteral(""), QStringLiteral("镜片 A"),
                                                    QByteArray(), QByteArray("\0\xff", 2), true, false,
                                                    QString(300, QLatin1Char('x'))}});
  server.insert(QStringLiteral("more"), true);
  QCborMap noRows;
  noRows.insert(QStringLiteral("id"), 4);
  noRows.insert(QStringLiteral("rows"), QStringLiteral("not an array"));

  QByteArray huge;  // integers past qint64 both ways, as the general road reads them
  {
    QCborStreamWriter w(&huge);
    w.startMap(1);
    w.append(QLatin1String("rows"));
    w.startArray(1);
    w.startArray(2);
    w.append(quint64(std::numeric_limits<quint64>::max()));
    w.append(QCborNegativeInteger((quint64(1) << 63) + 1));
  }
  // The key spelled with a one-byte length head, which the general road reads as the same text.
  const QByteArray longKey("\xa2\x62id\x01\x78\x04rows\x81\x82\x01\x61x", 16);
  const QByteArray indefiniteRows("\xa1\x64rows\x9f\x82\x01\x61x\xff", 12);  // in a map of definite length
  for (const QByteArray& body : {QCborValue(plain).toCbor(), QCborValue(server).toCbor(), huge, QCborValue(noRows).toCbor(), indefinite,
                                 odd, longKey, indefiniteRows}) {
    QCborMap expectedMap, map;
    QList<QVariantList> expectedRows, rows;
    generalRoad(body, &expectedMap, &expectedRows);
    ASSERT_TRUE(transport::decodeRowsMessage(body, &map, &rows)) << body.toHex().constData();
    EXPECT_EQ(map, expectedMap) << body.toHex().constData();
    // The client's reading thread steps over the same rows and keeps the same fields; only the
    // indefinite lengths are left to the whole decoding.
    QCborMap fields;
    const bool definite = body != indefinite && body != indefiniteRows;
    EXPECT_EQ(transport::fieldsBesideRows(body, &fields), definite) << body.toHex().constData();
    if (definite) {
      EXPECT_EQ(QCborValue(fields).toCbor(), QCborValue(map).toCbor()) << body.toHex().constData();
    }
    ASSERT_EQ(rows.size(), expectedRows.size()) << body.toHex().constData();
    for (qsizetype r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), expectedRows[r].size());
      for (qsizetype c = 0; c < rows[r].size(); ++c) {
        EXPECT_EQ(rows[r][c].typeId(), expectedRows[r][c].typeId()) << "row " << r << " column " << c;
        EXPECT_EQ(rows[r][c], expectedRows[r][c]) << "row " << r << " column " << c;
      }
    }
  }
}

// A batch's repeated texts are decoded once and shared: every cell still reads its own text, texts
// that differ by a byte or a length stay apart, and more texts than the reader keeps aside (or
// longer ones) come out as they went in.
TEST(Frame, RepeatedTextsReadAsTheirOwnValues) {
  QCborArray rows;
  for (int r = 0; r < 3000; ++r) {
    rows.append(QCborArray{
        QStringLiteral("门店%1").arg(r % 7),              // a few texts, repeated down the column
        QStringLiteral("商品%1").arg(r),                  // each its own, far more than kept aside
        r % 2 ? QStringLiteral("ab") : QStringLiteral("ac"),  // same length, one byte apart
        r % 3 ? QStringLiteral("ab") : QStringLiteral("abc"),
        QString(70 + r % 2, QLatin1Char(r % 5 ? 'y' : 'z')),  // past the length kept aside
        QStringLiteral(""), r % 4 ? QCborValue(QStringLiteral("7")) : QCborValue(7)});
  }
  QCborMap m;
  m.insert(QStringLiteral("id"), 9);
  m.insert(QStringLiteral("rows"), rows);
  const QByteArray body = QCborValue(m).toCbor();
  QCborMap expectedMap, map;
  QList<QVariantList> expectedRows, got;
  generalRoad(body, &expectedMap, &expectedRows);
  ASSERT_TRUE(transport::decodeRowsMessage(body, &map, &got));
  ASSERT_EQ(got.size(), expectedRows.size());
  for (qsizetype r = 0; r < got.size(); ++r)
    for (qsizetype c = 0; c < got[r].size(); ++c) {
      ASSERT_EQ(got[r][c].typeId(), expectedRows[r][c].typeId()) << "row " << r << " column " << c;
      ASSERT_EQ(got[r][c], expectedRows[r][c]) << "row " << r << " column " << c;
    }
  // A text that is not UTF-8 is refused even where a valid text of its length came before it.
  const QByteArray bad("\xa1\x64rows\x82\x81\x63\x61\x62\x63\x81\x63\xff\xfe\xfd", 18);
  QCborMap badMap;
  QList<QVariantList> badRows;
  EXPECT_FALSE(transport::decodeRowsMessage(bad, &badMap, &badRows));
}

// Malformed input on which the stream reader stops moving without reporting an error: reading the rows
// must end instead of adding values without end.
TEST(Frame, RowsReaderEndsOnInputWhereTheStreamStopsMoving) {
  const QByteArray body = QByteArray::fromHex(
      "b668686c6868686868686868626f006d6f6f6bf56416161616e0e9e9640062756bf564256f726564726f77739a813d00"
      "0000004100f564256f726564726f77739a813d00000000410000000080004400ffffffffffffff03b000fce8b8000000"
      "0000000000f50201810200626f6bf564256f726564726f77739a813d00000000000000f56763ffffffffffdf166c81a2");
  QCborMap map;
  QList<QVariantList> rows;
  EXPECT_FALSE(transport::decodeRowsMessage(body, &map, &rows));
}

TEST(Frame, RowsMessageThatIsNotExactlyOneMapIsRejected) {
  QCborMap m;
  m.insert(QStringLiteral("id"), 1);
  m.insert(QStringLiteral("rows"), QCborArray{QCborArray{1, QStringLiteral("镜片")}});
  const QByteArray good = QCborValue(m).toCbor();
  const QList<QByteArray> bad{
      QByteArray(),
      QCborValue(QCborArray{1, 2}).toCbor(),
      good + QByteArray("\x01", 1),     // trailing byte
      good.left(good.size() - 1),       // cut inside the last text
      good.left(good.size() - 8),       // cut inside the rows
      QByteArray("\xa1\x64rows\x81\x82\x01\x63\xff\xfe\xfd", 13),  // a text that is not UTF-8
      // lengths no frame can hold, claimed for the rows and for one row: nothing is reserved for them
      QByteArray("\xa1\x64rows\x9a\x81\x45\x02\x01\x81\x01", 13),
      QByteArray("\xa1\x64rows\x81\x9a\x81\x45\x02\x01\x01", 13),
  };
  for (const QByteArray& body : bad) {
    QCborMap map;
    QList<QVariantList> rows;
    EXPECT_FALSE(transport::decodeRowsMessage(body, &map, &rows)) << body.toHex().constData();
  }
  // Stepping over the rows refuses whatever is not one whole map; what lies inside the rows is for
  // the decoding after it.
  for (qsizetype i = 0; i < 5; ++i) {
    QCborMap fields;
    EXPECT_FALSE(transport::fieldsBesideRows(bad[i], &fields)) << bad[i].toHex().constData();
  }
}

// An error's message goes out as text a terminal or a message box shows as it is: what could move a
// cursor, ring, clear the screen or turn the text around arrives spelled out; Chinese and emoji stay.
TEST(Frame, ErrorMessagesArePrintable) {
  struct Case {
    QString sent;
    QString shown;
  } cases[] = {
      {QStringLiteral("没有这个文件夹：outtemp"), QStringLiteral("没有这个文件夹：outtemp")},
      {QStringLiteral("a\x1b[2J\x07z"), QStringLiteral("a\\u001b[2J\\u0007z")},
      {QStringLiteral("line\nnext\ttab\r"), QStringLiteral("line\\u000anext\\u0009tab\\u000d")},
      {QStringLiteral("x\u0085\u009by"), QStringLiteral("x\\u0085\\u009by")},
      {QStringLiteral("abc\u202Efdp.exe"), QStringLiteral("abc\\u202efdp.exe")},
      {QStringLiteral("眼镜\U0001F453"), QStringLiteral("眼镜\U0001F453")},
      {QString(QChar(0xD800)) + "x", QStringLiteral("?x")},
      {QString(QChar(0)), QStringLiteral("\\u0000")},
  };
  for (const Case& c : cases) {
    const QCborMap reply = transport::errorReply(7, QStringLiteral("refused"), c.sent);
    EXPECT_EQ(reply.value(QStringLiteral("error")).toMap().value(QStringLiteral("message")).toString(), c.shown)
        << c.shown.toStdString();
  }
}
