#include "filetransfer.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <malloc.h>

#include <deque>
#include <future>
#include <optional>
#include <utility>
#include <new>

namespace transport {

namespace {

QCborMap fileFields(const QString& folder, const QString& name = {}) {
  QCborMap f;
  f.insert(QStringLiteral("folder"), folder);
  if (!name.isNull()) f.insert(QStringLiteral("name"), name);
  return f;
}

RemoteFile remoteFile(const QCborMap& reply, const QString& name) {
  RemoteFile r;
  r.name = reply.value(QStringLiteral("name")).isString() ? reply.value(QStringLiteral("name")).toString() : name;
  r.size = reply.value(QStringLiteral("size")).toInteger(-1);
  r.sha256 = reply.value(QStringLiteral("sha256")).toByteArray();
  return r;
}

}  // namespace

void keepTransferBuffers() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::add(const char* data, qsizetype size) {
  if (size > 0 && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size_t(size)) != 1) throw std::bad_alloc();
}

QByteArray Sha256::result() {
  QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), reinterpret_cast<unsigned char*>(out.data()), &size) != 1)
    throw std::bad_alloc();
  out.truncate(int(size));
  return out;
}

QByteArray fileSha256(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    throw TransferError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
  Sha256 hash;
  QByteArray buffer(kFileReadChunkBytes, Qt::Uninitialized);
  for (;;) {
    const qint64 n = f.read(buffer.data(), buffer.size());
    if (n < 0) throw TransferError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    if (n == 0) break;
    hash.add(buffer.constData(), n);
  }
  return hash.result();
}

QList<RemoteFile> listFiles(ClientConnection& c, const QString& folder) {
  QList<RemoteFile> files;
  for (const QCborValue& v : c.request(fileop::List, fileFields(folder)).value(QStringLiteral("files")).toArray())
    files << remoteFile(v.toMap(), {});
  return files;
}

void downloadFile(ClientConnection& c, const QString& folder, const QString& name, const QString& localPath,
                  const TransferProgress& progress, const QByteArray& expectedSha256) {
  QSaveFile out(localPath);
  if (!out.open(QIODevice::WriteOnly))
    throw TransferError(QStringLiteral("cannot write %1: %2").arg(localPath, out.errorString()));
  Sha256 hash;
  // A piece is hashed and written while the next ones are on their way; out and hash belong to that
  // work until it is joined.
  std::future<bool> stored;
  auto joinStored = [&] {
    if (stored.valid() && !stored.get())
      throw TransferError(QStringLiteral("cannot write %1: %2").arg(localPath, out.errorString()));
  };
  auto changed = [&] { return TransferError(QStringLiteral("%1/%2 changed during the download").arg(folder, name)); };
  qint64 total = -1;      // the file's size when the first piece was read
  qint64 received = 0;    // bytes taken, in order
  qint64 asked = 0;       // where the next request starts
  qint64 piece = kFileDownloadPieceBytes;
  std::deque<std::pair<qint64, qint64>> inFlight;  // offset and length of each request on its way
  auto nextPiece = [&]() -> std::optional<QCborMap> {
    // The first piece alone tells the size; beyond it, pieces are asked ahead up to the end.
    if (total < 0 ? !inFlight.empty() : asked >= total) return std::nullopt;
    QCborMap f = fileFields(folder, name);
    f.insert(QStringLiteral("offset"), asked);
    f.insert(QStringLiteral("length"), piece);
    inFlight.emplace_back(asked, piece);
    asked += piece;
    return f;
  };
  auto takePiece = [&](AheadReply&& reply) {
    const auto [offset, length] = inFlight.front();
    inFlight.pop_front();
    QByteArray data = std::move(reply.data);
    const qint64 size = reply.fields.value(QStringLiteral("size")).toInteger(-1);
    // A file that changes under the transfer, or an answer that makes no progress, ends it.
    if (total < 0) total = size;
    if (size != total) throw changed();
    if (offset != received) return;  // asked beyond a shorter answer below: asked again
    if ((data.isEmpty() && offset < total) || data.size() > length || offset + data.size() > total) throw changed();
    if (data.size() < length && offset + data.size() < total) {
      // A server that answers smaller pieces (an older one: 1 MiB) is asked again from where its
      // answer ended, in pieces of its size.
      piece = data.size();
      asked = offset + data.size();
    }
    joinStored();
    received += data.size();
    stored = std::async(std::launch::async, [&out, &hash, data = std::move(data), at = offset] {
      hash.add(data);
      if (out.write(data) != data.size() || !out.flush()) return false;
      // The disk starts on each piece as it comes, so that the sync at the end waits for little.
      ::sync_file_range(out.handle(), at, data.size(), SYNC_FILE_RANGE_WRITE);
      return true;
    });
    if (progress) progress(received, total);
  };
  try {
    c.requestAhead(QLatin1String(fileop::Read), kFileReadAhead, nextPiece, takePiece);
    joinStored();
  } catch (...) {
    if (stored.valid()) stored.wait();
    throw;
  }
  if (received != total) throw changed();
  if (!expectedSha256.isEmpty() && hash.result() != expectedSha256)
    throw TransferError(QStringLiteral("%1/%2 arrived with another SHA-256 than the server's").arg(folder, name));
  if (!out.commit()) throw TransferError(QStringLiteral("cannot write %1: %2").arg(localPath, out.errorString()));
}

RemoteFile uploadFile(ClientConnection& c, const QString& localPath, const QString& folder, const QString& name,
                      const TransferProgress& progress) {
  QFile in(localPath);
  if (!in.open(QIODevice::ReadOnly))
    throw TransferError(QStringLiteral("cannot read %1: %2").arg(localPath, in.errorString()));
  const qint64 total = in.size();
  Sha256 hash;
  qint64 offset = 0;
  do {  // an empty file still sends one piece, so that the server has something to commit
    const QByteArray data = in.read(kFileChunkBytes);
    if (data.isEmpty() && offset < total)
      throw TransferError(QStringLiteral("cannot read %1: %2").arg(localPath, in.errorString()));
    hash.add(data);
    QCborMap f = fileFields(folder, name);
    f.insert(QStringLiteral("offset"), offset);
    f.insert(QStringLiteral("data"), data);
    c.request(fileop::Write, f);
    offset += data.size();
    if (progress) progress(offset, total);
  } while (offset < total);
  const RemoteFile stored = remoteFile(c.request(fileop::Commit, fileFields(folder, name)), name);
  if (stored.size != offset || stored.sha256 != hash.result())
    throw TransferError(QStringLiteral("%1/%2 was stored with another size or SHA-256 than sent").arg(folder, name));
  return stored;
}

void removeFile(ClientConnection& c, const QString& folder, const QString& name) {
  c.request(fileop::Remove, fileFields(folder, name));
}

int clearFolder(ClientConnection& c, const QString& folder) {
  return int(c.request(fileop::Clear, fileFields(folder)).value(QStringLiteral("removed")).toInteger());
}

RemoteFile databaseSnapshot(ClientConnection& c) { return remoteFile(c.request(fileop::Snapshot), {}); }

}  // namespace transport
