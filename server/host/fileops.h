// The server's folders over the connection: the file requests on outtemp, intemp and backup, the
// exchange lease, and database snapshots. Each connection keeps its own share in a FolderSession.
#pragma once

#include "server/files/unfinished.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace host {

class ServerState;
class Tglasses;

class FolderSession {
 public:
  FolderSession(ServerState& server, quint64 session);
  // The connection ended: its unfinished uploads and the snapshots it left are removed and its
  // lease ends.
  ~FolderSession();
  FolderSession(const FolderSession&) = delete;
  FolderSession& operator=(const FolderSession&) = delete;

  bool holdsExchange() const;
  // Frees the lease (when held) and drops the unfinished uploads, which need it.
  void endExchange();

  struct Upload;

 private:
  friend struct FolderOps;
  ServerState& server_;
  quint64 session_;
  std::map<QString, std::unique_ptr<Upload>> uploads_;  // by file name, in intemp
  QStringList snapshots_;                                // names in backup made for this connection
};

// Runs an exchange or table-copy method under the lease: the caller's own, or one taken for this call
// alone when nobody holds it. Nothing runs, and nullopt comes back, when another connection holds it;
// the method then answers its failure reply.
std::optional<QString> underExchangeLease(Tglasses& g, const std::function<QString()>& body);

// <root>/<word> of the server, made when missing.
QString folderPath(const ServerState& server, const QString& word);

// Registers the requests (file.list, file.read, file.write, file.commit, file.remove, file.clear,
// exchangebegin, exchangeend, dbsnapshot); once at start-up.
void registerFolderOps();

// outtemp is about to take backup's table copy: emptied (archives stay), and until it is emptied
// again only 超级用户 lists or reads it. The caller holds the exchange lease.
void beginTableCopy(ServerState& server);
// A table copy that failed: outtemp emptied again, and its mark gone with it.
void dropTableCopy(ServerState& server);
// At start-up: files a stopped server left in outtemp are kept as a table copy would be.
void markOutgoingAtStart(ServerState& server);
// At start-up: the uploads into intemp a stopped server left unfinished (an import's package), gone.
std::vector<files::RemovedFile> removeUnfinishedUploads(const ServerState& server);
// At start-up: the package files intemp holds (an import the client has not emptied it after: cut, or
// never run), left where they are.
std::vector<files::RemovedFile> packageInIncoming(const ServerState& server);

// The text of a refusal: an exchange folder used without the lease (registry::exchangeBusyMessage
// when another connection holds it).
QString noExchangeMessage();

}  // namespace host
