#include "hub/fit_to_wire.h"

#include <vector>

#include "hub/chat_escape.h"

namespace corvane {
namespace {

constexpr std::string_view ellipsis = "...";
// "..." holds nothing that is escaped: it costs its own bytes.
constexpr std::size_t ellipsisCost = ellipsis.size();
// A UTF-8 sequence is at most 4 bytes: at most 3 continuation bytes.
constexpr int maxContinuationBytes = 3;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// A part of the text that may be shortened: its bytes, what each of them
// costs on the wire, and their sum.
struct VariablePart {
  std::string_view text;
  const std::size_t* cost;
  std::size_t total;
};

std::size_t roomLeft(std::size_t limit, std::size_t used) {
  return limit > used ? limit - used : 0;
}

// Appends `part` shortened in its middle: as many of its first bytes as
// cost at most half of `room`, "...", and as many of its last bytes as the
// rest of `room` pays for, no UTF-8 sequence cut. Returns what the kept
// bytes cost ("..." not counted). `part` must cost more than `room`, so the
// two kept ends never meet.
std::size_t appendShortened(std::string& out, const VariablePart& part, std::size_t room) {
  const std::string_view text = part.text;
  const std::size_t* const cost = part.cost;
  const std::size_t n = text.size();
  std::size_t head = 0;  // bytes kept at the start
  std::size_t headCost = 0;
  while (head < n && headCost + cost[head] <= (room + 1) / 2) headCost += cost[head++];
  for (int back = 0; back < maxContinuationBytes && head > 0 && isContinuationByte(text[head]);
       ++back) {
    headCost -= cost[--head];
  }
  std::size_t tail = n;  // the kept end begins here
  std::size_t tailCost = 0;
  while (tail > head && tailCost + cost[tail - 1] <= room - headCost) tailCost += cost[--tail];
  for (int ahead = 0; ahead < maxContinuationBytes && tail < n && isContinuationByte(text[tail]);
       ++ahead) {
    tailCost -= cost[tail++];
  }
  out.append(text.substr(0, head)).append(ellipsis).append(text.substr(tail));
  return headCost + tailCost;
}

// Every byte is charged what it costs in the whole text. Cutting never
// makes a kept byte dearer: only an `&` can change its cost, and an `&`
// whose entity is cut away costs 1 instead of 5, while "..." begins no
// entity. So the sum of the charges bounds the result. On a code page the
// bytes after a character's first cost nothing, so the kept start ends
// before a character's first byte and the kept end, moved past the bytes
// that continue a character, begins at one.
std::string fitParts(std::string_view start, std::string_view first, std::string_view middle,
                     std::string_view second, std::string_view end, std::size_t limit,
                     const TextEncoding& encoding) {
  std::string whole;
  whole.reserve(start.size() + first.size() + middle.size() + second.size() + end.size());
  whole.append(start).append(first).append(middle).append(second).append(end);
  // Most texts fit: they are measured without keeping the cost of each byte.
  if (encodedChatSize(whole, encoding) <= limit) return whole;

  std::vector<std::size_t> cost;
  escapedSizes(whole, encoding, cost);
  const auto partAt = [&cost](std::string_view text, std::size_t at) {
    std::size_t total = 0;
    for (std::size_t i = at; i < at + text.size(); ++i) total += cost[i];
    return VariablePart{text, cost.data() + at, total};
  };
  const VariablePart firstPart = partAt(first, start.size());
  const VariablePart secondPart = partAt(second, start.size() + first.size() + middle.size());
  std::size_t fixedCost = 0;
  for (const std::size_t size : cost) fixedCost += size;
  fixedCost -= firstPart.total + secondPart.total;

  // The room the two parts share while only one of them is cut.
  const std::size_t room = roomLeft(limit, fixedCost + ellipsisCost);
  std::string fitted;
  fitted.reserve(whole.size());
  fitted.append(start);
  if (firstPart.total <= room / 2) {
    // The common case: the second part alone is cut.
    fitted.append(firstPart.text).append(middle);
    appendShortened(fitted, secondPart, room - firstPart.total);
  } else if (secondPart.total <= room - room / 2) {
    // The second part fits in its half: the first alone is cut.
    appendShortened(fitted, firstPart, room - secondPart.total);
    fitted.append(middle).append(secondPart.text);
  } else {
    // Both are cut, each to its half; the second takes what the first
    // left over.
    const std::size_t bothRoom = roomLeft(limit, fixedCost + 2 * ellipsisCost);
    const std::size_t firstKept = appendShortened(fitted, firstPart, bothRoom / 2);
    fitted.append(middle);
    const std::size_t secondRoom = bothRoom - firstKept;
    if (secondPart.total <= secondRoom) {
      fitted.append(secondPart.text);
    } else {
      appendShortened(fitted, secondPart, secondRoom);
    }
  }
  fitted.append(end);
  return fitted;
}

}  // namespace

std::string fitToWire(std::string_view start, std::string_view variable, std::string_view end,
                      std::size_t limit, const TextEncoding& encoding) {
  return fitToWire(start, {}, {}, variable, end, limit, encoding);
}

// On a code page only the characters count, so no part may leave half a
// character for the next one to finish: each is made valid on its own.
std::string fitToWire(std::string_view start, std::string_view first, std::string_view middle,
                      std::string_view second, std::string_view end, std::size_t limit,
                      const TextEncoding& encoding) {
  if (encoding.isUtf8()) return fitParts(start, first, middle, second, end, limit, encoding);
  return fitParts(validUtf8(start), validUtf8(first), validUtf8(middle), validUtf8(second),
                  validUtf8(end), limit, encoding);
}

}  // namespace corvane
