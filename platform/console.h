#pragma once
// The console's text colour, and the console showing the program's UTF-8
// text as characters. Attributes are the console's own numbers: 4 red,
// 2 green, 1 blue, 8 intensity, 0 none.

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

// Makes the console that standard output writes to, if it is one, show the
// UTF-8 bytes the program writes as their characters, until
// `restoreConsoleText`. True when it had to be told and now is (a Windows
// console); false when there is nothing to do: output to a file or a pipe
// stays UTF-8 bytes as written, and a terminal on Linux shows UTF-8 as it
// is. Call once, before the first line.
bool showUtf8OnConsole();

// Gives the console the code page it had before `showUtf8OnConsole`, for
// the end of the run; nothing when that call changed nothing.
void restoreConsoleText();

}  // namespace corvane::platform
