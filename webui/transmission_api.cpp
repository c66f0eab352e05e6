/*
 * Turns a refresh or an add into a POST to Transmission's RPC and judges the reply. The session id
 * is the state that outlives an operation: request() sends the one held, and afterReply() replaces
 * it when a 409 brings another, answering Send so that the next request() carries it. begin() has
 * to run before an operation's first reply is judged, since it zeroes the resend count checked
 * there. A refresh's body is passed on unparsed as a List verdict, while an add's is parsed to
 * learn whether the link was taken.
 */
#include "webui/transmission_api.h"

#include <cstdio>
#include <exception>

#include "json/json_value.h"
#include "webui/http_reply_reader.h"
#include "webui/reply_fields.h"

namespace corvane {
namespace {

constexpr std::string_view sessionField = "X-Transmission-Session-Id";
constexpr std::string_view listBody =
    "{\"method\":\"torrent-get\",\"arguments\":{\"fields\":"
    "[\"hashString\",\"name\",\"percentDone\",\"doneDate\",\"labels\"]}}";

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// An id that would break the request's header line (a control byte) is no
// id to send.
bool isUsableId(std::string_view id) {
  if (id.empty()) return false;
  for (const char byte : id) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The reply of a torrent-add that took the link, new or known already.
bool isAddTaken(std::string_view body) {
  try {
    JsonObject document;
    if (!document.parse(body)) return false;
    const JsonObject& arguments = document.get("arguments").asObject();
    // A 2xx status does not settle an add: the body must also report success and hold one of the
    // two objects.
    return document.get("result").asString() == "success" &&
           (arguments.has("torrent-added", JsonKind::Object) ||
            arguments.has("torrent-duplicate", JsonKind::Object));
  } catch (const std::exception&) {
    return false;  // no memory for the reply: nothing says it was taken
  }
}

}  // namespace

std::string jsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char byte : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test below
    // 0x20 without this cast.
    const unsigned char c = static_cast<unsigned char>(byte);
    switch (byte) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escape[7];
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
          quoted += escape;
        } else {
          quoted += byte;
        }
    }
  }
  quoted += '"';
  return quoted;
}

void TransmissionApi::begin(ApiOperation& operation) const {
  operation.loggingIn = false;
  operation.resends = 0;
}

HttpRequest TransmissionApi::request(const ApiOperation& operation, const WebuiEndpoint&) const {
  HttpRequest request;
  request.method = "POST";
  request.path = "/transmission/rpc";
  request.basicAuth = true;
  if (!sessionId_.empty()) request.headers.push_back(std::string(sessionField) + ": " + sessionId_);
  request.contentType = "application/json";
  if (operation.kind == ApiOperation::Kind::Refresh) {
    request.body = std::string(listBody);
  } else {
    request.body = "{\"method\":\"torrent-add\",\"arguments\":{\"filename\":" +
                   jsonQuoted(operation.url) + "}}";
  }
  return request;
}

ApiVerdict TransmissionApi::afterReply(ApiOperation& operation, const ApiReply& reply) {
  using Kind = ApiVerdict::Kind;
  if (!reply.replied || reply.timedOut) return {Kind::Failed, 0};
  const int status = httpStatusOf(reply.text);
  if (status == 409) {
    const std::string_view id = headerField(reply.text, sessionField);
    // Sending the id already held would only repeat the refused request. The count goes 0, 1, 2,
    // so a third 409 in one operation fails.
    if (!isUsableId(id) || id == sessionId_ || operation.resends >= maxSessionResends) {
      return {Kind::Failed, 0};
    }
    // Kept in the object, so later operations start with this id.
    sessionId_.assign(id);
    ++operation.resends;
    return {Kind::Send, 0};
  }
  if (status == 401 || status == 403) return {Kind::Failed, status};
  if (operation.kind == ApiOperation::Kind::Refresh) return {Kind::List, 0};
  return {isSuccess(status) && isAddTaken(replyBody(reply.text)) ? Kind::Succeeded : Kind::Failed,
          0};
}

}  // namespace corvane
