#pragma once

#include <QString>

// Ends the process with the status at once: no destructors, no atexit handlers, no flushing of
// C streams (flush what must go out first). For a process whose work is complete and whose
// taking apart would only cost time.
[[noreturn]] void endProcessAtOnce(int status);

// Runs the program (no arguments, the same environment and current folder) in place of this
// process, so that whoever started this process sees that program. Returns only when that
// fails, with the system's reason in the user's language.
QString runInPlaceOfThisProcess(const QString& program);
