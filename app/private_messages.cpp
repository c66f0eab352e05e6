#include "app/private_messages.h"

#include "app/status_answer.h"
#include "app/torrent_link.h"
#include "hub/fit_to_wire.h"
#include "hub/hub_limits.h"
#include "util/console.h"
#include "util/format.h"

namespace corvane {
namespace {

constexpr std::string_view invalidLinkAnswer = "Invalid torrent link!";
constexpr std::string_view addingDisabledAnswer =
    "Adding torrents by private message has been disabled.";
constexpr std::string_view askedStart = "Asked uTorrent to add '";
constexpr std::string_view askedEnd = "'.";

}  // namespace

PrivateMessageRules privateMessageRules(const Settings& settings) {
  return {settings.allowAddTorrentByPm, settings.acceptMagnetLinks, settings.allowStatusByPm,
          settings.addTorrentNicks};
}

std::string answerTorrentRequest(const std::string& text, std::string_view sender,
                                 const PrivateMessageRules& rules, const IsOperator& isOperator,
                                 const AddTorrent& addTorrent) {
  if (!isTorrentLink(text, rules.acceptMagnetLinks)) return std::string(invalidLinkAnswer);
  if (!rules.allowAdding) return std::string(addingDisabledAnswer);
  if (!mayAddTorrents(sender, rules.addTorrentNicks, isOperator)) {
    return std::string(notAllowedToAddAnswer);
  }
  addTorrent(text);
  return fitToWire(askedStart, text, askedEnd, maxPrivateTextBytes);
}

bool isOwnAnswer(std::string_view text) {
  if (text == invalidLinkAnswer || text == addingDisabledAnswer || text == notAllowedToAddAnswer) {
    return true;
  }
  return text.size() >= askedStart.size() + askedEnd.size() &&
         text.substr(0, askedStart.size()) == askedStart &&
         text.substr(text.size() - askedEnd.size()) == askedEnd;
}

std::string statusRequestAnswer(const RefreshState& state) {
  return statusAnswer(listedProgress(state));
}

void handlePrivateMessage(const HubEvent& event, HubClient& hub, WebuiQueue& webui,
                          const PrivateMessageRules& rules, const RefreshState& state,
                          AnswerRepeats& repeats, std::uint32_t now) {
  // An answer to an empty nick would be a malformed message to the hub.
  if (event.name.empty()) return;
  if (isOwnAnswer(event.text)) return;
  if (hub.waitingPrivateCount() >= maxWaitingAnswers) {
    setRed();
    printText("* Too many answers wait; not answering " + displayable(event.name) + ".\n");
    return;
  }
  std::string answer;
  if (rules.allowStatus && isStatusRequest(event.text)) {
    answer = statusRequestAnswer(state);
  } else {
    // The WebUI's answer is not waited for: its own status lines tell the
    // console what went wrong, and the sender hears that uTorrent was asked.
    answer = answerTorrentRequest(
        event.text, event.name, rules,
        [&hub](std::string_view nick) { return hub.isOperator(nick); },
        [&webui](const std::string& url) {
          if (webui.queueAdd(url)) return;
          setRed();
          printText("* Too many torrents wait to be added; dropped: " + displayable(url) + "\n");
        });
  }
  switch (repeats.admit(event.name, answer, now)) {
    case RepeatVerdict::Send:
      hub.sendPrivate(event.name, answer);
      return;
    case RepeatVerdict::HoldBackFirst:
      setRed();
      printText(formatString("* Not answering %s: same answer %zu times in %u minutes.\n",
                             displayable(event.name).c_str(), AnswerRepeats::maxSameAnswers,
                             static_cast<unsigned>(AnswerRepeats::sameAnswerMinutes)));
      return;
    case RepeatVerdict::HoldBack:
      return;  // the run has been reported
  }
}

}  // namespace corvane
