// The document writer: the head (maincheck) and lines (detailcheck) of every business document,
// order and template, stored unposted; numbering, the cash subject of a sale paid at once, and the
// customer of a retail sale.
#pragma once

#include "context.h"

#include "common/record.h"

namespace records {

// "添加": the new head id or "false"; "修改": key, or "false" when the document is posted or gone;
// "删除": "true", or "false" for a posted document; any other dotype: the empty text.
QString writecheckinfo(WriterContext& ctx, const QString& wname, const QString& dotype, const QString& key,
                       const QString& data1, const QString& data2, const QString& ifautonumber,
                       const QString& ifkhautonumber);

// The columns only posting writes, cleared on every stored or generated draft of a posting type so
// that nothing looks posted before it is: unposted, not reversed, no balance movement, no line
// results; a sale (零售单, 批发单) also loses its points.
void ClearPostedHeadColumns(common::RecordRow& head, bool sale);
void ClearPostedLineColumns(common::RecordRow& line);

}  // namespace records
