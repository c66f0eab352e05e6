#pragma once
// The console's text colour. Attributes are the console's own numbers:
// 4 red, 2 green, 1 blue, 8 intensity, 0 none.

namespace corvane::platform {

// Obtains the console for colour output. False when there is no console that
// can show colours (on Linux: standard output is not a terminal); callers
// remember the answer and do not ask again.
bool openColourConsole();

// Sets the colour of all text written to standard output after this call.
// Only valid after `openColourConsole` returned true.
void setConsoleAttribute(unsigned attribute);

// Gives text written after this call the console's own colour again, the
// one it had before the program coloured it. Only valid after
// `openColourConsole` returned true.
void restoreConsoleAttribute();

}  // namespace corvane::platform
