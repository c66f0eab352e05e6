#include "webui/webui_client.h"

#include <utility>

#include "app/console.h"
#include "app/format.h"
#include "webui/token_reply.h"
#include "webui/torrent_list.h"
#include "webui/url_encode.h"

namespace corvane {

WebuiClient::WebuiClient(WebuiEndpoint endpoint, WebuiServices services)
    : endpoint_(std::move(endpoint)), services_(std::move(services)) {}

bool WebuiClient::get(const std::string& path, std::string& response,
                      const std::string& cookies) const {
  return httpGet(endpoint_, path, response, cookies, services_);
}

void WebuiClient::printRed(std::string_view line, bool intensity) const {
  services_.output.setColour(true, false, false, intensity);
  services_.output.print(line);
}

bool WebuiClient::fetchToken(WebuiToken& token) const {
  std::string reply;
  if (!get("/gui/token.html", reply, std::string())) return false;
  std::string found = extractToken(reply);
  if (found.empty()) {
    printRed("* Couldn't get an authentication token from the WebUI!\n");
    return false;
  }
  encodeTokenForPath(found);
  token.token = std::move(found);
  token.cookies = extractCookies(reply);
  return true;
}

bool WebuiClient::fetchTorrentList(TorrentSnapshot& snapshot) const {
  WebuiToken token;
  if (!fetchToken(token)) return false;
  std::string reply;
  if (!get("/gui/?list=1&token=" + token.token, reply, token.cookies)) {
    printRed("* Couldn't get the list of torrents!\n");
    return false;
  }
  const std::string_view json = jsonTextOf(reply);
  const ListReading reading = readTorrentList(json, snapshot, services_.clock);
  switch (reading.outcome) {
    case ListOutcome::Read:
      printRed(formatString("* Retrieved list of %d torrents.\n", static_cast<int>(reading.count)));
      return true;
    case ListOutcome::NotParsed:
      printRed("* Failed to parse JSON!\n", true);
      printRed("* The following JSON failed to parse:\n" + displayable(json) + "\n");
      return false;
    case ListOutcome::Malformed:
      break;
  }
  printRed("* Malformed JSON response!\n", true);
  return false;
}

bool WebuiClient::addTorrentUrl(const std::string& url) const {
  WebuiToken token;
  if (!fetchToken(token)) return false;
  std::string encodedUrl = url;
  urlEncode(encodedUrl);
  std::string reply;
  // A failed exchange has printed its own line; what the WebUI answered is
  // not examined.
  get("/gui/?token=" + token.token + "&action=add-url&s=" + encodedUrl, reply, token.cookies);
  return true;
}

bool fetchTorrentList(TorrentSnapshot& snapshot) {
  return WebuiClient(webuiEndpoint(globalSettings)).fetchTorrentList(snapshot);
}

bool addTorrentUrl(const std::string& url) {
  return WebuiClient(webuiEndpoint(globalSettings)).addTorrentUrl(url);
}

}  // namespace corvane
