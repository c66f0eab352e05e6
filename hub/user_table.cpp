#include "hub/user_table.h"

#include <cstring>
#include <utility>

namespace corvane {
namespace {

constexpr std::uint64_t emptySlot = 0;
constexpr std::size_t firstSlotCount = 64;
// Below this many slots the table grows fourfold: a login burst of tens of
// thousands of users then rehashes a third as many slots as doubling would,
// for at most this many slots of eight bytes held beyond need.
constexpr std::size_t quadrupleBelow = std::size_t{1} << 16;
// Blocks of texts the table may hold beyond twice what its records use
// before it gathers them: a small table never rebuilds for a few changes.
constexpr std::size_t spareTextBlocks = 4;

std::uint64_t load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
std::uint64_t load32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Multiplies and folds the high half back: every input bit reaches every
// output bit within two rounds.
std::uint64_t mix(std::uint64_t value) {
  value *= 0x9e3779b97f4a7c15ull;
  return value ^ (value >> 32);
}

// A hash of the nick in 32 bits. Nicks are short, so the bytes are taken
// eight at a time (the last word read overlapping the one before, a short
// nick from two overlapping four-byte or three single reads) rather than
// one at a time. The same bytes give the same tag on any processor of one
// byte order, which is all the table needs.
std::uint32_t tagOfNick(std::string_view nick) {
  const char* const p = nick.data();
  const std::size_t n = nick.size();
  std::uint64_t hash = mix(n + 0x243f6a8885a308d3ull);
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 < n; i += 8) hash = mix(hash ^ load64(p + i));
    hash = mix(hash ^ load64(p + n - 8));
  } else if (n >= 4) {
    hash = mix(hash ^ (load32(p) | load32(p + n - 4) << 32));
  } else if (n > 0) {
    const auto byteAt = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    hash = mix(hash ^ (byteAt(0) | byteAt(n / 2) << 8 | byteAt(n - 1) << 16));
  }
  hash = mix(hash ^ (hash >> 29));
  return static_cast<std::uint32_t>(hash);
}

std::uint32_t tagIn(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
std::uint64_t slotFor(std::uint32_t tag, std::size_t index) {
  return (std::uint64_t{tag} << 32) | (index + 1);
}
std::size_t indexIn(std::uint64_t slot) { return static_cast<std::size_t>(slot & 0xffffffffu) - 1; }

}  // namespace

// The home slot takes the top bits of the tag spread by a multiplication.
std::size_t UserTable::homeOf(std::uint32_t tag) const {
  return static_cast<std::size_t>((tag * 0x9e3779b97f4a7c15ull) >> shift_);
}

std::size_t UserTable::slotOf(std::string_view nick, std::uint32_t tag) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = homeOf(tag);; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if (slot == emptySlot) return at;
    if (tagIn(slot) == tag && record(indexIn(slot)).nick == nick) return at;
  }
}

const HubUser* UserTable::find(std::string_view nick) const {
  if (count_ == 0) return nullptr;
  const std::uint64_t slot = slots_[slotOf(nick, tagOfNick(nick))];
  return slot == emptySlot ? nullptr : &record(indexIn(slot));
}

UserTable::Stored UserTable::store(std::string_view nick, std::string_view description,
                                   std::int64_t shareSize, std::size_t limit) {
  if (slots_.empty()) grow();
  const std::uint32_t tag = tagOfNick(nick);
  std::size_t at = slotOf(nick, tag);
  if (slots_[at] != emptySlot) {
    HubUser& user = record(indexIn(slots_[at]));
    textBytesUsed_ -= user.description.size();
    textBytesUsed_ += description.size();
    if (description.size() <= user.description.size()) {
      // The new text fits where the old one was (memmove: it may be part
      // of it).
      char* room = const_cast<char*>(user.description.data());
      if (!description.empty()) std::memmove(room, description.data(), description.size());
      user.description = std::string_view(room, description.size());
    } else {
      user.description = std::string_view(texts_.copy(description), description.size());
    }
    user.shareSize = shareSize;
    gatherTextsIfSparse();
    return Stored::Updated;
  }
  if (count_ >= limit) return Stored::Refused;
  if ((count_ + 1) * 2 > slots_.size()) {
    grow();
    at = slotOf(nick, tag);
  }
  if (count_ == blocks_.size() * recordsPerBlock) {
    blocks_.push_back(std::make_unique<HubUser[]>(recordsPerBlock));
  }
  HubUser& added = record(count_);
  const char* text = texts_.copy(nick, description);
  added.nick = std::string_view(text, nick.size());
  added.description = std::string_view(text + nick.size(), description.size());
  added.shareSize = shareSize;
  textBytesUsed_ += nick.size() + description.size();
  slots_[at] = slotFor(tag, count_);
  ++count_;
  return Stored::Added;
}

bool UserTable::erase(std::string_view nick) {
  if (count_ == 0) return false;
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = slotOf(nick, tagOfNick(nick));
  if (slots_[hole] == emptySlot) return false;
  const std::size_t index = indexIn(slots_[hole]);

  // Close the hole by moving back each later slot of the run that may sit
  // there (its home is not between the hole and itself), so every probe
  // still finds what it looks for without markers of removed users.
  for (std::size_t next = (hole + 1) & mask; slots_[next] != emptySlot; next = (next + 1) & mask) {
    const std::size_t home = homeOf(tagIn(slots_[next]));
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = emptySlot;

  // The last record takes the removed one's place; its slot follows it.
  HubUser& removed = record(index);
  textBytesUsed_ -= removed.nick.size() + removed.description.size();
  const std::size_t last = count_ - 1;
  if (index != last) {
    for (std::size_t at = homeOf(tagOfNick(record(last).nick));; at = (at + 1) & mask) {
      if (slots_[at] != emptySlot && indexIn(slots_[at]) == last) {
        slots_[at] = slotFor(tagIn(slots_[at]), index);
        break;
      }
    }
    removed = record(last);
  }
  record(last) = HubUser{};
  --count_;
  gatherTextsIfSparse();
  return true;
}

void UserTable::grow() {
  const std::size_t count = slots_.empty()                    ? firstSlotCount
                            : slots_.size() < quadrupleBelow ? slots_.size() * 4
                                                             : slots_.size() * 2;
  unsigned bits = 0;
  while ((std::size_t{1} << bits) < count) ++bits;
  std::vector<std::uint64_t> old(count, emptySlot);
  old.swap(slots_);
  shift_ = 64 - bits;
  const std::size_t mask = count - 1;
  for (const std::uint64_t slot : old) {
    if (slot == emptySlot) continue;
    std::size_t at = homeOf(tagIn(slot));
    while (slots_[at] != emptySlot) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void UserTable::gatherTextsIfSparse() {
  if (texts_.heldBytes() <= 2 * textBytesUsed_ + spareTextBlocks * TextBlocks::blockBytes) return;
  TextBlocks gathered;
  for (std::size_t index = 0; index < count_; ++index) {
    HubUser& user = record(index);
    const char* text = gathered.copy(user.nick, user.description);
    user.nick = std::string_view(text, user.nick.size());
    user.description = std::string_view(text + user.nick.size(), user.description.size());
  }
  texts_ = std::move(gathered);
}

}  // namespace corvane
