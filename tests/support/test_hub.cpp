#include "tests/support/test_hub.h"

#include <cstddef>
#include <optional>
#include <string>

#include "hub/framing.h"

namespace corvane::test {
namespace {

// Fixed "random" bytes, so every run sees the same lock: printable, but
// never a space, `$` or `|`, as real hubs choose them.
std::string lockBytes(std::size_t count) {
  std::string bytes;
  std::uint32_t state = 0x2545F491u;
  while (bytes.size() < count) {
    state = state * 1103515245u + 12345u;
    const char c = static_cast<char>(0x21 + (state >> 16) % (0x7F - 0x21));
    if (c != '$' && c != '|') bytes.push_back(c);
  }
  return bytes;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The decoded key bytes, or nothing when an escape is malformed.
std::optional<std::string> decodeKey(std::string_view key) {
  std::string bytes;
  for (std::size_t i = 0; i < key.size();) {
    if (startsWith(key.substr(i), "/%DCN")) {
      const std::string_view escape = key.substr(i, 10);
      if (escape.size() != 10 || escape.substr(8) != "%/") return std::nullopt;
      int value = 0;
      for (char digit : escape.substr(5, 3)) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
      }
      bytes.push_back(static_cast<char>(value));
      i += 10;
    } else {
      bytes.push_back(key[i]);
      ++i;
    }
  }
  return bytes;
}

}  // namespace

bool keyFitsLock(std::string_view lock, std::string_view key) {
  const std::optional<std::string> decoded = decodeKey(key);
  if (!decoded || decoded->size() != lock.size()) return false;
  const std::size_t n = lock.size();
  const auto at = [](std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned k = at(*decoded, i);
    const unsigned unswapped = ((k >> 4) | (k << 4)) & 0xFFu;
    unsigned expected;
    if (i > 0) {
      expected = at(lock, i) ^ at(lock, i - 1);
    } else if (n >= 2) {
      expected = at(lock, 0) ^ at(lock, n - 1) ^ at(lock, n - 2) ^ 5u;
    } else {
      expected = at(lock, 0) ^ 5u;
    }
    if (unswapped != expected) return false;
  }
  return true;
}

TestHub::TestHub()
    : lock("EXTENDEDPROTOCOL" + lockBytes(30)),
      users{{botNick, "Hub security, keeps the peace", "", ""},
            {"alice", "Films<++ V:0.868,M:A,H:1/0/0,S:3>", "LAN(T3)\x01", "123456789012"},
            {"bob", "<DC V:2.3,M:P,H:0/1/0,S:2>", "Cable\x01", "0"}} {}

bool TestHub::accept(std::uint32_t timeoutMs) {
  tail_.clear();
  received_.clear();
  messages_.clear();
  lockSent_ = keyAccepted_ = passwordAsked_ = greeted_ = false;
  nickListRequested_ = loggedIn_ = gone_ = dropped_ = false;
  loggedInAt_ = 0;
  ownInfo_.clear();
  clientNick_.clear();
  mainChat_.clear();
  mainChatTicks_.clear();
  privateMessages_.clear();
  privateTicks_.clear();
  chatTaken_.clear();
  privateTaken_.clear();
  lastPrivateText_.clear();
  sameTaken_.clear();
  privateNotices_.clear();
  warnings_ = 0;
  return peer_.accept(timeoutMs);
}

bool TestHub::sendLock() {
  lockSent_ = true;
  return send("$Lock " + lock + " Pk=" + hubName + "|");
}

bool TestHub::step(std::uint32_t timeoutMs) {
  if (gone_) return false;
  peer_.receiveSome(timeoutMs);
  const std::string bytes = peer_.takeReceived();
  received_ += bytes;
  tail_ += bytes;
  const std::size_t handled = forEachTerminated(tail_, "|", [this](std::string_view message) {
    messages_.emplace_back(message);
    if (!gone_) handle(message);
  });
  tail_.erase(0, handled);
  if (peer_.clientClosed()) gone_ = true;
  return !gone_;
}

void TestHub::handle(std::string_view message) {
  const std::size_t space = message.find(' ');
  const std::string_view word = message.substr(0, space);
  const std::string_view arguments =
      space == std::string_view::npos ? std::string_view() : message.substr(space + 1);

  if (message.empty()) return;  // a keep-alive
  if (word == "$Supports" || word == "$Version") return;
  if (word == "$Key") {
    keyAccepted_ = lockSent_ && keyFitsLock(lock, arguments);
    if (!keyAccepted_) dropClient();
  } else if (word == "$ValidateNick") {
    if (!keyAccepted_) return dropClient();
    clientNick_ = std::string(arguments);
    if (banned()) {
      send("<" + botNick + "> You are banned: too many wrong passwords.|");
      return dropClient();
    }
    if (floodBanned()) {
      send("<" + botNick + "> You are banned for flooding.|");
      return dropClient();
    }
    if (isOnline(clientNick_)) {
      send("$ValidateDenide " + clientNick_ + "|");
      return dropClient();
    }
    if (registered.count(clientNick_) != 0) {
      passwordAsked_ = true;
      send("$Supports " + supports + "|$GetPass|");
    } else {
      greeted_ = true;
      send("$Supports " + supports + "|$Hello " + clientNick_ + "|");
    }
  } else if (word == "$MyPass") {
    if (!passwordAsked_ || greeted_) return dropClient();
    if (arguments == registered[clientNick_]) {
      greeted_ = true;
      send("$Hello " + clientNick_ + "|");
    } else {
      ++wrongPasswords_;
      send("$BadPass|<" + botNick + "> Wrong password, bye.|");
      dropClient();
    }
  } else if (word == "$GetNickList") {
    if (!greeted_) return dropClient();
    nickListRequested_ = true;
  } else if (word == "$MyINFO") {
    handleClientInfo(message);
  } else if (word == "$To:") {
    handlePrivate(arguments);
  } else if (startsWith(message, "<")) {
    handleChat(message);
  } else if (!startsWith(message, "$")) {
    dropClient();  // not a message at all: the rest of a text cut by a '|'
  }
  // Other commands are not this hub's business: ignored, as real hubs do.
}

void TestHub::handleClientInfo(std::string_view message) {
  if (!greeted_ || !startsWith(message, "$MyINFO $ALL " + clientNick_ + " ")) {
    return dropClient();
  }
  if (loggedIn_) {
    send(std::string(message) + "|");  // an update goes to everyone
    return;
  }
  loggedIn_ = true;
  loggedInAt_ = clock();
  ownInfo_ = std::string(message) + "|";
  sendLoginBatch();
}

void TestHub::sendLoginBatch() {
  std::string batch = "$HubName " + hubName + "|<" + botNick + "> " + greeting + "|";
  if (nickListRequested_) {
    batch += "$NickList ";
    for (const TestHubUser& user : users) batch += user.nick + "$$";
    batch += clientNick_ + "$$|";
  }
  for (const TestHubUser& user : users) batch += myInfoOf(user);
  if (echoesOwnInfo) batch += ownInfo_;
  batch += "$OpList " + botNick + "$$|";
  batch += "$UserIP " + clientNick_ + " 127.0.0.1$$|";
  send(batch);
}

std::string TestHub::myInfoOf(const TestHubUser& user) const {
  return "$MyINFO $ALL " + user.nick + " " + user.description + "$ $" + user.connection + "$$" +
         user.share + "$|";
}

void TestHub::handlePrivate(std::string_view arguments) {
  // "<recipient> From: <own nick> $<<own nick>> <text>"
  const std::string from = " From: " + clientNick_ + " $<" + clientNick_ + "> ";
  const std::size_t at = arguments.find(from);
  if (!loggedIn_ || at == std::string_view::npos) return dropClient();
  const std::string_view recipient = arguments.substr(0, at);
  const std::string_view text = arguments.substr(at + from.size());
  const std::uint32_t now = clock();
  if (text.size() > maxPrivateText) {
    noticeInConversation(recipient, "The message was too long!");
    return warn();
  }
  if (!admitSameText(text, now)) {
    noticeInConversation(recipient, "Please don't flood with same PM!");
    return warn();
  }
  if (!admitLine(privateTaken_, now)) {
    // The window frees once its oldest line is `floodWindowMs` old.
    const std::uint32_t waitMs = floodWindowMs - elapsedMs(privateTaken_.front(), now);
    noticeInConversation(recipient, "Please wait " + std::to_string((waitMs + 999) / 1000) +
                                        " seconds before next private message.");
    return warn();
  }
  if (text == lastPrivateText_) {
    sameTaken_.push_back(now);
  } else {
    lastPrivateText_ = std::string(text);
    sameTaken_.assign(1, now);
  }
  privateMessages_.push_back({std::string(recipient), std::string(text)});
  privateTicks_.push_back(now);
}

void TestHub::handleChat(std::string_view message) {
  const std::string prefix = "<" + clientNick_ + "> ";
  if (!loggedIn_ || !startsWith(message, prefix)) return dropClient();
  const std::string_view text = message.substr(prefix.size());
  const std::uint32_t now = clock();
  if (text.size() > maxChatText) {
    send("<" + botNick + "> The message was too long!|");
    return warn();
  }
  if (!admitLine(chatTaken_, now)) {
    send("<" + botNick + "> Flood protection: at most " + std::to_string(floodLines) +
         " lines in " + std::to_string(floodWindowMs / 1000) + " seconds. Your line was dropped.|");
    return warn();
  }
  mainChat_.emplace_back(text);
  mainChatTicks_.push_back(now);
  send(std::string(message) + "|");  // main chat goes to everyone, the sender too
}

// Takes a line into the window when there is room; leaves it full otherwise.
bool TestHub::admitLine(std::deque<std::uint32_t>& taken, std::uint32_t now) {
  while (!taken.empty() && elapsedMs(taken.front(), now) > floodWindowMs) taken.pop_front();
  if (taken.size() >= floodLines) return false;
  taken.push_back(now);
  return true;
}

// Only checks: the run grows once the message is taken by every rule.
bool TestHub::admitSameText(std::string_view text, std::uint32_t now) {
  if (text != lastPrivateText_) return true;
  while (!sameTaken_.empty() && elapsedMs(sameTaken_.front(), now) > sameTextWindowMs) {
    sameTaken_.pop_front();
  }
  return sameTaken_.size() < sameTextsInRow;
}

void TestHub::noticeInConversation(std::string_view partner, std::string_view notice) {
  privateNotices_.emplace_back(notice);
  send("$To: " + clientNick_ + " From: " + std::string(partner) + " $<" + botNick + "> " +
       std::string(notice) + "|");
}

void TestHub::warn() {
  if (++warnings_ < warningsBeforeBan) return;
  floodBanSet_ = true;
  floodBannedAt_ = clock();
  send("<" + botNick + "> You are banned for " + std::to_string(floodBanMs / 60000) +
       " minutes: flooding.|");
  dropClient();
}

bool TestHub::floodBanned() const {
  return floodBanSet_ && elapsedMs(floodBannedAt_, clock()) < floodBanMs;
}

bool TestHub::isOnline(std::string_view nick) const {
  for (const TestHubUser& user : users) {
    if (user.nick == nick) return true;
  }
  return false;
}

bool TestHub::sendChatFrom(std::string_view nick, std::string_view wireText) {
  return send("<" + std::string(nick) + "> " + std::string(wireText) + "|");
}

bool TestHub::sendPrivateFrom(std::string_view nick, std::string_view wireText) {
  const std::string from(nick);
  return send("$To: " + clientNick_ + " From: " + from + " $<" + from + "> " +
              std::string(wireText) + "|");
}

bool TestHub::sendQuit(std::string_view nick) {
  for (auto it = users.begin(); it != users.end(); ++it) {
    if (it->nick == nick) {
      users.erase(it);
      break;
    }
  }
  return send("$Quit " + std::string(nick) + "|");
}

bool TestHub::sendOpList(const std::vector<std::string>& nicks) {
  std::string list = "$OpList ";
  for (const std::string& nick : nicks) list += nick + "$$";
  return send(list + "|");
}

bool TestHub::echoOwnInfo() { return loggedIn_ && send(ownInfo_); }

bool TestHub::send(std::string_view bytes) { return !gone_ && peer_.send(bytes); }

void TestHub::dropClient() {
  if (gone_) return;
  peer_.closeClient();
  gone_ = true;
  dropped_ = true;
}

}  // namespace corvane::test
