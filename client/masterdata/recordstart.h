// Opening the entry window's record: a fresh one with its context and the layout's defaults, or the
// stored one (a deleted record locks the window); and the automatic numbers of the numbered kinds.
#pragma once

#include "tfwbaseinfo.h"

#include <optional>

namespace masterdata {

// The f_value of a settings row found by name without regard to case; nullopt when absent.
std::optional<QString> settingOf(const transport::ClientDataset& rows, const QString& name);
// The settings rows of one mkey group.
transport::ClientDataset settingsGroup(const QString& group);

// The numbered kinds' settings group (客户, 供货商, 商品…), empty for a kind without numbers.
QString numberGroupOf(const QString& kind);
// The group's counter as stored in 自动编号配置, 0 for a kind without numbers.
qint64 numberCounter(const QString& kind);
// The number the server will hand out next: the prefix with the counter's next value, past the
// numbers already taken (by goods, or by customers of the kind's family).
QString numberPreview(const QString& kind, const QString& prefix, qint64 counter);

class RecordStart {
 public:
  explicit RecordStart(TFwbaseinfo& window);
  // Opens the record of the window's mode; false (the save buttons off) when the stored record is gone.
  bool open();

 private:
  void applyDefaults();

  TFwbaseinfo& w_;
};

}  // namespace masterdata
