// The master-data writer: customers, suppliers, goods, stores, subjects, notes, notices and the
// other records of the entry windows, added, modified and deleted through their entry layouts.
#pragma once

#include "context.h"

namespace records {

// "添加": the new id or "false"; "修改": key or "false"; "删除": "true", a refusal, "此数据已被删除。" or
// "删除数据失败，请重新再试一次。" (a kind or key that cannot be looked up throws WriterError); any other
// dotype: the empty text.
QString writeBaseinfo(WriterContext& ctx, const QString& wname, const QString& dotype, const QString& key,
                      const QString& data1, const QString& ifautonumber);

}  // namespace records
