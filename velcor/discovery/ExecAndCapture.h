#pragma once
// Runs a console program hidden and hands back what it printed.
#include <string>

namespace velcor {

// Runs the command line (no shell: a whole line that names a file is taken as one path,
// blanks and all) and waits for the child to end, while the user interface goes on:
// pending events are processed every 100 ms, so timers and clicks run meanwhile. On
// return `output` holds everything the child wrote to its standard output, in order;
// within each piece read, a zero byte ends the text taken. It stays empty when the child
// could not be started or wrote nothing. When the application is terminated meanwhile
// (its main window closed), the child is killed and the call returns.
void ExecAndCapture(const std::string& commandLine, std::string& output);

}  // namespace velcor
