#include "frame.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace transport {

QByteArray encodeFrame(const QCborMap& message) {
  const QByteArray body = QCborValue(message).toCbor();
  QByteArray out(4, Qt::Uninitialized);
  qToBigEndian<quint32>(quint32(body.size()), out.data());
  out.append(body);
  return out;
}

FrameReader::Status FrameReader::nextBody(QByteArray* body) {
  const qsizetype available = buffer_.size() - start_;
  if (available < 4) return Status::NeedMore;
  const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + start_);
  if (qint64(length) > max_) return Status::TooLarge;
  if (available < qsizetype(4 + length)) return Status::NeedMore;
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

}  // namespace

bool decodeRowsMessage(const QByteArray& body, QCborMap* message, QList<QVariantList>* rows) {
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

QCborMap errorReply(const QCborValue& id, const QString& kind, const QString& message) {
  QCborMap error;
  error.insert(QStringLiteral("kind"), kind);
  error.insert(QStringLiteral("message"), message);
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  m.insert(QStringLiteral("ok"), false);
  m.insert(QStringLiteral("error"), error);
  return m;
}

}  // namespace transport
