// The frame reader on bytes as a peer might send them, cut into pieces of arbitrary sizes. Every
// message it takes out must survive being written and read again unchanged. The client's readers of
// row replies (the whole decoding and the stepping over the rows) get the same bytes as a frame body.
#include "platform/transport/frame.h"

#include <QCborArray>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qint64 kLimit = 1 << 20;

void touchValues(const QCborValue& v) {
  if (v.isMap()) {
    const QCborMap m = v.toMap();
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) touchValues(it.value());
  } else if (v.isArray()) {
    for (const QCborValue& e : v.toArray()) touchValues(e);
  } else {
    transport::toCbor(transport::fromCbor(v));
  }
}

void checkRoundTrip(const QCborMap& message) {
  const QByteArray frame = transport::encodeFrame(message);
  transport::FrameReader again(kLimit * 4);
  again.append(frame);
  QCborMap copy;
  if (again.next(&copy) != transport::FrameReader::Status::Message) std::abort();
  if (transport::encodeFrame(copy) != frame) std::abort();
  if (again.next(&copy) != transport::FrameReader::Status::NeedMore) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the size of the pieces the rest arrives in.
  const qsizetype piece = data[0] == 0 ? qsizetype(size) : data[0];
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  {
    QCborMap message;
    QList<QVariantList> rows;
    const bool decoded = transport::decodeRowsMessage(bytes, &message, &rows);
    if (decoded) {
      touchValues(message);
      for (const QVariantList& row : rows)
        for (const QVariant& v : row) transport::toCbor(v);
    }
    // The client's reading thread only steps over the rows: where both take the body, it must keep
    // the same fields as the whole decoding (compared as bytes, so that NaN equals itself).
    QCborMap fields;
    if (transport::fieldsBesideRows(bytes, &fields) && decoded && QCborValue(fields).toCbor() != QCborValue(message).toCbor())
      std::abort();
  }
  transport::FrameReader reader(kLimit);
  for (qsizetype at = 0; at < bytes.size(); at += piece) {
    reader.append(bytes.mid(at, piece));
    for (;;) {
      QCborMap message;
      const auto status = reader.next(&message);
      if (status == transport::FrameReader::Status::NeedMore) break;
      // The server closes the connection on these: nothing more is read from it.
      if (status != transport::FrameReader::Status::Message) return 0;
      touchValues(message);
      transport::errorReply(message.value(QStringLiteral("id")), QStringLiteral("invalid"),
                            message.value(QStringLiteral("op")).toString());
      checkRoundTrip(message);
    }
  }
  return 0;
}
