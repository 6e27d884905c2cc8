// Frames on the wire: a 4-byte big-endian length, then one CBOR map of that many bytes.
#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QVariant>

#include <optional>

namespace transport {

inline constexpr qint64 kDefaultMaxFrameBytes = 64 * 1024 * 1024;

QByteArray encodeFrame(const QCborMap& message);

// Collects incoming bytes and cuts them into messages.
class FrameReader {
 public:
  enum class Status { NeedMore, Message, TooLarge, NotAMap };

  explicit FrameReader(qint64 maxFrameBytes = kDefaultMaxFrameBytes) : max_(maxFrameBytes) {}
  void append(const QByteArray& bytes) { buffer_.append(bytes); }
  // Takes the next whole message out of the buffer. TooLarge is known as soon as the length
  // arrives, so an oversized frame is never buffered.
  Status next(QCborMap* message);

 private:
  qint64 max_;
  QByteArray buffer_;
};

// Values of rows and parameters: NULL, integer, real, text, bytes. Flags go out as "true"/"false"
// as everywhere else in the system.
QCborValue toCbor(const QVariant& v);
QVariant fromCbor(const QCborValue& v);

// The parts of a reply.
QCborMap okReply(qint64 id);
QCborMap errorReply(const QCborValue& id, const QString& kind, const QString& message);

}  // namespace transport
