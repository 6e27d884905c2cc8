// The record writers on the wire: registers their methods (writeBaseinfo, writebegininfo,
// writecheckinfo, the drafts) and requests (setgoodsnumber, markorder) in the method registry, reading
// the arguments and answering the transport's errors. The writers themselves need neither.
#pragma once

namespace records {

void registerMethods();

}  // namespace records
