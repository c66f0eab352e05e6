#pragma once
// Reading the WebUI's torrent list reply into a `TorrentSnapshot`. Pure
// functions of the reply bytes (and of a clock for the processing limit).
// The program reads the list as it arrives (webui/list_reply_reader.h); that
// reading is held to `readTorrentList` here, which reads a whole reply into
// a document and is the rule it follows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tick.h"
#include "webui/torrent_snapshot.h"

namespace corvane {

// Longest time spent turning list entries into snapshot records, counted
// from before the first entry and checked after each stored one; the limit
// is passed only when strictly more has elapsed.
constexpr std::uint32_t listProcessingLimitMs = 10000;

// The bounds of a list reply, by what it holds rather than by its bytes: at
// most this many entries (a WebUI with hundreds of thousands of torrents
// stays far below it)...
constexpr std::size_t maxListTorrents = 4000000;
// ...and this many bytes of names, labels and hashes held in the snapshot
// being built. A list past either is not read further: it fails as a reply
// too large does.
constexpr std::size_t maxListTextBytes = std::size_t{1} << 30;

// The JSON text inside a raw reply: from the first "{" through the last "}"
// after it, or to the end of the reply when no "}" follows. Empty when the
// reply holds no "{". Points into `reply`.
std::string_view jsonTextOf(std::string_view reply);

// Where an entry of the list (an array) holds what a record keeps; both
// list readers, the document one and the streaming one, read it so.
constexpr std::size_t entryHashIndex = 0;
constexpr std::size_t entryNameIndex = 2;
constexpr std::size_t entryProgressIndex = 4;
constexpr std::size_t entryLabelIndex = 11;
constexpr std::size_t minEntrySize = entryLabelIndex + 1;  // the shortest entry that is a torrent
constexpr std::size_t entryCompletedIndex = 24;

enum class ListOutcome {
  Read,       // the snapshot holds the list (possibly cut by the limit: see `cut`)
  NotParsed,  // `jsonText` is not a JSON object
  Malformed,  // no "torrents" array, or an entry not shaped as one torrent
};

struct ListReading {
  ListOutcome outcome = ListOutcome::NotParsed;
  std::size_t count = 0;  // entries of the "torrents" array, when Read
};

// Parses `jsonText` as one JSON object and, when its "torrents" value is an
// array whose every element is an array of at least 12 elements with a
// string at 2 (the name), a number at 4 (the progress in per mille) and a
// string at 11 (the label), replaces the contents of `snapshot` by those
// torrents, a later entry of the same key replacing an earlier. Each
// record's hash is element 0 when that is a string (an empty one, or
// anything else there, leaves the torrent known by its name); its
// completion time is element 24 when the entry has one and it is a number,
// else unknown.
// Entries stop being stored once more than `listProcessingLimitMs` have
// passed by `clock`; the entry stored when that is noticed stays, and the
// snapshot is marked cut when entries were left unread.
// On NotParsed and Malformed `snapshot` is untouched. Never throws.
// `text`, when given, is the text `jsonText` lies in: it is emptied and its
// memory released as soon as the document is parsed (`jsonText` is not
// valid after a reading that got that far), so that the text, the parsed
// document and the snapshot are not all held at once; on NotParsed it is
// left as it was. The document itself is released as soon as the snapshot
// holds its own copies of the names and labels.
ListReading readTorrentList(std::string_view jsonText, TorrentSnapshot& snapshot,
                            const Clock& clock, std::string* text = nullptr);

}  // namespace corvane
