// Frames on the wire: a 4-byte big-endian length, then one CBOR map of that many bytes.
#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QVariant>

#include <optional>

class QIODevice;

namespace transport {

inline constexpr qint64 kDefaultMaxFrameBytes = 64 * 1024 * 1024;

QByteArray encodeFrame(const QCborMap& message);
// The start of a frame whose map ends in a byte string of dataBytes under "data", sent apart right
// after it: the fields ("data" among them is left out), the key and the string's head.
QByteArray encodeFrameHead(const QCborMap& fields, qsizetype dataBytes);

// Collects incoming bytes and cuts them into messages.
class FrameReader {
 public:
  enum class Status { NeedMore, Message, TooLarge, NotAMap };

  explicit FrameReader(qint64 maxFrameBytes = kDefaultMaxFrameBytes) : max_(maxFrameBytes) {}
  void append(const QByteArray& bytes) { buffer_.append(bytes); }
  // Reads from the device straight into the buffer, never past the end of the frame that is
  // coming: its room is taken whole once its length is in, so a large frame is neither moved while
  // it grows nor copied out of a buffer that also holds the start of the next. Answers the bytes
  // read (0 when a whole frame waits to be taken or the device has nothing).
  qint64 readFrom(QIODevice& device);
  // Takes the next whole message out of the buffer. TooLarge is known as soon as the length
  // arrives, so an oversized frame is never buffered.
  Status next(QCborMap* message);
  // The same cut, with the message's bytes left undecoded (never NotAMap).
  Status nextBody(QByteArray* body);
  // Bytes of a frame not yet whole are buffered.
  bool holdsPart() const { return buffer_.size() > start_; }
  // The limit for frames whose length has not come yet.
  void setMaxFrameBytes(qint64 bytes) { max_ = bytes; }

 private:
  qint64 max_;
  QByteArray buffer_;
  qsizetype start_ = 0;  // bytes before it are taken; dropped when they pile up
};

// Decodes a message that carries rows, as next() would, except that each array under "rows" is read
// straight into rows (values as fromCbor gives them) and left out of message, so that a large result
// never becomes a tree of QCborValue. False when body is not exactly one CBOR map.
bool decodeRowsMessage(const QByteArray& body, QCborMap* message, QList<QVariantList>* rows);

// A reply's fields but its rows, which are only stepped over: the reading thread learns whose frame
// it is and whether more follow, and the rows are made where they are used (values allocated by a
// thread that lives for one request cost that thread's heap growing page by page). False when the
// frame is not one map of definite length or its rows are not of definite lengths throughout;
// decodeRowsMessage then takes it whole.
bool fieldsBesideRows(const QByteArray& body, QCborMap* fields);

// Where the bytes of a reply's "data" lie in its frame.
struct BytesSpan {
  qsizetype at = -1;  // -1: the frame holds no such bytes
  qsizetype size = 0;
};
// fieldsBesideRows that also steps over a byte string of definite length under "data" (a piece of a
// file), left out of fields and found in body at *data, so that it can be taken without a copy.
bool fieldsBesideRows(const QByteArray& body, QCborMap* fields, BytesSpan* data);

// Writes CBOR items at the end of a byte array, the same bytes as QCborValue::toCbor gives for them,
// so that rows go out without a QCborValue for each value. The array grows ahead of the writing;
// it holds exactly what was written once the writer is gone (or after finish()).
class CborWriter {
 public:
  explicit CborWriter(QByteArray* out) : out_(out), size_(out->size()) {}
  ~CborWriter() { finish(); }
  CborWriter(const CborWriter&) = delete;
  CborWriter& operator=(const CborWriter&) = delete;

  void finish() { out_->resize(size_); }
  qsizetype size() const { return size_; }

  void startArray(quint64 count) { head(4, count); }
  void startMap(quint64 count) { head(5, count); }
  void append(qint64 v) { v >= 0 ? head(0, quint64(v)) : head(1, ~quint64(v)); }
  void append(double v);
  void append(bool v) { *room(1) = char(v ? 0xf5 : 0xf4), ++size_; }
  void appendNull() { *room(1) = char(0xf6), ++size_; }
  // utf8 must be valid UTF-8.
  void appendText(const char* utf8, qsizetype size) { appendString(3, utf8, size); }
  void appendText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    appendText(utf8.constData(), utf8.size());
  }
  void appendBytes(const char* data, qsizetype size) { appendString(2, data, size); }
  // The head of a byte string whose bytes follow apart.
  void startBytes(quint64 size) { head(2, size); }
  // Bytes that are CBOR items already.
  void appendEncoded(const QByteArray& items);

 private:
  char* room(qsizetype n) {
    if (size_ + n > out_->size()) grow(n);
    return out_->data() + size_;
  }
  void grow(qsizetype n);
  void head(int major, quint64 n);
  void appendString(int major, const char* data, qsizetype size);

  QByteArray* out_;
  qsizetype size_;
};

// Values of rows and parameters: NULL, integer, real, text, bytes. Flags go out as "true"/"false"
// as everywhere else in the system.
QCborValue toCbor(const QVariant& v);
QVariant fromCbor(const QCborValue& v);

// A text as a log or a message box may show it: control characters and the marks that turn text
// around (bidirectional overrides) become \uXXXX, a lone surrogate "?"; everything else stays.
QString printableText(const QString& text);

// The parts of a reply. An error's message often quotes what the client sent: it goes out printable.
QCborMap okReply(qint64 id);
QCborMap errorReply(const QCborValue& id, const QString& kind, const QString& message, const QString& cause = {});

}  // namespace transport
