#include "hub/fit_to_wire.h"

#include <vector>

#include "hub/chat_escape.h"
#include "util/format.h"

namespace corvane {
namespace {

constexpr std::string_view ellipsis = "...";
// A UTF-8 sequence is at most 4 bytes: at most 3 continuation bytes.
constexpr int maxContinuationBytes = 3;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

}  // namespace

// Every byte is charged what it costs in the whole text. Cutting never
// makes a kept byte dearer: only an `&` can change its cost, and an `&`
// whose entity is cut away costs 1 instead of 5, while "..." begins no
// entity. So the sum of the charges bounds the result.
std::string fitToWire(std::string_view start, std::string_view variable, std::string_view end,
                      std::size_t limit) {
  std::string whole = framed(start, variable, end);
  // Most texts fit: they are measured without keeping the cost of each byte.
  if (escapedChatSize(whole) <= limit) return whole;

  std::vector<std::size_t> cost(variable.size());
  std::size_t fixedCost = ellipsis.size();
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const std::size_t size = escapedSizeAt(whole, i);
    const bool inVariable = i >= start.size() && i < start.size() + variable.size();
    if (inVariable) {
      cost[i - start.size()] = size;
    } else {
      fixedCost += size;
    }
  }

  const std::size_t room = limit > fixedCost ? limit - fixedCost : 0;
  const std::size_t n = variable.size();
  std::size_t head = 0;  // bytes kept at the start
  std::size_t headCost = 0;
  while (head < n && headCost + cost[head] <= (room + 1) / 2) headCost += cost[head++];
  for (int back = 0; back < maxContinuationBytes && head > 0 && isContinuationByte(variable[head]);
       ++back) {
    headCost -= cost[--head];
  }
  // The whole variable part costs more than the room, so the two kept
  // parts never meet.
  std::size_t tail = n;  // the kept end begins here
  std::size_t tailCost = 0;
  while (tail > head && tailCost + cost[tail - 1] <= room - headCost) tailCost += cost[--tail];
  for (int ahead = 0;
       ahead < maxContinuationBytes && tail < n && isContinuationByte(variable[tail]); ++ahead) {
    tailCost -= cost[tail++];
  }

  std::string fitted;
  fitted.reserve(start.size() + head + ellipsis.size() + (n - tail) + end.size());
  fitted.append(start)
      .append(variable.substr(0, head))
      .append(ellipsis)
      .append(variable.substr(tail))
      .append(end);
  return fitted;
}

}  // namespace corvane
