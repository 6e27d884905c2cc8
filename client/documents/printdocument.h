// Document printing from the entry window: the print buttons and the print store of the process.
#pragma once

class TFwcheck;

namespace documents {

// The print store of the process, on printset.db of the client's local folder, unless the program
// or a test set one.
void ensurePrintStore();

// Connects 打印(&P) of both button pages and the menu 普通打印 / 特殊打印 to the window's printing.
void wirePrinting(TFwcheck* window);

}  // namespace documents
