// Fuzzes the ADC side of the hub client: the input is what an ADC hub
// sends, cut into receives of a length the input chooses, handed to a real
// AdcClient through a channel under its TcpConnection that always has the
// next piece ready. The client is pumped as the program's loop does, its
// events drained after each pump and answered as the loop would (the
// password request with a password, a private message with an answer),
// then what is due is sent. Each line of the input is also read on its own
// by the message parser, and the whole input goes through the escapes both
// ways.
//
// Input layout:
//   byte 0     the length of each receive: the byte plus one
//   the rest   the stream

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hub/adc_client.h"
#include "hub/adc_message.h"
#include "hub/adc_text.h"
#include "hub/framing.h"
#include "net/byte_channel.h"
#include "net/tcp_connection.h"

namespace corvane {
namespace {

using fuzz::require;

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The hub's bytes in pieces of `cut`, then its close.
class CutStream final : public ByteChannel {
 public:
  CutStream(std::string_view stream, std::size_t cut) : stream_(stream), cut_(cut) {}
  IoResult receive(char* buffer, std::size_t capacity) override {
    if (closed_) return {IoStatus::Failed, 0};
    if (position_ >= stream_.size()) return {IoStatus::Closed, 0};
    std::size_t n = std::min({cut_, capacity, stream_.size() - position_});
    stream_.copy(buffer, n, position_);
    position_ += n;
    return {IoStatus::Done, n};
  }
  IoResult send(const char*, std::size_t length) override {
    if (closed_) return {IoStatus::Failed, 0};
    return {IoStatus::Done, length};
  }
  void close() override { closed_ = true; }

 private:
  std::string_view stream_;
  std::size_t cut_;
  std::size_t position_ = 0;
  bool closed_ = false;
};

// Escaping then reading back gives the text, each zero byte as U+FFFD; the
// escaped text holds no space, newline or zero byte.
void checkEscapes(std::string_view text) {
  const std::string escaped = escapeAdc(text);
  require(escaped.size() == escapedAdcSize(text), "escapedAdcSize is the escaped size");
  require(escaped.find_first_of(std::string_view(" \n\0", 3)) == std::string::npos,
          "an escaped text holds no space, newline or zero byte");
  std::string expected;
  for (char c : text) {
    if (c == '\0') {
      expected.append(replacement);
    } else {
      expected.push_back(c);
    }
  }
  require(unescapeAdc(escaped) == expected, "escaping reads back");
}

// What the parser takes is a message of the line's own bytes.
void checkMessage(std::string_view line) {
  AdcMessage message;
  if (!parseAdcMessage(line, message)) {
    require(message.type == '\0' && message.parameters.empty(), "a refused line leaves no message");
    return;
  }
  require(message.command.size() == 3, "a command has three letters");
  const bool twoSids = message.type == 'D' || message.type == 'E';
  if (message.type == 'B' || message.type == 'F' || twoSids) {
    require(message.source.size() == 4, "a session ID has four bytes");
  }
  if (twoSids) require(message.target.size() == 4, "a target session ID has four bytes");
  for (std::string_view parameter : message.parameters) {
    require(parameter.find(' ') == std::string_view::npos, "a parameter holds no space");
    require(parameter.data() >= line.data() && parameter.data() + parameter.size() <= line.data() + line.size(),
            "a parameter lies inside its line");
  }
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  if (size == 0) return 0;
  const std::size_t cut = static_cast<std::size_t>(data[0]) + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  checkEscapes(stream);
  forEachTerminated(stream, "\n", [](std::string_view line) { checkMessage(line); });

  std::uint32_t now = 1000;
  AdcClient client(std::make_unique<TcpConnection>(std::make_unique<CutStream>(stream, cut)),
                   "fuzz", AdcIdentity{"_Corvane", "corvane 1.0", std::string(24, '\x01')},
                   [&now] { return now; });
  const bool heldQueued = client.sendChat("held");
  require(heldQueued, "a text waits before the login");
  HubEvent event;
  for (std::size_t rounds = 0; client.isConnected() && rounds <= stream.size() + 1; ++rounds) {
    client.pump();
    while (client.takeEvent(event)) {
      if (event.kind == HubEventKind::PasswordRequest) client.sendPassword("pw");
      if (event.kind == HubEventKind::PrivateChat && !event.name.empty()) {
        client.sendPrivate(event.name, "answer to " + event.text);
      }
    }
    client.sendDue();
    now += 700;
  }
  require(!client.isConnected(), "the client sees the hub's close");
  return 0;
}
