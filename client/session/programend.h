// Ending the client: a handler asks for the end and returns; the program stops when control is back
// in the message loop. Code that runs on after a modal window tests programEnding() and stops.
#pragma once

#include <functional>

namespace client {

// Asks the program to end (once; later requests change nothing).
void endProgram();
bool programEnding();

// What asking does. The program's own hook leaves every event loop; tests put in one that only
// closes the modal windows, since a test process must go on running.
void setProgramEndHook(std::function<void()> hook);
// For tests: forget an earlier request.
void resetProgramEnd();
// Closes every modal window, innermost first.
void closeModalWindows();

}  // namespace client
