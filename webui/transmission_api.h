#pragma once
// Transmission's RPC (Transmission 2.40 and later) as a `TorrentApi`: JSON
// requests POSTed to /transmission/rpc with HTTP Basic credentials, each
// carrying the session id the daemon hands out in a 409 reply.

#include <string>
#include <string_view>

#include "webui/torrent_api.h"

namespace corvane {

class TransmissionApi final : public TorrentApi {
 public:
  // Most times one operation's request goes again with a new session id:
  // a daemon that answers 409 with a fresh id every time gets no more.
  static constexpr unsigned maxSessionResends = 2;

  std::string_view clientName() const override { return "Transmission"; }

  void begin(ApiOperation& operation) const override;

  // POST /transmission/rpc, "Authorization: Basic ..." (when User and Pass
  // are set), "X-Transmission-Session-Id: <id>" once the daemon gave one,
  // a JSON body: for the list {"method":"torrent-get","arguments":
  // {"fields":["hashString","name","percentDone","doneDate","labels"]}},
  // for an add {"method":"torrent-add","arguments":{"filename":"<link>"}}
  // (the link as a JSON string).
  HttpRequest request(const ApiOperation& operation, const WebuiEndpoint& endpoint) const override;

  bool asksForList(const ApiOperation& operation) const override {
    return operation.kind == ApiOperation::Kind::Refresh;
  }

  // A 409 carrying a session id other than the one sent (and no control
  // byte, which would break the header line): the id is kept and
  // the request goes again (Send), at most `maxSessionResends` times per
  // operation. A 401 or 403 is a refused login. A refresh's other replies
  // are its List; an add Succeeded when it came whole with a 2xx status as
  // a JSON object whose "result" is "success" and whose "arguments" hold
  // "torrent-added" or "torrent-duplicate". No reply, one cut by the time
  // limit, or anything else is Failed.
  ApiVerdict afterReply(ApiOperation& operation, const ApiReply& reply) override;

  // {"arguments":{"torrents":[...]},"result":"success"}: "hashString",
  // "name", "percentDone" (0 to 1), "doneDate", the first of "labels"
  // (none before Transmission 3.00: no label).
  const ListShape& listShape() const override { return shape_; }

 private:
  ListShape shape_{{"arguments", "torrents"}, "hashString", "name", "percentDone", "doneDate",
                   "labels", true, "result", "success"};
  std::string sessionId_;
};

// `text` as a JSON string literal: quoted, with '"', '\' and the control
// bytes below 0x20 escaped (\n, \r, \t by name, others as \u00XX); every
// other byte as it stands.
std::string jsonQuoted(std::string_view text);

}  // namespace corvane
