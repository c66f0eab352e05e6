// Fuzzes the hub's text functions on any bytes: the key for a lock, the
// chat escaping (escaping then unescaping gives the text back, also through
// the client's chat and private-message sends), and the share size, which
// must read as the C library reads a number.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hub/chat_escape.h"
#include "hub/hub_client.h"
#include "hub/hub_user.h"
#include "hub/lock_to_key.h"
#include "tests/support/fake_channel.h"

namespace corvane {
namespace {

using fuzz::require;

void checkKey(std::string_view lock) {
  const std::string key = lockToKey(lock);
  const std::string_view used = lock.substr(0, lock.find('\0'));
  require(key.find_first_of(std::string_view("\0$|", 3)) == std::string::npos,
          "a key holds no zero byte, '$' or '|'");
  require(key.empty() == used.empty(), "only an empty lock gives an empty key");
  require(key.size() >= used.size() && key.size() <= 10 * used.size(),
          "every lock byte gives a byte or an escape");
  if (used.size() != lock.size()) require(key == lockToKey(used), "a lock ends at its zero byte");
}

void checkEscaping(std::string_view text) {
  const std::string escaped = escapeChat(text);
  require(escaped.find_first_of("$|") == std::string::npos, "escaped text holds no '$' or '|'");
  require(unescapeChat(escaped) == text, "unescaping gives the escaped text back");
  require(unescapeChat(text).size() <= text.size(), "unescaping never lengthens");

  // Chat text never holds a zero byte: neither the hub's stream nor the
  // WebUI's replies can deliver one.
  const std::string_view chat = text.substr(0, text.find('\0'));
  const std::string sendable = escapeChat(chat);
  test::FakeChannel* channel = nullptr;
  HubClient client(test::fakeConnection(channel), "hub.fuzz", "_Corvane");
  client.sendChat(chat);
  require(channel->sent == "<_Corvane> " + sendable + "|", "chat goes out as one message");
  channel->sent.clear();
  client.sendPrivate("peer", chat);
  require(channel->sent == "$To: peer From: _Corvane $<_Corvane> " + sendable + "|",
          "a private message goes out as one message");
}

void checkShareSize(std::string_view text) {
  const std::string terminated(text);  // the C library reads up to a zero byte
  errno = 0;
  const long long expected = std::strtoll(terminated.c_str(), nullptr, 10);
  require(parseShareSize(text) == expected, "a share size reads as strtoll reads it");
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkKey(input);
  checkEscaping(input);
  checkShareSize(input);
  return 0;
}
