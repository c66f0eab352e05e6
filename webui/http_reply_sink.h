#pragma once
// Where an HTTP reply goes when it is handed on as it arrives instead of
// being held whole: a reader of the reply's contents that keeps only what
// it needs of them (webui/http_reply_reader.h feeds it).

#include <string_view>

namespace corvane {

class HttpReplySink {
 public:
  virtual ~HttpReplySink() = default;

  // The next bytes of the reply, in order, each byte once: together, the
  // bytes `HttpReplyReader::take` would give for the same reply. Returns
  // false when the sink takes no more of it (its own bound is passed):
  // nothing more is handed on, and the reply counts as over its limit.
  virtual bool accept(std::string_view bytes) = 0;
};

}  // namespace corvane
