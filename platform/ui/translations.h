// Qt's own texts (the standard buttons, file dialogs) in Chinese, for both programs.
#pragma once

class QTranslator;

namespace ui {

// Loads Qt's Chinese translation into the running application; null when it is not installed (the
// standard texts then stay English). The default locale is left alone.
QTranslator* installChineseTranslations();

}  // namespace ui
