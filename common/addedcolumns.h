#pragma once

// Columns the set template gained after shops already had sets. A session's opening adds the missing
// ones to an older set (server/host/tglasses.cpp), the restore staging to an older snapshot
// (server/admin/tablecopy.cpp). Each table's columns stand in the template's order, the order they
// are appended in, so that an old set and a new one hold them alike.
//   customer.yb       the postcode
//   customer.khkey    her own identity at every site (rows from before: none)
//   customer.khstamp  when her code, name or another master value was last set (before: older than any)
//   customer.qcgmcs   the purchase count of the years 年结存 closed here (before: none kept)
//   maincheck.djkey   the document's own identity at every site (before: none)
//   maincheck.hcdjid  on a red copy or sweep record, the head whose reversal wrote it (before: paired by number)
namespace common {

struct AddedColumn {
  const char* table;
  const char* column;
  const char* type;
};

inline constexpr AddedColumn kAddedColumns[] = {
    {"customer", "yb", "TEXT"},       {"customer", "khkey", "TEXT"},  {"customer", "khstamp", "TEXT"},
    {"customer", "qcgmcs", "REAL"},   {"maincheck", "djkey", "TEXT"}, {"maincheck", "hcdjid", "INTEGER"},
};

}  // namespace common
