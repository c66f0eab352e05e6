#pragma once
// qBittorrent's Web API (v2, qBittorrent 4.1 and later) as a `TorrentApi`:
// a form-encoded login that sets the SID cookie, which every later request
// carries; the list of /api/v2/torrents/info; add by URL.

#include <string>
#include <string_view>

#include "webui/torrent_api.h"

namespace corvane {

class QbittorrentApi final : public TorrentApi {
 public:
  std::string_view clientName() const override { return "qBittorrent"; }

  // An operation starts with the login while none has succeeded (or since
  // a 403 showed the session ended).
  void begin(ApiOperation& operation) const override;

  // Every request carries "Referer: http://<host:port>/", the client's own
  // origin (qBittorrent refuses requests from other origins), and once
  // logged in "Cookie: <the cookies the login set>". The login: POST
  // /api/v2/auth/login, "username=<User>&password=<Pass>" form-encoded
  // (`urlEncode`). The list: GET /api/v2/torrents/info. The add: POST
  // /api/v2/torrents/add, "urls=<link>" form-encoded.
  HttpRequest request(const ApiOperation& operation, const WebuiEndpoint& endpoint) const override;

  bool asksForList(const ApiOperation& operation) const override {
    return operation.kind == ApiOperation::Kind::Refresh && !operation.loggingIn;
  }

  // The login: 200 with the body "Ok." logs in (Send, the cookies kept);
  // the body "Fails.", a 401 or a 403 (too many failures: the address is
  // banned) is a refused login (Failed, `refusedLogin` its status); any
  // other reply Failed. After the login, a 403 means the session ended: the
  // operation logs in again once (Send), and a second 403 is a refused
  // login. Otherwise a refresh's reply is its List, and an add Succeeded
  // when it came whole with a 2xx status and the body "Ok.". No reply, or
  // one cut by the time limit, is Failed.
  ApiVerdict afterReply(ApiOperation& operation, const ApiReply& reply) override;

  // An array of objects: the body goes inside {"torrents": ...}. "hash",
  // "name", "progress" (0 to 1), "completion_on", "category" (the label).
  const ListShape& listShape() const override { return shape_; }
  std::string_view listPrefix() const override { return "{\"torrents\":"; }
  std::string_view listSuffix() const override { return "}"; }

 private:
  ListShape shape_{{"torrents"}, "hash", "name", "progress", "completion_on", "category", false};
  bool loggedIn_ = false;
  std::string cookies_;  // of the last login, "name=value; ..."
};

}  // namespace corvane
