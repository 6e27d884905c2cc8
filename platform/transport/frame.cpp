#include "frame.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QtEndian>

namespace transport {

QByteArray encodeFrame(const QCborMap& message) {
  const QByteArray body = QCborValue(message).toCbor();
  QByteArray out(4, Qt::Uninitialized);
  qToBigEndian<quint32>(quint32(body.size()), out.data());
  out.append(body);
  return out;
}

FrameReader::Status FrameReader::next(QCborMap* message) {
  if (buffer_.size() < 4) return Status::NeedMore;
  const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
  if (qint64(length) > max_) return Status::TooLarge;
  if (buffer_.size() < qsizetype(4 + length)) return Status::NeedMore;
  const QByteArray body = buffer_.mid(4, length);
  buffer_.remove(0, 4 + length);
  // Exactly one map: bytes after it are as wrong as no map at all.
  QCborStreamReader stream(body);
  const QCborValue value = QCborValue::fromCbor(stream);
  if (stream.lastError() != QCborError::NoError || stream.currentOffset() != body.size() || !value.isMap())
    return Status::NotAMap;
  *message = value.toMap();
  return Status::Message;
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
