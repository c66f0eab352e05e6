#pragma once
// The three things the bridge asks of the WebUI: a token, the torrent list,
// and adding a torrent from a URL. Every list or add request fetches a fresh
// token first, so each operation is two HTTP exchanges, each on its own
// connection. All of them block the caller while the exchanges run (each at
// most the connect plus a little over `httpTimeLimitMs`).

#include <string>
#include <string_view>

#include "webui/http_client.h"
#include "webui/torrent_snapshot.h"
#include "webui/webui_services.h"

namespace corvane {

// A token as the next request uses it: encoded for the request path, with
// the cookies the token page set ("name=value; ...", empty when it set
// none), which the WebUI binds the token to.
struct WebuiToken {
  std::string token;
  std::string cookies;
};

// The WebUI operations against one endpoint. Holds no state between calls.
class WebuiClient {
 public:
  explicit WebuiClient(WebuiEndpoint endpoint, WebuiServices services = systemWebuiServices());

  // Requests "/gui/token.html" and cuts the token out of the page. True when
  // a non-empty token was found; `token` is set only then. A reply without
  // a token prints red "* Couldn't get an authentication token from the
  // WebUI!"; no reply at all prints only `httpGet`'s line.
  bool fetchToken(WebuiToken& token) const;

  // Fetches a token, then "/gui/?list=1&token=<token>" with its cookies, and
  // reads the list into `snapshot` (see `readTorrentList`). True with red
  // "* Retrieved list of N torrents." (N the full length of the list). On
  // failure `snapshot` is untouched and the lines are: no list reply: red
  // "* Couldn't get the list of torrents!"; not a JSON object: "* Failed to
  // parse JSON!" (red and intensity), then red "* The following JSON failed
  // to parse:" and the text on the next line; no "torrents" array or an
  // entry of another shape: "* Malformed JSON response!" (red and intensity).
  bool fetchTorrentList(TorrentSnapshot& snapshot) const;

  // Fetches a token, then "/gui/?token=<token>&action=add-url&s=<url>" with
  // `url` percent-encoded by `urlEncode`. True once a token was obtained and
  // the add request made, whatever the WebUI answered; false (and nothing
  // requested) when no token was obtained.
  bool addTorrentUrl(const std::string& url) const;

 private:
  bool get(const std::string& path, std::string& response, const std::string& cookies) const;
  void printRed(std::string_view line, bool intensity = false) const;

  WebuiEndpoint endpoint_;
  WebuiServices services_;
};

// The operations above against the WebUI of `globalSettings`, with the
// system tick and the console.
bool fetchTorrentList(TorrentSnapshot& snapshot);
bool addTorrentUrl(const std::string& url);

}  // namespace corvane
