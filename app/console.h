#pragma once
// Console output: the text colour, and writing lines so that they appear at
// once and text from outside cannot steer the terminal.

#include <string>
#include <string_view>

namespace corvane {

// The console attribute for a colour request: the first flag set among red
// (4), green (2), blue (1), intensity (8) wins; none set gives 0.
unsigned colourAttribute(bool red, bool green, bool blue, bool intensity);

// Switches the colour of all following output when `globalSettings.useColour`
// is set and the console can show colours. The console is looked for once,
// at the first call with colours on; a console found unusable is never
// tried again.
void setConsoleColour(bool red, bool green, bool blue, bool intensity);

// Writes `text` to standard output as it stands and flushes it.
void printText(std::string_view text);

// Text that came from outside (the hub, the WebUI) made safe to print: bytes
// below 0x20 other than tab and line feed, and 0x7F, are shown in caret
// form (ESC as ^[); a CR right before an LF is dropped, so CR LF prints as a
// line break. Every remote text passes through here before it is printed.
std::string displayable(std::string_view remote);

}  // namespace corvane
