/*
 * Turns the state of an operation into its next HTTP request, and each reply into a verdict that
 * moves that state on. `begin` looks at `loggedIn_` to decide whether a login comes first,
 * `request` builds the login or the operation's own request, and `afterReply` switches between the
 * two through `loggingIn`. Login state and cookies belong to the object, so one login serves later
 * operations until a 403 drops it.
 */
#include "webui/qbittorrent_api.h"

#include "net/host_port.h"
#include "util/text_scan.h"
#include "webui/http_reply_reader.h"
#include "webui/reply_fields.h"
#include "webui/token_reply.h"
#include "webui/url_encode.h"

namespace corvane {
namespace {

constexpr std::string_view formType = "application/x-www-form-urlencoded";
// The bodies of the login's and the add's replies.
constexpr std::string_view okBody = "Ok.";
constexpr std::string_view failsBody = "Fails.";

// Field values are encoded one by one, because a raw "&" in a password would start a new form
// field.
std::string formValue(std::string_view value) {
  std::string encoded(value);
  urlEncode(encoded);
  return encoded;
}

std::string_view trimmedBody(const ApiReply& reply) {
  return trimBlanks(replyBody(reply.text), " \t\r\n");
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

void QbittorrentApi::begin(ApiOperation& operation) const {
  operation.loggingIn = !loggedIn_;
  operation.resends = 0;
}

HttpRequest QbittorrentApi::request(const ApiOperation& operation,
                                    const WebuiEndpoint& endpoint) const {
  HttpRequest request;
  request.headers.push_back("Referer: http://" + formatHostPort(endpoint.address, endpoint.port) +
                            "/");
  // The login returns before the cookie line below, so it never carries cookies of an earlier
  // session.
  if (operation.loggingIn) {
    request.method = "POST";
    request.path = "/api/v2/auth/login";
    request.contentType = formType;
    request.body = "username=" + formValue(endpoint.user) + "&password=" +
                   formValue(endpoint.password);
    return request;
  }
  if (!cookies_.empty()) request.headers.push_back("Cookie: " + cookies_);
  if (operation.kind == ApiOperation::Kind::Refresh) {
    request.path = "/api/v2/torrents/info";
    return request;
  }
  request.method = "POST";
  request.path = "/api/v2/torrents/add";
  request.contentType = formType;
  request.body = "urls=" + formValue(operation.url);
  return request;
}

ApiVerdict QbittorrentApi::afterReply(ApiOperation& operation, const ApiReply& reply) {
  using Kind = ApiVerdict::Kind;
  if (!reply.replied || reply.timedOut) return {Kind::Failed, 0};
  const int status = httpStatusOf(reply.text);
  if (operation.loggingIn) {
    if (status == 401 || status == 403) return {Kind::Failed, status};
    // Tested before the general check below, which would report 0 and so lose the fact that the
    // login was refused.
    if (status == 200 && trimmedBody(reply) == failsBody) return {Kind::Failed, status};
    if (status != 200 || trimmedBody(reply) != okBody) return {Kind::Failed, 0};
    loggedIn_ = true;
    cookies_ = extractCookies(reply.text);
    operation.loggingIn = false;
    return {Kind::Send, 0};
  }
  if (status == 401) return {Kind::Failed, status};
  if (status == 403) {
    // The session ended (the client restarted, or the session timed out):
    // one new login, then the same request.
    loggedIn_ = false;
    cookies_.clear();
    // The first 403 finds `resends` at 0 and logs in again; a second finds 1 and fails, so the
    // operation can't loop. The session is already dropped by then, so the next operation begins
    // with a login.
    if (operation.resends > 0) return {Kind::Failed, status};
    ++operation.resends;
    operation.loggingIn = true;
    return {Kind::Send, 0};
  }
  if (operation.kind == ApiOperation::Kind::Refresh) return {Kind::List, 0};
  return {isSuccess(status) && trimmedBody(reply) == okBody ? Kind::Succeeded : Kind::Failed, 0};
}

}  // namespace corvane
