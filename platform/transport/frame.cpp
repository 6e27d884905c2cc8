#include "frame.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>

namespace transport {

QByteArray encodeFrame(const QCborMap& message) {
  // The body is written behind room for its length, so a large answer is not copied once more.
  QByteArray out(4, Qt::Uninitialized);
  {
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly | QIODevice::Append);
    QCborStreamWriter writer(&device);
    QCborValue(message).toCbor(writer);
  }
  qToBigEndian<quint32>(quint32(out.size() - 4), out.data());
  return out;
}

QByteArray encodeFrameHead(const QCborMap& fields, qsizetype dataBytes) {
  const QCborValue dataKey(QStringLiteral("data"));
  QByteArray head(4, Qt::Uninitialized);
  {
    CborWriter w(&head);
    w.startMap(quint64(fields.size() + (fields.contains(dataKey) ? 0 : 1)));
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (it.key() == dataKey) continue;
      w.appendEncoded(it.key().toCbor());
      w.appendEncoded(it.value().toCbor());
    }
    w.appendText("data", 4);
    w.startBytes(quint64(dataBytes));
  }
  qToBigEndian<quint32>(quint32(head.size() - 4 + dataBytes), head.data());
  return head;
}

FrameReader::Status FrameReader::nextBody(QByteArray* body) {
  const qsizetype available = buffer_.size() - start_;
  if (available < 4) return Status::NeedMore;
  const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + start_);
  if (qint64(length) > max_) return Status::TooLarge;
  if (available < qsizetype(4 + length)) return Status::NeedMore;
  if (start_ == 0 && available == qsizetype(4 + length)) {
    // The buffer is this one frame (a large answer mostly is): it becomes the body as it is, the
    // length dropped from its front without moving the bytes.
    *body = std::move(buffer_);
    body->remove(0, 4);
    buffer_.clear();
    return Status::Message;
  }
  *body = buffer_.mid(start_ + 4, length);
  start_ += 4 + length;
  // Taken frames are dropped once, not after every frame: a buffer of many frames is not moved
  // again for each of them.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ >= buffer_.size() / 2) {
    buffer_.remove(0, start_);
    start_ = 0;
  }
  return Status::Message;
}

qint64 FrameReader::readFrom(QIODevice& device) {
  const qint64 available = device.bytesAvailable();
  if (available <= 0) return 0;
  const qsizetype pending = buffer_.size() - start_;
  qint64 want = 4 - pending;  // the length first
  if (pending == 0 && available >= 4) {
    // The length is looked at before anything is read, so that the frame's room is allocated whole
    // here. Grown from the small block that held the length, it went where that block came from,
    // often the heap of the thread that wrote the last request: fresh pages there for every room
    // of a download, while the rooms freed in this thread's heap were left unused.
    std::array<char, 4> length{};
    if (device.peek(length.data(), 4) == 4) {
      const quint32 size = qFromBigEndian<quint32>(length.data());
      if (qint64(size) <= max_) {
        want = 4 + qint64(size);
        buffer_.reserve(start_ + 4 + qsizetype(size));
      }
    }
  } else if (pending >= 4) {
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + start_);
    if (qint64(length) > max_) return 0;  // next() tells
    want = 4 + qint64(length) - pending;
    if (want <= 0) return 0;
    buffer_.reserve(start_ + 4 + qsizetype(length));
  }
  const qsizetype size = buffer_.size();
  const qint64 n = std::min(available, want);
  buffer_.resize(size + qsizetype(n));
  const qint64 got = device.read(buffer_.data() + size, n);
  buffer_.resize(size + qsizetype(std::max<qint64>(got, 0)));
  return std::max<qint64>(got, 0);
}

FrameReader::Status FrameReader::next(QCborMap* message) {
  QByteArray body;
  const Status status = nextBody(&body);
  if (status != Status::Message) return status;
  // Exactly one map: bytes after it are as wrong as no map at all.
  QCborStreamReader stream(body);
  const QCborValue value = QCborValue::fromCbor(stream);
  if (stream.lastError() != QCborError::NoError || stream.currentOffset() != body.size() || !value.isMap())
    return Status::NotAMap;
  *message = value.toMap();
  return Status::Message;
}

namespace {

bool readText(QCborStreamReader& reader, QString* text) {
  auto r = reader.readString();
  if (r.status == QCborStreamReader::Ok) {
    // Most texts come in one piece.
    *text = std::move(r.data);
    r = reader.readString();
  }
  while (r.status == QCborStreamReader::Ok) {
    text->append(r.data);
    r = reader.readString();
  }
  return r.status == QCborStreamReader::EndOfString;
}

bool readBytes(QCborStreamReader& reader, QByteArray* bytes) {
  auto r = reader.readByteArray();
  while (r.status == QCborStreamReader::Ok) {
    bytes->append(r.data);
    r = reader.readByteArray();
  }
  return r.status == QCborStreamReader::EndOfString;
}

// One value of a row, the same as fromCbor(QCborValue::fromCbor(reader)) gives.
bool readValue(QCborStreamReader& reader, QVariant* value) {
  if (reader.type() == QCborStreamReader::Invalid) return false;
  switch (reader.type()) {
    case QCborStreamReader::UnsignedInteger: {
      const quint64 n = reader.toUnsignedInteger();
      *value = n > quint64(std::numeric_limits<qint64>::max()) ? QVariant(double(n)) : QVariant(qint64(n));
      return reader.next();
    }
    case QCborStreamReader::NegativeInteger: {
      // The magnitude; 0 stands for 2^64.
      const quint64 n = quint64(reader.toNegativeInteger());
      if (n == 0)
        *value = QVariant(-18446744073709551616.0);
      else if (n <= quint64(std::numeric_limits<qint64>::max()) + 1)
        *value = QVariant(qint64(~n + 1));
      else
        *value = QVariant(-double(n));
      return reader.next();
    }
    case QCborStreamReader::Double:
      *value = QVariant(reader.toDouble());
      return reader.next();
    case QCborStreamReader::String: {
      QString text;
      if (!readText(reader, &text)) return false;
      *value = QVariant(std::move(text));
      return true;
    }
    case QCborStreamReader::ByteArray: {
      QByteArray bytes;
      if (!readBytes(reader, &bytes)) return false;
      *value = QVariant(std::move(bytes));
      return true;
    }
    default: {
      if (reader.isNull()) {
        *value = QVariant();
        return reader.next();
      }
      // Anything rarer takes the general road.
      const QCborValue v = QCborValue::fromCbor(reader);
      *value = fromCbor(v);
      return reader.lastError() == QCborError::NoError;
    }
  }
}

// A length is only what the peer claims: room is reserved up to what a frame of rows really holds.
qsizetype claimedRoom(const QCborStreamReader& reader) {
  constexpr quint64 kMostReserved = 1024;
  return reader.isLengthKnown() ? qsizetype(qMin<quint64>(reader.length(), kMostReserved)) : 0;
}

bool readRows(QCborStreamReader& reader, QList<QVariantList>* rows) {
  rows->reserve(rows->size() + claimedRoom(reader));
  if (!reader.enterContainer()) return false;
  while (reader.hasNext()) {
    QVariantList row;
    if (reader.isArray()) {
      row.reserve(claimedRoom(reader));
      if (!reader.enterContainer()) return false;
      while (reader.hasNext()) {
        // A reader stuck on malformed input reports no error but stops moving: that ends the rows.
        const qint64 at = reader.currentOffset();
        QVariant v;
        if (!readValue(reader, &v) || reader.currentOffset() == at) return false;
        row.append(std::move(v));
      }
      if (reader.lastError() != QCborError::NoError || !reader.leaveContainer()) return false;
    } else {
      // Not a row: nothing to take from it.
      QCborValue::fromCbor(reader);
      if (reader.lastError() != QCborError::NoError) return false;
    }
    rows->append(std::move(row));
  }
  return reader.lastError() == QCborError::NoError && reader.leaveContainer();
}

// The rows as this server writes them, read byte by byte without the stream reader: definite lengths,
// integers, doubles, valid UTF-8 texts, bytes, null, true and false. Anything else (or anything
// malformed) answers false, and the message takes the general road, which gives the same values.
class PlainRows {
 public:
  PlainRows(const char* data, qsizetype size) : p_(reinterpret_cast<const uchar*>(data)), end_(p_ + size) {}
  qsizetype offset(const char* data) const { return reinterpret_cast<const char*>(p_) - data; }

  // A definite-length head of the major type; false for anything else.
  bool head(int major, quint64* n) {
    if (p_ >= end_ || (*p_ >> 5) != major) return false;
    return argument(n);
  }
  bool atArray() const { return p_ < end_ && (*p_ >> 5) == 4 && (*p_ & 0x1f) != 31; }
  bool atAnyArray() const { return p_ < end_ && (*p_ >> 5) == 4; }
  bool atBytes() const { return p_ < end_ && (*p_ >> 5) == 2 && (*p_ & 0x1f) != 31; }

  // A byte string of definite length stepped over: where its bytes lie from data's start.
  bool bytes(const char* data, BytesSpan* span) {
    quint64 n = 0;
    if (!head(2, &n) || n > quint64(end_ - p_)) return false;
    *span = {offset(data), qsizetype(n)};
    p_ += n;
    return true;
  }

  // One item of definite lengths stepped over; false for anything else (an indefinite length, a
  // reserved head, nesting past any reply's, bytes that end early).
  bool skip(int depth = 0) {
    if (p_ >= end_ || depth > 32) return false;
    const int major = *p_ >> 5;
    quint64 n = 0;
    if (!argument(&n)) return false;
    switch (major) {
      case 2:
      case 3:
        if (n > quint64(end_ - p_)) return false;
        p_ += n;
        return true;
      case 4:
      case 5:
        if (n > quint64(end_ - p_)) return false;
        for (quint64 i = 0; i < (major == 5 ? 2 * n : n); ++i)
          if (!skip(depth + 1)) return false;
        return true;
      case 6:
        return skip(depth + 1);
      default:  // integers, simple values and floats: the head was all of it
        return true;
    }
  }

  bool rows(QList<QVariantList>* out) {
    quint64 count = 0;
    if (!head(4, &count) || count > quint64(end_ - p_)) return false;
    out->reserve(out->size() + qsizetype(qMin<quint64>(count, 1024)));
    TextMemo texts;
    for (quint64 r = 0; r < count; ++r) {
      quint64 n = 0;
      if (!head(4, &n) || n > quint64(end_ - p_)) return false;
      QVariantList row;
      row.reserve(qsizetype(qMin<quint64>(n, 1024)));
      for (quint64 i = 0; i < n; ++i) {
        QVariant v;
        if (!value(&v, &texts)) return false;
        row.append(std::move(v));
      }
      out->append(std::move(row));
    }
    return true;
  }

 private:
  // Short texts of the batch met before, by a hash of their bytes: a value repeated down a column
  // (a store, a unit, a type) is one shared text instead of a decoding and an allocation per cell.
  struct TextMemo {
    struct Entry {
      const uchar* bytes = nullptr;
      qsizetype size = 0;
      QString text;
    };
    static constexpr qsizetype kLongest = 64;
    std::array<Entry, 512> entries;
    Entry& at(const uchar* d, qsizetype n) {
      quint32 h = 2166136261u;  // FNV-1a
      for (qsizetype i = 0; i < n; ++i) h = (h ^ d[i]) * 16777619u;
      return entries[h % entries.size()];
    }
  };

  bool argument(quint64* n) {
    const int info = *p_ & 0x1f;
    ++p_;
    if (info < 24) {
      *n = quint64(info);
      return true;
    }
    if (info > 27) return false;
    const int bytes = 1 << (info - 24);
    if (end_ - p_ < bytes) return false;
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p_[i];
    p_ += bytes;
    *n = v;
    return true;
  }

  bool value(QVariant* out, TextMemo* texts) {
    if (p_ >= end_) return false;
    const int major = *p_ >> 5;
    switch (major) {
      case 0: {
        quint64 n = 0;
        if (!argument(&n)) return false;
        *out = n > quint64(std::numeric_limits<qint64>::max()) ? QVariant(double(n)) : QVariant(qint64(n));
        return true;
      }
      case 1: {
        quint64 m = 0;  // the value is -1 - m
        if (!argument(&m)) return false;
        if (m <= quint64(std::numeric_limits<qint64>::max()))
          *out = QVariant(qint64(-1 - qint64(m)));
        else
          *out = m == std::numeric_limits<quint64>::max() ? QVariant(-18446744073709551616.0) : QVariant(-double(m + 1));
        return true;
      }
      case 2:
      case 3: {
        if ((*p_ & 0x1f) == 31) return false;
        quint64 n = 0;
        if (!argument(&n) || n > quint64(end_ - p_)) return false;
        const char* d = reinterpret_cast<const char*>(p_);
        p_ += n;
        if (major == 2) {
          *out = QVariant(QByteArray(d, qsizetype(n)));
          return true;
        }
        if (qsizetype(n) <= TextMemo::kLongest && n > 0) {
          const uchar* bytes = reinterpret_cast<const uchar*>(d);
          TextMemo::Entry& e = texts->at(bytes, qsizetype(n));
          if (e.size == qsizetype(n) && std::memcmp(e.bytes, bytes, n) == 0) {
            *out = QVariant(e.text);
            return true;
          }
          if (!QByteArrayView(d, qsizetype(n)).isValidUtf8()) return false;
          e = {bytes, qsizetype(n), QString::fromUtf8(d, qsizetype(n))};
          *out = QVariant(e.text);
          return true;
        }
        if (!QByteArrayView(d, qsizetype(n)).isValidUtf8()) return false;
        *out = QVariant(QString::fromUtf8(d, qsizetype(n)));
        return true;
      }
      case 7:
        switch (*p_) {
          case 0xf6:
            ++p_;
            *out = QVariant();
            return true;
          case 0xf4:
          case 0xf5:
            *out = QVariant(*p_ == 0xf5 ? QStringLiteral("true") : QStringLiteral("false"));
            ++p_;
            return true;
          case 0xfb: {
            if (end_ - p_ < 9) return false;
            quint64 bits = 0;
            for (int i = 1; i <= 8; ++i) bits = (bits << 8) | p_[i];
            double d;
            std::memcpy(&d, &bits, sizeof d);
            p_ += 9;
            *out = QVariant(d);
            return true;
          }
          default:
            return false;
        }
      default:
        return false;
    }
  }

  const uchar* p_;
  const uchar* end_;
};

// The fields of one map of definite length, each read by the general reader, but for an array under
// the text key "rows" (however its head is spelled), which takeRows reads or steps over.
bool mapBesideRows(const QByteArray& body, QCborMap* message, const std::function<bool(PlainRows&)>& takeRows,
                   BytesSpan* data = nullptr) {
  PlainRows in(body.constData(), body.size());
  quint64 pairs = 0;
  if (!in.head(5, &pairs) || pairs > quint64(body.size())) return false;
  QCborMap out;
  auto general = [&](QCborValue* v) {
    const qsizetype at = in.offset(body.constData());
    QCborStreamReader reader(body.constData() + at, body.size() - at);
    *v = QCborValue::fromCbor(reader);
    const qsizetype used = qsizetype(reader.currentOffset());
    if (reader.lastError() != QCborError::NoError || used <= 0) return false;
    in = PlainRows(body.constData() + at + used, body.size() - at - used);
    return true;
  };
  for (quint64 i = 0; i < pairs; ++i) {
    QCborValue key, value;
    if (!general(&key)) return false;
    if (key.isString() && key.toString() == QLatin1String("rows") && in.atAnyArray()) {
      if (!takeRows(in)) return false;
      continue;
    }
    if (data && key.isString() && key.toString() == QLatin1String("data") && in.atBytes()) {
      if (!in.bytes(body.constData(), data)) return false;
      continue;
    }
    if (!general(&value)) return false;
    out.insert(key, value);
  }
  if (in.offset(body.constData()) != body.size()) return false;
  *message = std::move(out);
  return true;
}

bool plainRowsMessage(const QByteArray& body, QCborMap* message, QList<QVariantList>* rows) {
  QList<QVariantList> found;
  // Rows of indefinite length are the general road's (decodeRowsMessage).
  if (!mapBesideRows(body, message, [&found](PlainRows& in) { return in.atArray() && in.rows(&found); })) return false;
  *rows = std::move(found);
  return true;
}

}  // namespace

bool decodeRowsMessage(const QByteArray& body, QCborMap* message, QList<QVariantList>* rows) {
  if (plainRowsMessage(body, message, rows)) return true;
  QCborStreamReader reader(body);
  if (!reader.isMap() || !reader.enterContainer()) return false;
  QCborMap out;
  QList<QVariantList> found;
  while (reader.hasNext()) {
    const QCborValue key = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError || !reader.hasNext()) return false;
    if (key.isString() && key.toString() == QLatin1String("rows") && reader.isArray()) {
      if (!readRows(reader, &found)) return false;
    } else {
      const QCborValue value = QCborValue::fromCbor(reader);
      if (reader.lastError() != QCborError::NoError) return false;
      out.insert(key, value);
    }
  }
  if (reader.lastError() != QCborError::NoError || !reader.leaveContainer()) return false;
  if (reader.currentOffset() != body.size()) return false;
  *message = std::move(out);
  *rows = std::move(found);
  return true;
}

void CborWriter::grow(qsizetype n) {
  // Room reserved by the caller is taken first.
  const qsizetype need = size_ + n;
  out_->resize(need <= out_->capacity() ? out_->capacity() : qMax(need, 2 * out_->capacity() + 256));
}

void CborWriter::head(int major, quint64 n) {
  char* p = room(9);
  const char m = char(major << 5);
  if (n < 24) {
    p[0] = char(m | char(n));
    size_ += 1;
  } else if (n <= 0xff) {
    p[0] = char(m | 24);
    p[1] = char(n);
    size_ += 2;
  } else if (n <= 0xffff) {
    p[0] = char(m | 25);
    qToBigEndian<quint16>(quint16(n), p + 1);
    size_ += 3;
  } else if (n <= 0xffffffffu) {
    p[0] = char(m | 26);
    qToBigEndian<quint32>(quint32(n), p + 1);
    size_ += 5;
  } else {
    p[0] = char(m | 27);
    qToBigEndian<quint64>(n, p + 1);
    size_ += 9;
  }
}

void CborWriter::appendString(int major, const char* data, qsizetype size) {
  head(major, quint64(size));
  if (size > 0) std::memcpy(room(size), data, size_t(size));
  size_ += size;
}

void CborWriter::appendEncoded(const QByteArray& items) {
  if (!items.isEmpty()) std::memcpy(room(items.size()), items.constData(), size_t(items.size()));
  size_ += items.size();
}

void CborWriter::append(double v) {
  char* p = room(9);
  p[0] = char(0xfb);
  quint64 bits;
  std::memcpy(&bits, &v, sizeof bits);
  qToBigEndian<quint64>(bits, p + 1);
  size_ += 9;
}

QCborValue toCbor(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QCborValue(QCborValue::Null);
  switch (v.typeId()) {
    case QMetaType::Bool:
      return QCborValue(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return QCborValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return QCborValue(v.toDouble());
    case QMetaType::QByteArray:
      return QCborValue(v.toByteArray());
    default:
      return QCborValue(v.toString());
  }
}

QVariant fromCbor(const QCborValue& v) {
  switch (v.type()) {
    case QCborValue::Integer:
      return QVariant(qint64(v.toInteger()));
    case QCborValue::Double:
      return QVariant(v.toDouble());
    case QCborValue::String:
      return QVariant(v.toString());
    case QCborValue::ByteArray:
      return QVariant(v.toByteArray());
    case QCborValue::True:
      return QVariant(QStringLiteral("true"));
    case QCborValue::False:
      return QVariant(QStringLiteral("false"));
    default:
      return QVariant();
  }
}

QCborMap okReply(qint64 id) {
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  m.insert(QStringLiteral("ok"), true);
  return m;
}

QString printableText(const QString& text) {
  const auto turnsText = [](char16_t u) {
    return u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
  };
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += ch;
      out += text.at(++i);
    } else if (ch.isSurrogate()) {
      out += QLatin1Char('?');
    } else if (ch.category() == QChar::Other_Control || turnsText(ch.unicode())) {
      out += QStringLiteral("\\u%1").arg(int(ch.unicode()), 4, 16, QLatin1Char('0'));
    } else {
      out += ch;
    }
  }
  return out;
}

QCborMap errorReply(const QCborValue& id, const QString& kind, const QString& message, const QString& cause) {
  QCborMap error;
  error.insert(QStringLiteral("kind"), kind);
  error.insert(QStringLiteral("message"), printableText(message));
  if (!cause.isEmpty()) error.insert(QStringLiteral("cause"), cause);
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  m.insert(QStringLiteral("ok"), false);
  m.insert(QStringLiteral("error"), error);
  return m;
}

bool fieldsBesideRows(const QByteArray& body, QCborMap* fields) {
  return mapBesideRows(body, fields, [](PlainRows& in) { return in.skip(); });
}

bool fieldsBesideRows(const QByteArray& body, QCborMap* fields, BytesSpan* data) {
  BytesSpan found;
  if (!mapBesideRows(body, fields, [](PlainRows& in) { return in.skip(); }, &found)) return false;
  *data = found;
  return true;
}

}  // namespace transport
