// writeinfo: a line of the text-message log, or one value of the text-message gateway settings.
#pragma once

namespace admin {
void registerMessageLog();
}
