// Files of the server's folders over the connection: the requests' names and fields, and the
// client's chunked download and upload with their checks.
#pragma once

#include "client.h"
#include "errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace transport {

// Requests. Every one names its folder in "folder"; files are named by "name".
namespace fileop {
inline constexpr const char* List = "file.list";      // -> "files": [{"name", "size"}]
inline constexpr const char* Read = "file.read";      // "name", "offset", "length" -> "data", "size"
inline constexpr const char* Write = "file.write";    // "name", "offset", "data" -> "size" so far
inline constexpr const char* Commit = "file.commit";  // "name" -> "size", "sha256"
inline constexpr const char* Remove = "file.remove";  // "name"
inline constexpr const char* Clear = "file.clear";    // -> "removed"
inline constexpr const char* ExchangeBegin = "exchangebegin";
inline constexpr const char* ExchangeEnd = "exchangeend";
inline constexpr const char* Snapshot = "dbsnapshot";  // -> "name", "size", "sha256" in "backup"
}  // namespace fileop

// Largest piece of a file in one request or answer, well under any frame limit.
inline constexpr qint64 kFileChunkBytes = qint64(1) << 20;
// Largest piece of a download's answer (clients before kFileDownloadPieceBytes ask this much), well
// under the frame limit and under what a session piles up for a slow reader before it waits (an
// answer larger than that stalls the session's writing). A server that answers less than asked is
// asked on in pieces of its size.
inline constexpr qint64 kFileReadChunkBytes = qint64(4) << 20;
// The piece a download asks for. Every piece in flight is a fresh buffer on the client until the
// C library has some freed to hand out again, and a fresh page costs a fault (on a virtual machine
// several microseconds): 4 MiB pieces made a process's first download twice as slow as its later
// ones, 1 MiB pieces are as fast once warm and touch a quarter of the memory.
inline constexpr qint64 kFileDownloadPieceBytes = kFileChunkBytes;
// Pieces of a download asked ahead of their answers: the server reads, encodes and encrypts the next
// while the client decrypts and stores one. Any server answers them, one after another in the order
// asked.
inline constexpr int kFileReadAhead = 4;

// Called first thing in a program's main: a file piece passes through several buffers of a few MiB
// on each end, and the C library's default hands each one fresh pages from the kernel and returns
// them when freed, so every piece paid a page fault per 4 KiB several times over (on a busy machine
// most of a download's time). Buffers up to 32 MiB are kept in the heap and up to 64 MiB of freed heap
// is kept for the next piece.
void keepTransferBuffers();

// SHA-256 of bytes fed in pieces (OpenSSL's, which uses the processor's SHA instructions where it has them).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void add(const char* data, qsizetype size);
  void add(const QByteArray& data) { add(data.constData(), data.size()); }
  // The 32 raw bytes; the object takes no more data after it.
  QByteArray result();

 private:
  void* ctx_;
};

// A file as the server reports it; sha256 (raw bytes) is empty where the server gave none.
struct RemoteFile {
  QString name;
  qint64 size = 0;
  QByteArray sha256;
};

// A transfer whose result differs from what the other side reported: the size or the SHA-256.
class TransferError : public TransportError {
 public:
  using TransportError::TransportError;
};

// Called after every chunk with the bytes moved so far and the file's size.
using TransferProgress = std::function<void(qint64 done, qint64 total)>;

// SHA-256 of a file's bytes; throws TransferError when it cannot be read.
QByteArray fileSha256(const QString& path);

QList<RemoteFile> listFiles(ClientConnection& c, const QString& folder);
// Fetches folder/name into localPath (replaced only once complete). The size must come out as the
// server reported it, and the SHA-256 as expectedSha256 when one is given (a snapshot's).
void downloadFile(ClientConnection& c, const QString& folder, const QString& name, const QString& localPath,
                  const TransferProgress& progress = {}, const QByteArray& expectedSha256 = {});
// Sends localPath as folder/name; the server keeps it under a temporary name until the last chunk
// is in, then answers what it stored, which must match what was sent. Answers the stored file.
RemoteFile uploadFile(ClientConnection& c, const QString& localPath, const QString& folder, const QString& name,
                      const TransferProgress& progress = {});
void removeFile(ClientConnection& c, const QString& folder, const QString& name);
// Removes every file of the folder whose name does not contain ".bck"; answers how many.
int clearFolder(ClientConnection& c, const QString& folder);
// A consistent copy of the connection's account set in the server's backup folder.
RemoteFile databaseSnapshot(ClientConnection& c);

}  // namespace transport
