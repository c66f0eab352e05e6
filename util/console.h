#pragma once
// Console output: the text colour, and writing lines so that they appear at
// once and text from outside cannot steer the terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

class ConsoleLog;

// The console attribute for a colour request: the first flag set among red
// (4), green (2), blue (1), intensity (8) wins; none set gives 0.
unsigned colourAttribute(bool red, bool green, bool blue, bool intensity);

// Whether `setConsoleColour` colours at all; off until the program has read
// its settings. Set once at start-up.
void enableConsoleColour(bool enabled);

// Switches the colour of all following output when colours are enabled and
// the console can show colours. The console is looked for once,
// at the first call with colours on; a console found unusable is never
// tried again.
void setConsoleColour(bool red, bool green, bool blue, bool intensity);

// `setConsoleColour` for red, the colour of the program's own status lines.
void setRed();
// `setConsoleColour` for blue, the colour of what the hub's users and the
// hub itself say.
void setBlue();

// Gives the following output the console's own colour again, for the end of
// the run: only when colours are enabled and the console was found usable
// by an earlier `setConsoleColour`; otherwise nothing is written.
void resetConsoleColour();

// From now on every text `printText` and `printErrorText` write goes to
// `log` too (without colour: colours never pass through them), and
// `flushConsole` flushes it; nullptr ends that. Set at start-up, and to
// nullptr before `log` goes; the caller keeps `log` alive until then.
void copyConsoleTo(ConsoleLog* log);

// Writes `text` to standard output as it stands (and to the log, above). It reaches the console
// at the next `flushConsole` (or when the output's buffer fills, or when a
// colour switch needs what was written before it).
void printText(std::string_view text);

// Hands everything written so far to the console. The program's loop calls
// it before each wait, so a line appears before the program sleeps, and
// lines printed while answering the hub cost no write each.
void flushConsole();

// Writes `text` to standard error as it stands and flushes it (and to the
// log, above).
void printErrorText(std::string_view text);

// Text that came from outside (the hub, the WebUI) made safe to print: a
// zero byte is shown as U+FFFD in UTF-8 (EF BF BD), as the hub layer shows
// it; the other bytes below 0x20 but tab and line feed, and 0x7F, are shown
// in caret form (ESC as ^[); a CR right before an LF is dropped, so CR LF
// prints as a line break; bytes that are not valid UTF-8 show as U+FFFD,
// one for each maximal invalid part. Every remote text passes through here before it
// is printed.
std::string displayable(std::string_view remote);

// Appends `displayable(remote)` to `out`.
void appendDisplayable(std::string& out, std::string_view remote);

// `displayable` of at most the first `maxBytes` of `remote`, for a long
// remote text shown only as a sample. A text of at most `maxBytes` is shown
// whole, with nothing added; a longer one is cut and " ... (<n> bytes in
// all)" follows, n the length of `remote` in bytes. The cut moves back
// (by at most three bytes) to the start of a UTF-8 sequence it would split,
// so that the console shows no broken character before the " ... ".
std::string displayableSample(std::string_view remote, std::size_t maxBytes);

// The same for a text of `totalBytes` that is not held whole: `start` holds
// its first bytes, at least the first `maxBytes` + 1 of them (or all of a
// text of at most `maxBytes`).
std::string displayableSample(std::string_view start, std::size_t totalBytes, std::size_t maxBytes);

}  // namespace corvane
