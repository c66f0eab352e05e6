/*
 * Checks how one ADC line is split into type, command, session ids, features and parameters, and
 * how the result is searched. Both table tests reuse one AdcMessage for all their rows, so a value
 * left over from an earlier line would show up as a mismatch. Field lookup runs on a parsed
 * message, while session id keys are tested on bare strings.
 */
#include "hub/adc_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(ParseAdcMessage, TakesTheSessionIdsEachTypeCarriesAndTheParameters) {
  using Words = std::vector<std::string>;
  // The type letter decides which words come before the parameters: D and E carry source and
  // target, B and F a source, and U an id that also lands in source. A space always opens a
  // parameter, so "IMSG " has one empty parameter and "IQUI" has none.
  const struct {
    std::string line;
    char type;
    std::string command, source, target, features;
    Words parameters;
  } rows[] = {
      {"ISID AAAB", 'I', "SID", "", "", "", {"AAAB"}},
      {"ISUP ADBASE ADTIGR", 'I', "SUP", "", "", "", {"ADBASE", "ADTIGR"}},
      {"BINF AAAC NIalice CT4", 'B', "INF", "AAAC", "", "", {"NIalice", "CT4"}},
      {"BINF AAAC", 'B', "INF", "AAAC", "", "", {}},
      {"EMSG AAAC AAAB hi\\sthere PMAAAC", 'E', "MSG", "AAAC", "AAAB", "", {"hi\\sthere", "PMAAAC"}},
      {"DMSG AAAC AAAB x", 'D', "MSG", "AAAC", "AAAB", "", {"x"}},
      {"FSCH AAAC +TCP4-NAT0 ANfilm", 'F', "SCH", "AAAC", "", "+TCP4-NAT0", {"ANfilm"}},
      {"HPAS ABC", 'H', "PAS", "", "", "", {"ABC"}},
      {"CINF IDABC", 'C', "INF", "", "", "", {"IDABC"}},
      {"USCH CIDCID ANx", 'U', "SCH", "CIDCID", "", "", {"ANx"}},
      {"IQUI", 'I', "QUI", "", "", "", {}},
      {"IMSG ", 'I', "MSG", "", "", "", {""}},
      {"ISTA 000  x", 'I', "STA", "", "", "", {"000", "", "x"}},
  };
  AdcMessage message;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    ASSERT_TRUE(parseAdcMessage(row.line, message));
    EXPECT_EQ(message.type, row.type);
    EXPECT_EQ(message.command, row.command);
    EXPECT_EQ(message.source, row.source);
    EXPECT_EQ(message.target, row.target);
    EXPECT_EQ(message.features, row.features);
    EXPECT_EQ(Words(message.parameters.begin(), message.parameters.end()), row.parameters);
  }
}

TEST(ParseAdcMessage, RefusesWhatIsNoMessageAndLeavesItEmpty) {
  const std::string rows[] = {
      "",  "IMS", "XINF AAAB", "Iinf", "IINFx", "BINF", "BINF AAA NIx", "BINF AAAAA",
      "EMSG AAAC", "EMSG AAAC AAB x", "FSCH AAAC", "U", "USCH", "USCH  x",
      std::string(maxAdcMessageBytes + 1, 'I'),
  };
  AdcMessage message;
  for (const std::string& line : rows) {
    SCOPED_TRACE(line.substr(0, 40));
    // A good line is parsed first so that the message holds values; otherwise the emptiness checks
    // below would pass even if a refusal cleared nothing.
    ASSERT_TRUE(parseAdcMessage("BINF AAAB NIold", message));
    EXPECT_FALSE(parseAdcMessage(line, message));
    EXPECT_EQ(message.type, '\0');
    EXPECT_TRUE(message.parameters.empty());
    EXPECT_TRUE(message.source.empty());
  }
}

TEST(FindAdcField, FindsTheFirstNamedParameterFromAPlace) {
  AdcMessage message;
  ASSERT_TRUE(parseAdcMessage("IMSG PMx\\stext PMAAAC NI", message));
  std::string_view value = "unchanged";
  EXPECT_TRUE(findAdcField(message, "PM", value));
  EXPECT_EQ(value, "x\\stext");
  // Starting at index 1 skips the first PM parameter at index 0.
  EXPECT_TRUE(findAdcField(message, "PM", value, 1));
  EXPECT_EQ(value, "AAAC");
  // A bare NI counts as found with an empty value, so only the return value tells it from a
  // missing field.
  EXPECT_TRUE(findAdcField(message, "NI", value));
  EXPECT_EQ(value, "");
  value = "unchanged";
  EXPECT_FALSE(findAdcField(message, "CT", value));
  EXPECT_EQ(value, "unchanged");
}

TEST(AdcSid, KeysSessionIdsAndWritesThemBack) {
  // Key 0 means the text is no session id, here because it has three or five characters instead of
  // four.
  EXPECT_EQ(adcSidKey("AAA"), 0u);
  EXPECT_EQ(adcSidKey("AAAAB"), 0u);
  EXPECT_NE(adcSidKey("AAAB"), adcSidKey("AAAC"));
  std::string out;
  appendAdcSid(out, adcSidKey("Z7QA"));
  EXPECT_EQ(out, "Z7QA");
}

}  // namespace
}  // namespace corvane
