#pragma once
// What the bot answers to the private messages hub users send it: torrent
// links to add, and nothing to the texts it must not answer.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/add_permission.h"
#include "app/answer_repeats.h"
#include "app/refresh.h"
#include "app/settings.h"
#include "hub/hub_session.h"
#include "hub/hub_event.h"
#include "util/text_encoding.h"
#include "webui/webui_client.h"

namespace corvane {

// Asks the WebUI to add a torrent from a URL.
using AddTorrent = std::function<void(const std::string&)>;

// Where an answer told after its message goes, as things stand when it is
// due: the loop's current hub client (null while it has none; it may be
// another than the one the message came through) and the loop's tick.
struct AnswerRoute {
  HubSession* hub = nullptr;
  std::uint32_t now = 0;
};

// The route of the moment it is called.
using CurrentRoute = std::function<AnswerRoute()>;

// What the settings allow hub users to do by private message.
struct PrivateMessageRules {
  bool allowAdding = false;        // links are added at all
  bool acceptMagnetLinks = false;  // "magnet:?" texts count as links
  bool allowStatus = false;        // "!status" is answered
  // Who may add (see `mayAddTorrents`); empty: everyone.
  std::vector<std::string> addTorrentNicks;
  // The torrent client asked to add, as the answer names it.
  std::string clientName = "uTorrent";
  // What the hub's texts are written in: answers are fitted to the hub's
  // limit as they go out in it.
  TextEncoding hubEncoding;
};

// The rules `settings` give.
PrivateMessageRules privateMessageRules(const Settings& settings);

// The answer to one private message `text` from `sender`. In this order: a
// text holding no link (`findTorrentLink`) is answered "Invalid torrent
// link!"; with adding off, "Adding torrents by private message has been
// disabled."; a sender who may not add (`mayAddTorrents`, asking
// `isOperator` for the "@ops" entry) "You may not add torrents here.".
// Otherwise the link (that word of the text, and only it) goes to
// `addTorrent` before the answer "Asked <client> to add '<link>'." is made,
// <client> being `rules.clientName` ("uTorrent", "qBittorrent",
// "Transmission").
// The answer has the link shortened in its middle when the whole answer
// would exceed `maxPrivateTextBytes` on the wire, in `rules.hubEncoding`
// (`fitToWire`); the link handed to `addTorrent` is always whole.
std::string answerTorrentRequest(const std::string& text, std::string_view sender,
                                 const PrivateMessageRules& rules, const IsOperator& isOperator,
                                 const AddTorrent& addTorrent);

// The answer to "!status": the progress of the last good list in `state`
// (`statusAnswer`, its length counted on the wire in `hubEncoding`), or
// that none has been read yet.
std::string statusRequestAnswer(const RefreshState& state,
                                const TextEncoding& hubEncoding = TextEncoding());

// The message telling `link`'s sender that its add failed: "Couldn't add
// '<link>': the torrent client did not take it.", the link shortened as in
// `answerTorrentRequest`, on the wire in `hubEncoding`.
std::string addFailedAnswer(std::string_view link,
                            const TextEncoding& hubEncoding = TextEncoding());

// True when `text` is, byte for byte, an answer this bot gives: "Invalid
// torrent link!", "Adding torrents by private message has been disabled.",
// "You may not add torrents here.", "Asked <client> to add '" ... "'." (any
// of the three clients), or
// "Couldn't add '" ... "': the torrent client did not take it." (with any
// link, shortened or not).
// Another auto-answering peer would otherwise be answered for ever.
bool isOwnAnswer(std::string_view text);

// Answers one private message (`event` of kind PrivateChat, already shown
// on the console) through `hub`, whose pace may hold the answer back. Not
// answered, and nothing added: a message without a sender (there is no one
// to answer); a text that is one of our own answers (`isOwnAnswer`); and
// any message while `maxWaitingAnswers` answers wait in `hub`, with the red
// line "* Too many answers wait; not answering <nick>.". With
// `rules.allowStatus`, a status request (`isStatusRequest`) is answered
// from `state` and never reaches the WebUI. Otherwise the text is answered
// as `answerTorrentRequest` says, the hub client telling who its operators
// are; a link to add is queued on `webui` and runs when its turn comes; the
// answer does not wait for it. When `WebuiClient::maxWaitingAdds` adds wait
// already, the link is not queued (the answer is the same) and the red line
// "* Too many torrents wait to be added; dropped: <link>" is printed.
// When a queued add fails (the WebUI has printed its lines), the sender
// gets `addFailedAnswer(link, rules.hubEncoding)` through the hub client `later` gives at that
// moment; while it gives none, or one not connected and joined, only the
// WebUI's lines tell of it. That answer keeps the bound and the repeat
// rule below as every answer does, at the tick `later` gives.
// Every answer, a status answer too, goes out only when `repeats` lets it
// at `now` (the loop's tick): one that would be the same answer to the same
// nick once too often is not sent (a link in the message is still queued),
// and the first one held back so prints the red line "* Not answering
// <nick>: same answer 3 times in 10 minutes.".
// `repeats` must outlive every add queued here.
void handlePrivateMessage(const HubEvent& event, HubSession& hub, WebuiQueue& webui,
                          const PrivateMessageRules& rules, const RefreshState& state,
                          AnswerRepeats& repeats, std::uint32_t now, const CurrentRoute& later);

}  // namespace corvane
