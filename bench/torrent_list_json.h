#pragma once
// The JSON text of a WebUI torrent list reply, generated for the benchmarks:
// the same text for the same arguments in every run. Names and labels hold
// escapes a reader must resolve and UTF-8 bytes above 0x7F that pass
// through; each name ends in the entry's number, so no two are alike.

#include <cstddef>
#include <string>

namespace corvane::bench {

// The two shapes of a list entry the WebUI sends.
enum class EntryForm {
  // 19 elements, as older WebUIs send them: hash, status, name, size,
  // progress (per mille), downloaded, uploaded, ratio, upload and download
  // speed, time left, label, peers and seeds (connected, in the swarm),
  // availability, queue order, bytes left.
  Short,
  // 27 elements, as newer WebUIs send them: the 19, then the feed and the
  // feed item's address, the status text, the stream id, when the torrent
  // was added (23) and completed (24, 0 while it is not), the update
  // address and the folder it is saved in.
  Long,
};

// The elements of one entry of `form`.
constexpr std::size_t elementsOf(EntryForm form) { return form == EntryForm::Short ? 19 : 27; }

// A whole reply's JSON object: "build", "label", "torrents" with `count`
// entries of `form`, and "torrentc", in that order.
std::string torrentListJson(int count, EntryForm form);

}  // namespace corvane::bench
