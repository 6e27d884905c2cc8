// Document printing from the entry window: the print buttons and the print store of the process.
#pragma once

class TFwcheck;

namespace documents {

// Connects 打印(&P) of both button pages and the menu 普通打印 / 特殊打印 to the window's printing.
void wirePrinting(TFwcheck* window);

}  // namespace documents
