// Downloads with their pieces asked ahead, from a server that serves one file out of memory: a server
// that answers smaller pieces, and a file that changes, fails or is given up while pieces are on
// their way.
#include "platform/transport/client.h"
#include "platform/transport/filetransfer.h"
#include "platform/transport/server.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

using namespace transport;

namespace {

// What the server serves as "file.read" of any name, and the offsets it was asked for.
struct ServedFile {
  std::mutex m;
  QByteArray bytes;
  qint64 largestPiece = kFileReadChunkBytes;
  bool apart = true;  // the piece handed over beside the reply, as the host does; else in the map
  // Runs before a piece is read, on the server's thread: may change the bytes or throw.
  std::function<void(qint64 offset, QByteArray& bytes)> onRead;
  QList<qint64> offsets;
};

class FileHandler : public SessionHandler {
 public:
  explicit FileHandler(ServedFile& file) : file_(file) {}
  db::Connection* database() override { return nullptr; }
  std::optional<QString> call(const QString&, const QStringList&) override {
    throw RequestError(kind::Method, QStringLiteral("no methods here"));
  }
  QCborMap handle(const QString& op, const QCborMap& request) override {
    if (op != QLatin1String(fileop::Read)) return SessionHandler::handle(op, request);
    const qint64 offset = request.value(QStringLiteral("offset")).toInteger();
    const qint64 length = request.value(QStringLiteral("length")).toInteger();
    std::lock_guard lock(file_.m);
    file_.offsets << offset;
    if (file_.onRead) file_.onRead(offset, file_.bytes);
    if (offset > file_.bytes.size()) throw RequestError(kind::Invalid, QStringLiteral("beyond the end"));
    QByteArray piece = file_.bytes.mid(offset, std::min(length, file_.largestPiece));
    QCborMap reply;
    if (file_.apart)
      data_ = std::move(piece);
    else
      reply.insert(QStringLiteral("data"), piece);
    reply.insert(QStringLiteral("size"), qint64(file_.bytes.size()));
    return reply;
  }
  std::optional<QByteArray> takeReplyData() override { return std::exchange(data_, std::nullopt); }

 private:
  ServedFile& file_;
  std::optional<QByteArray> data_;
};

// Every byte tells where it stands, so a piece taken at the wrong place shows.
QByteArray numbered(qint64 size) {
  QByteArray b(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) b[i] = char((i * 7 + i / 4093) & 0xff);
  return b;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

class FileTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions o;
    o.listen = QStringLiteral("127.0.0.1");
    o.port = 0;
    server = std::make_unique<Server>(o, [this](const SessionInfo&) { return std::make_unique<FileHandler>(served); });
    server->start();
    c.connectTo(QStringLiteral("127.0.0.1"), server->port());
  }

  // How a download ended: "whole", "changed" (TransferError), "cancelled" or the server's error kind.
  QString download(const QString& local, std::vector<qint64>* steps = nullptr) {
    try {
      downloadFile(c, QStringLiteral("outtemp"), QStringLiteral("goods.db"), local, [&](qint64 done, qint64) {
        if (steps) steps->push_back(done);
      });
      return QStringLiteral("whole");
    } catch (const TransferError&) {
      return QStringLiteral("changed");
    } catch (const CancelledError&) {
      return QStringLiteral("cancelled");
    } catch (const ServerError& e) {
      return e.kind();
    }
  }

  ServedFile served;
  std::unique_ptr<Server> server;
  ClientConnection c;
  testsupport::TempDir dir;
};

}  // namespace

TEST_F(FileTransfer, ASmallerPieceThanAskedIsAskedOnFromWhereItEndedInItsSize) {
  served.bytes = numbered((9 << 20) + 12345);
  served.largestPiece = 256 << 10;  // a server with a smaller limit
  served.apart = false;
  std::vector<qint64> steps;
  ASSERT_EQ(download(dir.file("goods.db"), &steps), "whole");
  EXPECT_TRUE(readFile(dir.file("goods.db")) == served.bytes);
  // The first answer came short of the piece asked: every later piece asked once, none skipped.
  QList<qint64> expected;
  for (qint64 at = 0; at < served.bytes.size(); at += 256 << 10) expected << at;
  EXPECT_EQ(served.offsets, expected);
  EXPECT_EQ(steps.size(), size_t(37));
  EXPECT_EQ(steps.back(), served.bytes.size());
}

TEST_F(FileTransfer, AFileThatChangesOrFailsWithPiecesOnTheirWayLeavesNothingAndTheConnectionGoesOn) {
  const qint64 size = (30 << 20) + 12345;  // 31 pieces
  const qint64 midway = qint64(8) << 20;   // later pieces are asked by the time it is read
  std::atomic<bool> giveUp{false};
  struct Case {
    const char* name;
    std::function<void(qint64, QByteArray&)> onRead;
    QString outcome;
  };
  const Case cases[] = {
      {"grows", [&](qint64 at, QByteArray& b) { if (at == midway) b.append(1000, 'x'); }, "changed"},
      {"is cut short", [&](qint64 at, QByteArray& b) { if (at == midway) b.truncate(10 << 20); }, "changed"},
      {"is removed", [&](qint64 at, QByteArray&) {
         if (at == midway) throw RequestError(kind::Method, QStringLiteral("文件不存在：goods.db"));
       }, kind::Method},
      {"is given up by the user", [&](qint64 at, QByteArray&) {
         if (at != midway) return;
         giveUp = true;
         QThread::msleep(200);  // the client waits and asks its waiting function meanwhile
       }, "cancelled"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    giveUp = false;
    {
      std::lock_guard lock(served.m);
      served.bytes = numbered(size);
      served.onRead = k.onRead;
    }
    c.setWaiting([&] { return giveUp.load(); });
    const QString local = dir.file(QStringLiteral("goods.db"));
    EXPECT_EQ(download(local), k.outcome);
    EXPECT_FALSE(QFileInfo::exists(local));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing half-written";
    // The answers still on their way are passed over: the next download gets the file as it is now.
    c.setWaiting({});
    {
      std::lock_guard lock(served.m);
      served.onRead = nullptr;
    }
    ASSERT_EQ(download(local), "whole");
    std::lock_guard lock(served.m);
    EXPECT_TRUE(readFile(local) == served.bytes);
    QFile::remove(local);
  }
}
