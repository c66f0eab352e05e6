#include "app/private_messages.h"

#include "app/status_answer.h"
#include "app/torrent_link.h"
#include "hub/chat_escape.h"
#include "hub/fit_to_wire.h"
#include "hub/hub_limits.h"
#include "util/console.h"
#include "util/format.h"
#include "webui/torrent_clients.h"

namespace corvane {
namespace {

constexpr std::string_view invalidLinkAnswer = "Invalid torrent link!";
constexpr std::string_view addingDisabledAnswer =
    "Adding torrents by private message has been disabled.";
constexpr std::string_view askedStart = "Asked ";
constexpr std::string_view askedMiddle = " to add '";
constexpr std::string_view askedEnd = "'.";
constexpr std::string_view addFailedStart = "Couldn't add '";
constexpr std::string_view addFailedEnd = "': the torrent client did not take it.";

// True when `text` is `start`, any text, then `end`, the two not
// overlapping.
bool isFramed(std::string_view text, std::string_view start, std::string_view end) {
  return text.size() >= start.size() + end.size() && text.substr(0, start.size()) == start &&
         text.substr(text.size() - end.size()) == end;
}

// "Asked <client> to add '": a peer answering for another client is still
// one of these bots.
bool isAskedStart(std::string_view text, std::size_t& length) {
  for (const TorrentApiKind kind :
       {TorrentApiKind::UTorrent, TorrentApiKind::Qbittorrent, TorrentApiKind::Transmission}) {
    const std::string start =
        std::string(askedStart) + std::string(torrentClientName(kind)) + std::string(askedMiddle);
    if (text.substr(0, start.size()) == start) {
      length = start.size();
      return true;
    }
  }
  return false;
}

// True, with the red line, when `hub` holds as many answers as may wait:
// one more would make the backlog of a flood grow without end.
bool refuseWhileFull(const HubSession& hub, std::string_view nick) {
  if (hub.waitingPrivateCount() < maxWaitingAnswers) return false;
  setRed();
  printText("* Too many answers wait; not answering " + displayable(nick) + ".\n");
  return true;
}

// Sends `answer` when `repeats` lets it go to `nick` at `now`.
void sendAdmitted(HubSession& hub, const std::string& nick, const std::string& answer,
                  AnswerRepeats& repeats, std::uint32_t now) {
  switch (repeats.admit(nick, answer, now)) {
    case RepeatVerdict::Send:
      hub.sendPrivate(nick, answer);
      return;
    case RepeatVerdict::HoldBackFirst:
      setRed();
      printText(formatString("* Not answering %s: same answer %zu times in %u minutes.\n",
                             displayable(nick).c_str(), AnswerRepeats::maxSameAnswers,
                             static_cast<unsigned>(AnswerRepeats::sameAnswerMinutes)));
      return;
    case RepeatVerdict::HoldBack:
      return;  // the run has been reported
  }
}

// Tells `nick` that `link` was not added, through the hub client of the
// moment: the one the link came through may be gone by now.
void tellAddFailed(const CurrentRoute& later, const std::string& nick, const std::string& link,
                   const TextEncoding& hubEncoding, AnswerRepeats& repeats) {
  const AnswerRoute route = later ? later() : AnswerRoute();
  // A client not yet logged in would send the answer before the hub lets
  // it speak.
  if (route.hub == nullptr || !route.hub->isConnected() || !route.hub->hasJoined()) return;
  if (refuseWhileFull(*route.hub, nick)) return;
  sendAdmitted(*route.hub, nick, addFailedAnswer(link, hubEncoding), repeats, route.now);
}

}  // namespace

PrivateMessageRules privateMessageRules(const Settings& settings) {
  return {settings.allowAddTorrentByPm, settings.acceptMagnetLinks, settings.allowStatusByPm,
          settings.addTorrentNicks, std::string(torrentClientName(settings.webuiApi)),
          settings.hubEncoding};
}

std::string answerTorrentRequest(const std::string& text, std::string_view sender,
                                 const PrivateMessageRules& rules, const IsOperator& isOperator,
                                 const AddTorrent& addTorrent) {
  const std::string_view link = findTorrentLink(text, rules.acceptMagnetLinks);
  if (link.empty()) return std::string(invalidLinkAnswer);
  if (!rules.allowAdding) return std::string(addingDisabledAnswer);
  if (!mayAddTorrents(sender, rules.addTorrentNicks, isOperator)) {
    return std::string(notAllowedToAddAnswer);
  }
  addTorrent(std::string(link));
  const std::string start = std::string(askedStart) + rules.clientName + std::string(askedMiddle);
  return fitToWire(start, link, askedEnd, maxPrivateTextBytes, rules.hubEncoding);
}

std::string addFailedAnswer(std::string_view link, const TextEncoding& hubEncoding) {
  return fitToWire(addFailedStart, link, addFailedEnd, maxPrivateTextBytes, hubEncoding);
}

bool isOwnAnswer(std::string_view text) {
  if (text == invalidLinkAnswer || text == addingDisabledAnswer || text == notAllowedToAddAnswer) {
    return true;
  }
  std::size_t startLength = 0;
  if (isAskedStart(text, startLength) && isFramed(text, text.substr(0, startLength), askedEnd)) {
    return true;
  }
  return isFramed(text, addFailedStart, addFailedEnd);
}

std::string statusRequestAnswer(const RefreshState& state, const TextEncoding& hubEncoding) {
  return statusAnswer(listedProgress(state), maxStatusAnswerBytes,
                      [&hubEncoding](std::string_view text) {
                        return encodedChatSize(text, hubEncoding);
                      });
}

void handlePrivateMessage(const HubEvent& event, HubSession& hub, WebuiQueue& webui,
                          const PrivateMessageRules& rules, const RefreshState& state,
                          AnswerRepeats& repeats, std::uint32_t now, const CurrentRoute& later) {
  // An answer to an empty nick would be a malformed message to the hub.
  if (event.name.empty()) return;
  if (isOwnAnswer(event.text)) return;
  if (refuseWhileFull(hub, event.name)) return;
  std::string answer;
  if (rules.allowStatus && isStatusRequest(event.text)) {
    answer = statusRequestAnswer(state, rules.hubEncoding);
  } else {
    // The WebUI's answer is not waited for: the sender hears now that
    // the torrent client was asked, and later only if the add failed.
    answer = answerTorrentRequest(
        event.text, event.name, rules,
        [&hub](std::string_view nick) { return hub.isOperator(nick); },
        [&](const std::string& url) {
          const AddDone done = [later, nick = event.name, url, encoding = rules.hubEncoding,
                                &repeats](bool added) {
            if (!added) tellAddFailed(later, nick, url, encoding, repeats);
          };
          if (webui.queueAdd(url, done)) return;
          setRed();
          printText("* Too many torrents wait to be added; dropped: " + displayable(url) + "\n");
        });
  }
  sendAdmitted(hub, event.name, answer, repeats, now);
}

}  // namespace corvane
