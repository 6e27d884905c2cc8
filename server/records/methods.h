// Registers the record writers (writeBaseinfo, writebegininfo, writecheckinfo) with the session
// dispatcher.
#pragma once

namespace records {

void registerMethods();

}  // namespace records
