// The demo shop: stores, staff, suppliers, goods (lenses over sphere × cylinder ranges, contact lenses,
// frames by model and colour, sundries, services), wholesale and retail customers with their
// prescriptions, and the opening balances, all written through the session's record writers as the
// entry windows would send them.
#pragma once

#include "server/host/startup.h"
#include "server/host/tglasses.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace demo {

struct Sizes {
  int stores = 3;
  int staff = 6;
  int suppliers = 5;
  int wholesaleCustomers = 6;
  int retailCustomers = 60;
  // Lenses: product lines, each batch-entered over spheres 0.00, 0.25 ... and cylinders 0.00, 0.25 ...
  int lensLines = 3;
  int lensSpheres = 9;
  int lensCylinders = 5;
  // Contact lenses: product lines over spheres from 0.50, cylinder 0.00.
  int contactLines = 1;
  int contactSpheres = 9;
  // Frames: product lines, each with its own models in the data dictionary, in a run of colours.
  int frameLines = 4;
  int frameModels = 4;
  int frameColours = 3;
  int sundries = 10;
  int services = 6;
  // Share of the stock rows outside the head store that get opening stock (the head store: all).
  int stockSharePercent = 50;
  // Share of retail customers that are members with a card and opening consumption.
  int memberPercent = 40;

  qint64 lenses() const { return qint64(lensLines) * lensSpheres * lensCylinders; }
  qint64 contactLenses() const { return qint64(contactLines) * contactSpheres; }
  qint64 frames() const { return qint64(frameLines) * frameModels * frameColours; }
  qint64 goods() const { return lenses() + contactLenses() + frames() + sundries + services; }
  // Rows of the customer table: retail, wholesale and suppliers.
  qint64 customers() const { return qint64(retailCustomers) + wholesaleCustomers + suppliers; }
};

// The demo for trying the programs: a few stores, staff and suppliers, about two hundred goods.
Sizes smallSizes();
// The master data of the benchmarks' large set: 20,000 goods, 10 stores, 50,000 customers.
Sizes largeSizes();
// "small" or "large".
std::optional<Sizes> sizesNamed(const QString& name);

// A writer refused a demo record, or the account set is not fit for a demo.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One step of the generation: what was written and how long it took.
struct Phase {
  QString name;    // the entry kind written
  qint64 records;  // calls that stored a record or an opening value
  double seconds;
};
using Progress = std::function<void(const Phase&)>;

// Writes the demo shop into the session's account set. The session must be logged in; the set must
// hold no stores, goods or customers yet. The same seed gives the same shop. Throws Error.
std::vector<Phase> generate(host::Tglasses& session, const Sizes& sizes, quint32 seed, const Progress& progress = {});

// The server's start-up on a root (made when missing), its record writers, and one session on the
// active account set logged in as 超级用户. Holds the root's single-instance lock while it lives.
class DemoServer {
 public:
  explicit DemoServer(const QString& root);  // throws Error
  ~DemoServer();
  host::Tglasses& session() { return *session_; }

 private:
  host::ServerState state_;
  host::StartupResult started_;
  std::unique_ptr<host::Tglasses> session_;
};

}  // namespace demo
