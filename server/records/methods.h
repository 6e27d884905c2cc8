// Registers the record writers (writeBaseinfo, writebegininfo, writecheckinfo) in the method
// registry.
#pragma once

namespace records {

void registerMethods();

}  // namespace records
