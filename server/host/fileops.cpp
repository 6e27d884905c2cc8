/*
 * Serves clients' file requests on the server's exchange and backup folders. Each request on a
 * folder first passes one gate that checks the folder, the action, the exchange lease and the
 * rights; a requested name is then checked and resolved inside that folder. Incoming files arrive
 * in pieces: writes append to a temporary upload kept by the connection, and a commit syncs it and
 * renames it into place. The connection's FolderSession holds its uploads and the names of its
 * snapshots and cleans both up when it ends. A flag in the server's state marks an outgoing folder
 * that may hold a full table copy and narrows who may read it.
 */
#include "fileops.h"

#include "serverstate.h"
#include "tglasses.h"

#include "common/diskfull.h"
#include "common/exchange.h"
#include "common/replies.h"
#include "common/rights.h"
#include "common/rootdir.h"
#include "platform/db/diskfull.h"
#include "platform/transport/errors.h"
#include "platform/transport/filetransfer.h"
#include "server/files/filenames.h"
#include "server/files/snapshot.h"
#include "server/registry/registry.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

using transport::RequestError;
namespace kind = transport::kind;
namespace fileop = transport::fileop;

const QString kBackupRight = QStringLiteral("数据备份权限");
// Holding any one of these lets a connection take the exchange lease.
const QStringList kExchangeRights{QStringLiteral("导出数据给分店"), QStringLiteral("导出数据给总部"),
                                  QStringLiteral("导入分店的数据"), QStringLiteral("导入总部的数据")};
// outtemp holds what an export wrote, read back for packing: an import right reaches intemp only.
const QStringList kExportRights{QStringLiteral("导出数据给分店"), QStringLiteral("导出数据给总部")};
// Unfinished uploads wait in this subfolder of the incoming folder: never listed, never cleared, and
// on the same file system as their final names.
const QString kUploadFolder = QStringLiteral(".upload");

// Single bits, so that a folder's permitted actions fit one number: List | Read | Remove | Clear
// is 1 + 2 + 8 + 16 = 27, and testing it against Write (4) gives 0, which refuses the request.
enum Action : unsigned { List = 1, Read = 2, Write = 4, Remove = 8, Clear = 16 };

// What a folder of <root> lets a client do. The exchange folders need the lease; in the backup
// folder only the connection's own snapshots can be reached.
struct FolderRule {
  QLatin1String word;
  bool exchange;
  unsigned actions;
};
// Clients read from the outgoing folder and write to the incoming one, not the other way round.
// The backup folder has no List, so a client knows a snapshot by the name its own snapshot request
// answered.
const FolderRule kFolders[] = {
    {common::kOutgoingFolder, true, List | Read | Remove | Clear},
    {common::kIncomingFolder, true, List | Write | Remove | Clear},
    {common::kBackupFolder, false, Read | Remove},
};

// Does not return, so the code after a refusing check may rely on that check having passed.
[[noreturn]] void refuse(const QString& message) { throw RequestError(kind::Refused, message); }

QString textField(const QCborMap& request, const char* name) {
  const QCborValue v = request.value(QLatin1String(name));
  if (!v.isString()) throw RequestError(kind::Invalid, QStringLiteral("\"%1\" must be a text").arg(QLatin1String(name)));
  return v.toString();
}

// A missing field, a fraction or a negative number is refused, so callers get zero or more. There
// is no upper limit here; each caller sets its own.
qint64 countField(const QCborMap& request, const char* name) {
  const QCborValue v = request.value(QLatin1String(name));
  if (!v.isInteger() || v.toInteger() < 0)
    throw RequestError(kind::Invalid, QStringLiteral("\"%1\" must be a whole number of bytes").arg(QLatin1String(name)));
  return v.toInteger();
}

// Reads errno, so it must be called straight after the failed system call, before another call can
// change it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString notFound(const QString& name) { return QStringLiteral("文件不存在：") + name; }

// lstat: a regular file, not a link to one.
bool isRegularFile(const QString& path, qint64* size = nullptr) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = st.st_size;
  return true;
}
// Counts whatever bears the name, even a link whose target is gone. Paired with isRegularFile it
// tells a free name from one taken by a link, a folder or a pipe.
bool exists(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The regular files directly in a folder, links and subfolders left out.
QStringList regularFiles(const QString& folder) {
  QStringList out;
  // Hidden and System bring in names with a leading dot and special files. The Files filter looks
  // through links, so isRegularFile checks each name again.
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    if (isRegularFile(QDir(folder).filePath(name))) out << name;
  return out;
}

void removeDirectoryFiles(const QString& folder) {
  for (const QString& name : regularFiles(folder)) QFile::remove(QDir(folder).filePath(name));
}

// Empties an exchange folder as the clear request does: packed archives stay. Answers the files removed.
int clearExchangeFolder(const QString& folder) {
  // Counts only the files really removed; one that could not be removed is passed over and stays
  // in the folder.
  int removed = 0;
  for (const QString& name : regularFiles(folder))
    if (!name.contains(common::kArchiveMark) && QFile::remove(QDir(folder).filePath(name))) ++removed;
  return removed;
}

bool holdsTableFiles(const QString& folder) {
  const QStringList names = regularFiles(folder);
  return std::any_of(names.begin(), names.end(), [](const QString& n) { return !n.contains(common::kArchiveMark); });
}

// The table copy's mark goes only with the last file it may have left.
void forgetTableCopyWhenEmpty(ServerState& server) {
  // Only lowers the flag and does not raise it, so it is called after files have been removed. A
  // folder with nothing but packed archives counts as empty here, while one table file that could
  // not be removed keeps the flag up.
  if (server.tableCopyInOutgoing && !holdsTableFiles(folderPath(server, common::kOutgoingFolder)))
    server.tableCopyInOutgoing = false;
}

// Reading outtemp: an export right, except while it holds the table copy of backup, which holds every
// table (password hashes, salaries): 超级用户's alone.
bool mayReadOutgoing(Tglasses& g) {
  // The order matters: the super user passes before the flag is looked at, while for everyone else
  // the flag outweighs any export right.
  if (g.UserName == common::kSuperUser) return true;
  if (g.server().tableCopyInOutgoing) return false;
  return std::any_of(kExportRights.begin(), kExportRights.end(), [&](const QString& r) { return g.HasRight(r); });
}

}  // namespace

QString folderPath(const ServerState& server, const QString& word) {
  const QString path = common::rootFolder(server.root, word);
  QDir().mkpath(path);  // made at start-up; again here when someone removed it
  return path;
}

// An unfinished upload; dropping it removes what came so far.
struct FolderSession::Upload {
  QFile file;
  // The bytes accepted so far, which is also the offset the next write must carry.
  qint64 size = 0;
  bool committed = false;
  ~Upload() {
    if (!committed) file.remove();
  }
};

// The requests, with access to the connection's share.
struct FolderOps {
  // The folder of a request, once the folder, the action and the lease allow it. Nothing on the disk
  // is touched before.
  struct Target {
    const FolderRule* rule;
    QString path;  // the folder
  };
  // Checks from the general to the particular: known folder, permitted action, lease, then the
  // right to read. The path stays empty because folderPath creates a missing folder, and a refused
  // request must not do that; the caller fills it in afterwards.
  static Target target(Tglasses& g, const QCborMap& request, Action action) {
    const QString word = textField(request, "folder");
    const FolderRule* rule = nullptr;
    for (const FolderRule& r : kFolders)
      if (word == r.word) rule = &r;
    if (!rule) refuse(QStringLiteral("没有这个文件夹：") + word);
    if (!(rule->actions & action)) refuse(common::reply::kNoRight);
    if (rule->exchange && !g.folders().holdsExchange()) refuse(noExchangeMessage());
    // Only List and Read show what the folder holds. Remove and Clear need no export right, just
    // the lease checked above.
    if (rule->word == common::kOutgoingFolder && (action & (List | Read)) && !mayReadOutgoing(g))
      refuse(common::reply::kNoRight);
    return {rule, QString()};
  }
  // The name of a request, checked, and the path it resolves to, directly in the folder.
  static QString file(Tglasses& g, Target& t, const QCborMap& request) {
    const QString name = textField(request, "name");
    if (!files::isPlainFileName(name)) refuse(QStringLiteral("文件名不合法。"));  // not echoed: it may hold control characters
    // Another connection's snapshot and a name that does not exist get the same refusal, so the
    // answer does not tell whether the file is there.
    if (t.rule->word == common::kBackupFolder && !g.folders().snapshots_.contains(name)) refuse(common::reply::kNoRight);
    t.path = folderPath(g.server(), t.rule->word);
    return QDir(t.path).filePath(name);
  }

  static QCborMap list(Tglasses& g, const QCborMap& request) {
    Target t = target(g, request, List);
    t.path = folderPath(g.server(), t.rule->word);
    QCborArray files;
    for (const QString& name : regularFiles(t.path)) {
      qint64 size = 0;
      // Asks again for the size, since a file may go between the listing and this line; such a
      // file is left out of the reply.
      if (!isRegularFile(QDir(t.path).filePath(name), &size)) continue;  // gone meanwhile
      QCborMap f;
      f.insert(QStringLiteral("name"), name);
      f.insert(QStringLiteral("size"), size);
      files.append(f);
    }
    QCborMap reply;
    reply.insert(QStringLiteral("files"), files);
    return reply;
  }

  static QCborMap read(Tglasses& g, const QCborMap& request) {
    Target t = target(g, request, Read);
    const qint64 offset = countField(request, "offset");
    // A longer request is cut to the chunk limit and not refused, so the client must go by the
    // bytes it gets and ask again from there.
    const qint64 length = std::min(countField(request, "length"), transport::kFileReadChunkBytes);
    const QString path = file(g, t, request);
    // No link is followed, and a pipe planted under the name cannot hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) throw RequestError(kind::Method, notFound(request.value(QStringLiteral("name")).toString()));
      // ELOOP is what open answers for a link under O_NOFOLLOW; it is refused like a missing
      // right.
      if (errno == ELOOP) refuse(common::reply::kNoRight);
      throw RequestError(kind::Method, systemError());
    }
    // Closes the descriptor on every way out, the throws below included.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Type and size come from the opened descriptor, not the name, so they belong to the very file
    // that is read even if the name changes hands meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) refuse(common::reply::kNoRight);
    if (offset > st.st_size) throw RequestError(kind::Invalid, QStringLiteral("\"offset\" lies beyond the end of the file"));
    // With a file of 1000 bytes, offset 900 and length 500 give min(500, 100) = 100 bytes. Offset
    // 1000 is still valid and gives an empty block, which marks the end of the file; 1001 was
    // refused above.
    QByteArray data(std::min<qint64>(length, st.st_size - offset), Qt::Uninitialized);
    qint64 done = 0;
    while (done < data.size()) {
      // pread may deliver less than asked for, so the loop goes on from what has arrived. A signal
      // (EINTR) is no failure and the call is repeated.
      const ssize_t n = ::pread(fd, data.data() + done, size_t(data.size() - done), off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw RequestError(kind::Method, systemError());
      if (n == 0) break;  // cut short meanwhile
      done += n;
    }
    data.truncate(done);
    g.setReplyData(std::move(data));
    QCborMap reply;
    // The size of the whole file, not of this block, so that the client can tell how much is left.
    reply.insert(QStringLiteral("size"), qint64(st.st_size));
    return reply;
  }

  // Takes one piece of an upload. Pieces must follow each other without gap or overlap: 1000 bytes
  // at offset 0, then 500 at offset 1000, and the next must come at 1500. Sending offset 1000
  // again is refused, while offset 0 starts the file over. Nothing appears under the final name
  // until commit.
  static QCborMap write(Tglasses& g, const QCborMap& request) {
    Target t = target(g, request, Write);
    const qint64 offset = countField(request, "offset");
    const QCborValue dataValue = request.value(QStringLiteral("data"));
    if (!dataValue.isByteArray()) throw RequestError(kind::Invalid, QStringLiteral("\"data\" must be bytes"));
    const QByteArray data = dataValue.toByteArray();
    if (data.size() > transport::kFileChunkBytes)
      throw RequestError(kind::Invalid, QStringLiteral("\"data\" is over %1 bytes").arg(transport::kFileChunkBytes));
    const QString name = textField(request, "name");
    if (!common::IsPackageTableFile(name)) refuse(QStringLiteral("不是数据交换包中的表文件：") + name);
    const QString path = file(g, t, request);
    // Refused before the first byte is stored if the final name is taken by something other than a
    // regular file. An existing regular file is fine, as commit replaces it.
    if (exists(path) && !isRegularFile(path)) refuse(common::reply::kNoRight);
    FolderSession& s = g.folders();
    auto it = s.uploads_.find(name);
    if (offset == 0) {  // a new upload, or the same one from its start again
      // The old upload must go before the new file is opened. Both use the same temporary path,
      // and the old one's destructor removes that path, so in the other order it would delete the
      // new file.
      if (it != s.uploads_.end()) s.uploads_.erase(it);
      const QString folder = QDir(t.path).filePath(kUploadFolder);
      QDir().mkpath(folder);
      auto upload = std::make_unique<FolderSession::Upload>();
      // The session number in front keeps two connections' uploads of the same table apart.
      upload->file.setFileName(QDir(folder).filePath(QStringLiteral("%1-%2").arg(s.session_).arg(name)));
      if (!upload->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw RequestError(kind::Method, upload->file.errorString());
      it = s.uploads_.emplace(name, std::move(upload)).first;
    } else if (it == s.uploads_.end() || it->second->size != offset) {
      throw RequestError(kind::Invalid, QStringLiteral("\"offset\" must be where the upload of %1 stands").arg(name));
    }
    FolderSession::Upload& u = *it->second;
    // Tested before writing, so the file does not grow past the limit. The whole upload is
    // dropped, and the client can only begin again at offset 0.
    if (u.size + data.size() > g.server().maxUploadBytes) {
      s.uploads_.erase(it);
      refuse(QStringLiteral("文件太大，服务器最多接收 %1 字节。").arg(g.server().maxUploadBytes));
    }
    if (u.file.write(data) != data.size()) {
      // The text is copied first, because erasing the upload destroys the file object it comes
      // from. QFile buffers what it is given, so a full disk may show only when commit flushes.
      const QString why = u.file.errorString();
      s.uploads_.erase(it);
      throw RequestError(kind::Method, why);
    }
    u.size += data.size();
    QCborMap reply;
    reply.insert(QStringLiteral("size"), u.size);
    return reply;
  }

  // Finishes an upload in a fixed order: flush and sync, close, hash, rename. A failure at any of
  // these steps leaves the final name as it was, with the old file if there was one.
  static QCborMap commit(Tglasses& g, const QCborMap& request) {
    Target t = target(g, request, Write);
    const QString path = file(g, t, request);
    const QString name = textField(request, "name");
    FolderSession& s = g.folders();
    const auto it = s.uploads_.find(name);
    if (it == s.uploads_.end()) throw RequestError(kind::Invalid, QStringLiteral("没有正在上传的文件：") + name);
    if (exists(path) && !isRegularFile(path)) refuse(common::reply::kNoRight);
    FolderSession::Upload& u = *it->second;
    // On the disk before it has its name: a name never stands for half a file.
    if (!u.file.flush() || ::fsync(u.file.handle()) != 0) throw RequestError(kind::Method, u.file.errorString());
    u.file.close();
    QCborMap reply;
    reply.insert(QStringLiteral("name"), name);
    reply.insert(QStringLiteral("size"), u.size);
    // Hashed from the file as stored and not from the received pieces, so the client can compare
    // it with its own copy.
    reply.insert(QStringLiteral("sha256"), transport::fileSha256(u.file.fileName()));
    // The rename replaces an existing file of that name in one step; a reader finds either the old
    // file or the complete new one.
    if (::rename(QFile::encodeName(u.file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
      throw RequestError(kind::Method, systemError());
    // Must be set before the erase, which runs the upload's destructor: that removes the file of
    // an upload not marked as committed.
    u.committed = true;
    s.uploads_.erase(it);
    return reply;
  }

  static QCborMap remove(Tglasses& g, const QCborMap& request) {
    Target t = target(g, request, Remove);
    const QString path = file(g, t, request);
    const QString name = request.value(QStringLiteral("name")).toString();
    if (!exists(path)) throw RequestError(kind::Method, notFound(name));
    if (!isRegularFile(path)) refuse(common::reply::kNoRight);
    // unlink takes away the name itself and does not follow a link that might have replaced the
    // file since the check.
    if (::unlink(QFile::encodeName(path).constData()) != 0) throw RequestError(kind::Method, systemError());
    g.folders().snapshots_.removeAll(name);
    if (t.rule->word == common::kOutgoingFolder) forgetTableCopyWhenEmpty(g.server());
    return {};
  }

  static QCborMap clear(Tglasses& g, const QCborMap& request) {
    Target t = target(g, request, Clear);
    t.path = folderPath(g.server(), t.rule->word);
    const int removed = clearExchangeFolder(t.path);
    if (t.rule->word == common::kOutgoingFolder) forgetTableCopyWhenEmpty(g.server());
    QCborMap reply;
    reply.insert(QStringLiteral("removed"), removed);
    return reply;
  }

  static QCborMap exchangeBegin(Tglasses& g, const QCborMap&) {
    if (std::none_of(kExchangeRights.begin(), kExchangeRights.end(), [&](const QString& r) { return g.HasRight(r); }))
      refuse(common::reply::kNoRight);
    // Noted before the lease is taken, since afterwards it would be true for everyone. A holder
    // that begins again may have uploads under way, so the upload folder is emptied only for a new
    // holder.
    const bool held = g.folders().holdsExchange();
    if (!g.server().takeExchange(g.sessionId())) refuse(registry::exchangeBusyMessage());
    // Uploads a stopped server left unfinished belong to nobody now.
    if (!held) removeDirectoryFiles(QDir(folderPath(g.server(), common::kIncomingFolder)).filePath(kUploadFolder));
    return {};
  }

  static QCborMap exchangeEnd(Tglasses& g, const QCborMap&) {
    g.folders().endExchange();
    return {};
  }

  static QCborMap snapshot(Tglasses& g, const QCborMap&) {
    if (!g.HasRight(kBackupRight)) refuse(common::reply::kNoRight);
    db::Connection& c = g.requireDatabase();
    const QString stem = g.DatabaseFile.isEmpty() ? QStringLiteral("snapshot") : g.DatabaseFile;
    files::SnapshotFile s;
    try {
      s = files::writeSnapshot(c, folderPath(g.server(), common::kBackupFolder), stem);
    } catch (const std::exception& e) {
      // A full disk is answered with its own fixed message and any other failure is passed on
      // unchanged; both are logged first.
      const bool full = db::isDiskFull(e);
      registry::logFailure(QLatin1String(fileop::Snapshot), QString(common::kBackupFolder),
                           full ? common::reply::kDiskFull : QString::fromUtf8(e.what()));
      if (full) throw RequestError(kind::Method, common::reply::kDiskFull);
      throw;
    }
    // This entry is what lets the connection read and remove the snapshot, and what makes the
    // destructor delete it at the end.
    g.folders().snapshots_ << s.name;
    QCborMap reply;
    reply.insert(QStringLiteral("name"), s.name);
    reply.insert(QStringLiteral("size"), s.size);
    reply.insert(QStringLiteral("sha256"), s.sha256);
    return reply;
  }
};

FolderSession::FolderSession(ServerState& server, quint64 session) : server_(server), session_(session) {}

// A snapshot lives no longer than its connection: whatever the client has not removed by then is
// deleted here, so it must be fetched before disconnecting.
FolderSession::~FolderSession() {
  endExchange();
  const QDir backup(common::rootFolder(server_.root, common::kBackupFolder));
  for (const QString& name : snapshots_) QFile::remove(backup.filePath(name));
}

bool FolderSession::holdsExchange() const { return server_.exchangeHolder() == session_; }

void FolderSession::endExchange() {
  // The uploads go before the lease does. The next holder may start at once on the same folder and
  // must not meet files this session is still removing.
  uploads_.clear();
  server_.releaseExchange(session_);
}

// Runs body with the lease held. A connection that already has it keeps it afterwards; one that
// has not takes it for this call only. No value means that the lease could not be taken and body
// did not run.
std::optional<QString> underExchangeLease(Tglasses& g, const std::function<QString()>& body) {
  if (g.folders().holdsExchange()) return body();
  if (!g.server().takeExchange(g.sessionId())) return std::nullopt;
  // Gives the lease back when body throws, too.
  struct Release {
    ServerState& server;
    quint64 session;
    ~Release() { server.releaseExchange(session); }
  } release{g.server(), g.sessionId()};
  return body();
}

void beginTableCopy(ServerState& server) {
  // The flag goes up before the folder is cleared and before a table is written, so there is no
  // moment when the copy could be read by holders of a mere export right.
  server.tableCopyInOutgoing = true;
  clearExchangeFolder(folderPath(server, common::kOutgoingFolder));
}

void dropTableCopy(ServerState& server) {
  // The flag falls only if the clearing left no table file behind; one that could not be removed
  // keeps the folder closed.
  clearExchangeFolder(folderPath(server, common::kOutgoingFolder));
  forgetTableCopyWhenEmpty(server);
}

// The flag is lost when the process ends, so it is worked out again from what the folder holds.
// Packed archives alone do not set it.
void markOutgoingAtStart(ServerState& server) {
  // Whatever a stopped server left in outtemp may be a table copy: kept from everyone but 超级用户
  // until the folder is emptied.
  server.tableCopyInOutgoing = holdsTableFiles(common::rootFolder(server.root, common::kOutgoingFolder));
}

// Takes the uploads of every session, whatever number their names carry, so it must run while no
// connection is uploading.
std::vector<files::RemovedFile> removeUnfinishedUploads(const ServerState& server) {
  std::vector<files::RemovedFile> removed;
  const QString folder = QDir(common::rootFolder(server.root, common::kIncomingFolder)).filePath(kUploadFolder);
  for (const QString& name : regularFiles(folder)) {
    const QString path = QDir(folder).filePath(name);
    // The size is read first, as there is nothing left to ask after the removal. A file that stays
    // is not reported.
    const qint64 size = QFileInfo(path).size();
    if (QFile::remove(path))
      removed.push_back({name, size, files::operation::kImport, QString(common::kIncomingFolder) + QLatin1Char('/') + kUploadFolder});
  }
  return removed;
}

// Only reports and removes nothing. The upload subfolder is no regular file, so unfinished uploads
// do not appear here.
std::vector<files::RemovedFile> packageInIncoming(const ServerState& server) {
  std::vector<files::RemovedFile> found;
  const QString folder = common::rootFolder(server.root, common::kIncomingFolder);
  for (const QString& name : regularFiles(folder))
    found.push_back({name, QFileInfo(QDir(folder).filePath(name)).size(), files::operation::kImport, QString(common::kIncomingFolder)});
  return found;
}

QString noExchangeMessage() { return QStringLiteral("请先开始数据交换。"); }

// Ties each operation's name to its handler. The handlers are static and keep nothing between
// calls; what lasts is in the connection's FolderSession and the server's state, both reached
// through the Tglasses argument.
void registerFolderOps() {
  Tglasses::registerOp(QLatin1String(fileop::List), FolderOps::list);
  Tglasses::registerOp(QLatin1String(fileop::Read), FolderOps::read);
  Tglasses::registerOp(QLatin1String(fileop::Write), FolderOps::write);
  Tglasses::registerOp(QLatin1String(fileop::Commit), FolderOps::commit);
  Tglasses::registerOp(QLatin1String(fileop::Remove), FolderOps::remove);
  Tglasses::registerOp(QLatin1String(fileop::Clear), FolderOps::clear);
  Tglasses::registerOp(QLatin1String(fileop::ExchangeBegin), FolderOps::exchangeBegin);
  Tglasses::registerOp(QLatin1String(fileop::ExchangeEnd), FolderOps::exchangeEnd);
  Tglasses::registerOp(QLatin1String(fileop::Snapshot), FolderOps::snapshot);
}

}  // namespace host
