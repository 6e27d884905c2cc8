// Who may open a stored document: the one test that the document lists, the query window and the
// detail window make before they show a document of an entry kind.
#pragma once

#include <QString>

class QWidget;

namespace client {

// The entry right of an entry kind ("进货单录入" gives "进货单录入权限"); 零售单 and 批发单 share
// "销售单录入权限".
QString entryRight(const QString& writeName);

// Whether the operator may open a document of the entry kind: the entry right, and for 零售单录入
// and 批发单录入 the operator's sales scope (userinfo.sell). A refusal is shown over parent.
// Without a session nobody is refused.
bool EntryAllowed(const QString& writeName, QWidget* parent = nullptr);

}  // namespace client
