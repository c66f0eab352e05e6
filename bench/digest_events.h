#pragma once
// A consumer of the streaming JSON reader's events (json/json_events.h)
// for the JSON benchmark: adds the bot's fields of every entry of the
// top-level "torrents" array into a digest as the values go by, keeping no
// text and building nothing. Meant for lists that read: a value that
// fails anywhere inside the list leaves it not read.

#include <cstddef>

#include "bench/list_reader.h"
#include "json/json_events.h"

namespace corvane::bench {

class DigestEvents final : public JsonEvents {
 public:
  // True once a "torrents" array closed with every entry shaped as a
  // torrent (a name, a progress and a label of their kinds); `digest` then
  // holds its entries. A later "torrents" member replaces an earlier one.
  bool listRead() const { return listRead_; }
  const ListDigest& digest() const { return digest_; }

  void beginObject() override;
  void beginArray() override;
  void endContainer() override;
  void abandonContainer() override;
  void key(std::string_view text) override;
  void string(std::string_view text) override;
  void number(double value) override;
  void boolean(bool) override { element(); }
  void null() override { element(); }

 private:
  // Depths of the containers, the top-level object at 1.
  static constexpr std::size_t listDepth = 2;
  static constexpr std::size_t entryDepth = 3;

  // True when the value that begins is an element of an entry; a value
  // that is itself an entry and no array leaves the list not shaped.
  bool inEntry();
  // Counts an element of the entry that is not read.
  void element();

  std::size_t depth_ = 0;
  bool torrentsKey_ = false;  // the top-level key just read is "torrents"
  bool inList_ = false;       // the container at the list's depth is the list
  bool listShaped_ = true;    // every entry so far has a torrent's shape
  ListDigest list_;           // the entries of the open list
  std::size_t index_ = 0;     // elements of the open entry so far
  bool entryShaped_ = true;
  ListDigest entry_;
  bool listRead_ = false;
  ListDigest digest_;
};

}  // namespace corvane::bench
