#pragma once
// Records the WebUI client's status lines with their colour switches, as
// one transcript: a switch shows as its flags in braces ("{R}" red, "{RI}"
// red and intensity, "{}" none), printed text as it stands.

#include <string>
#include <string_view>

#include "webui/webui_services.h"

namespace corvane::test {

struct StatusRecorder {
  std::string transcript;

  StatusOutput output() {
    return StatusOutput{
        [this](bool red, bool green, bool blue, bool intensity) {
          transcript += '{';
          if (red) transcript += 'R';
          if (green) transcript += 'G';
          if (blue) transcript += 'B';
          if (intensity) transcript += 'I';
          transcript += '}';
        },
        [this](std::string_view text) { transcript.append(text); }};
  }

  // Returns and forgets the transcript so far.
  std::string take() {
    std::string taken;
    taken.swap(transcript);
    return taken;
  }
};

}  // namespace corvane::test
