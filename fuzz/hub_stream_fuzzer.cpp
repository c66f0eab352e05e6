// Fuzzes the hub client's receive path: the input is what a hub sends, cut
// into receives at positions the input chooses, handed to a real HubClient
// through a channel under its TcpConnection that always has the next piece
// ready (a hub that sends faster than the client reads), until the stream
// ends and the hub closes. The client is pumped as the program's loop does
// and its events drained after each pump, then what is due is sent; the
// reads of each pump and the resources the client holds are checked on the
// way; what the client sends is checked and dropped. One main-chat text is
// given before the first byte: it must not leave before the login is
// complete, by the hub's word alone (the client's clock stands still).
//
// Input layout:
//   byte 0       number of cut lengths, taken modulo 17
//   byte 1       the stream's shape:
//                0xFF  a long run of one byte goes into it, as long as the
//                      limit on an unfinished message give or take 8 KiB, so
//                      that short inputs reach that limit and what follows;
//                      3 more bytes: the run's byte ('|' stands for '_', so
//                      that the run is one long message), where it goes in
//                      256ths of the stream, and its length beside the limit
//                      (a signed byte, in steps of 64 bytes)
//                0xFE  it is sent over and over, (byte + 1) * 64 times for
//                      the 1 more byte, at most `maxRepeatedBytes` in all:
//                      a hub that floods
//                else  it is sent once
//   cut lengths  one byte each, used in turn: below 0x7F the byte plus one
//                bytes; 0x7F nothing this time (the receive would block);
//                from 0x80 on (byte - 0x7F) * 32 bytes; without any, each
//                receive takes what fits; past `maxCutChunks` receives the
//                cuts stop, so that a run cut into single bytes ends in
//                bounded time
//   the rest     the stream

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hub/framing.h"
#include "hub/hub_client.h"
#include "hub/hub_limits.h"
#include "net/byte_channel.h"
#include "net/tcp_connection.h"

namespace corvane {
namespace {

using fuzz::require;

constexpr std::size_t maxCutLengths = 16;
constexpr std::uint8_t runMark = 0xFF;
constexpr std::uint8_t repeatMark = 0xFE;
constexpr std::ptrdiff_t runStep = 64;
constexpr std::size_t repeatStep = 64;
constexpr std::size_t maxRepeatedBytes = 256 * 1024;
constexpr std::size_t maxCutChunks = 65536;
constexpr std::uint8_t wouldBlockCut = 0x7F;
const std::string ownNick = "_Corvane";
const std::string heldChat = "<_Corvane> held|";

// The stream as a hub sends it: `before`, the run, `after`, that whole
// period `repeats` times over (at most `limit` bytes), in pieces whose
// lengths come from `cuts`.
class HubStream {
 public:
  HubStream(std::string_view before, std::size_t runLength, char runByte, std::string_view after,
            std::size_t repeats, std::size_t limit, std::string_view cuts)
      : before_(before), after_(after), runLength_(runLength), runByte_(runByte), cuts_(cuts) {
    period_ = before.size() + runLength + after.size();
    total_ = period_ == 0 ? 0 : std::min(period_ * repeats, std::max(limit, period_));
  }

  bool ended() const { return position_ >= total_; }

  // The next piece, at most `capacity` bytes, copied to `buffer`; false when
  // this receive finds nothing.
  bool next(char* buffer, std::size_t capacity, std::size_t& count) {
    std::size_t length = capacity;
    if (!cuts_.empty() && pieces_ < maxCutChunks) {
      const auto cut = static_cast<std::uint8_t>(cuts_[pieces_ % cuts_.size()]);
      ++pieces_;
      if (cut == wouldBlockCut) return false;
      length = cut < wouldBlockCut ? std::size_t{cut} + 1 : (std::size_t{cut} - 0x7F) * 32;
    }
    length = std::min({length, capacity, total_ - position_});
    for (count = 0; count < length;) {
      const std::size_t at = position_ % period_;
      const std::size_t want = length - count;
      std::size_t took;
      if (at < before_.size()) {
        took = before_.copy(buffer + count, want, at);
      } else if (at < before_.size() + runLength_) {
        took = std::min(want, before_.size() + runLength_ - at);
        std::fill_n(buffer + count, took, runByte_);
      } else {
        took = after_.copy(buffer + count, want, at - before_.size() - runLength_);
      }
      count += took;
      position_ += took;
    }
    return true;
  }

 private:
  std::string_view before_;
  std::string_view after_;
  std::size_t runLength_;
  char runByte_;
  std::string_view cuts_;
  std::size_t period_ = 0;
  std::size_t total_ = 0;
  std::size_t position_ = 0;
  std::size_t pieces_ = 0;
};

// The hub's end of the connection: hands out the stream, then closes;
// keeps what the client sent until the harness checks it.
class HubStreamChannel final : public ByteChannel {
 public:
  explicit HubStreamChannel(HubStream& stream) : stream_(stream) {}

  IoResult receive(char* buffer, std::size_t capacity) override {
    ++receives;
    if (closed_) return {IoStatus::Failed, 0};
    if (stream_.ended()) return {IoStatus::Closed, 0};
    std::size_t count = 0;
    if (!stream_.next(buffer, capacity, count)) return {IoStatus::WouldBlock, 0};
    return {IoStatus::Done, count};
  }
  IoResult send(const char* data, std::size_t length) override {
    if (closed_) return {IoStatus::Failed, 0};
    sent.append(data, length);
    return {IoStatus::Done, length};
  }
  void close() override { closed_ = true; }

  std::string sent;
  std::size_t receives = 0;  // reads asked of the stream

 private:
  HubStream& stream_;
  bool closed_ = false;
};

// The client answers only with its own commands, each one whole: a lock,
// nick or other text of the hub must not split them or add a message. The
// held chat text leaves once, and only once the login is complete.
void checkAndDropSent(std::string& sent, bool joined, bool& chatLeft) {
  require(sent.empty() || sent.back() == '|', "the client sends whole messages");
  forEachTerminated(sent, "|", [&](std::string_view message) {
    if (!message.empty() && message.front() == '<') {
      require(std::string(message) + "|" == heldChat, "the only chat is the held text");
      require(joined, "no chat before the login is complete");
      require(!chatLeft, "the held text leaves once");
      chatLeft = true;
      return;
    }
    require(!message.empty() && message.front() == '$', "every message sent is a command");
  });
  sent.clear();
}

bool isChunkTrace(const HubEvent& event) {
  return event.kind == HubEventKind::Log && event.name == "RECV";
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  if (size < 2) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  input.remove_prefix(2);
  std::size_t runLength = 0;
  char runByte = 0;
  std::size_t runPlace = 0;
  std::size_t repeats = 1;
  if (data[1] == runMark) {
    if (input.size() < 3) return 0;
    runByte = input[0] == '|' ? '_' : input[0];
    runPlace = static_cast<std::uint8_t>(input[1]);
    const int beside = static_cast<std::int8_t>(static_cast<std::uint8_t>(input[2]));
    runLength = static_cast<std::size_t>(
        static_cast<std::ptrdiff_t>(HubClient::maxUnfinishedMessage) + beside * runStep);
    input.remove_prefix(3);
  } else if (data[1] == repeatMark) {
    if (input.empty()) return 0;
    repeats = (std::size_t{static_cast<std::uint8_t>(input[0])} + 1) * repeatStep;
    input.remove_prefix(1);
  }
  const std::size_t cutCount = std::min<std::size_t>(data[0] % (maxCutLengths + 1), input.size());
  const std::string_view cuts = input.substr(0, cutCount);
  const std::string_view text = input.substr(cutCount);
  const std::size_t runAt = text.size() * runPlace / 256;
  HubStream stream(text.substr(0, runAt), runLength, runByte, text.substr(runAt), repeats,
                   maxRepeatedBytes, cuts);

  auto channel = std::make_unique<HubStreamChannel>(stream);
  HubStreamChannel& hub = *channel;
  HubClient client(std::make_unique<TcpConnection>(std::move(channel)), "hub.fuzz", ownNick,
                   [] { return 0u; });
  client.setTracing(true);  // the trace shows each chunk, and is read path too
  // A hub that closed at once leaves nothing to give it to.
  require(client.sendChat("held") || !client.isConnected(), "a text given before the login waits");
  bool chatLeft = false;
  HubEvent event;
  for (;;) {
    // However fast the hub sends, one pump reads once and a bounded number
    // of bytes, and taking its events reads nothing: the answers to one
    // chunk must not pull in the stream behind it without end.
    hub.receives = 0;
    client.pump();
    require(hub.receives <= 1, "one pump reads at most once");
    while (client.takeEvent(event)) {
      if (isChunkTrace(event)) {
        require(event.text.size() <= HubClient::maxReadPerPump,
                "one pump takes no more than its bound");
      }
    }
    require(hub.receives <= 1, "taking events reads nothing");
    client.sendDue();
    checkAndDropSent(hub.sent, client.hasJoined(), chatLeft);
    if (!client.isConnected()) break;
  }
  require(!client.takeEvent(event), "a closed client has nothing more");

  require(client.roster().users().size() <= maxStoredUsers, "the user list keeps its bound");
  return 0;
}
