#pragma once
// The hub's users by nick, as the hub client keeps them: one record per
// nick (nicks compared whole and byte for byte), found, stored or removed
// with one walk of a flat table. A big hub's login sends one user
// information per user, tens of thousands in a burst, so storing one costs
// a hash, one probe of a contiguous table and, for a new user, one record
// filled in place with its texts copied into large shared blocks; nothing
// is allocated per user. A removed user's record keeps its room for the
// next, and the texts are gathered into fresh blocks whenever most of the
// room they hold is no longer in use, so users that update their
// information and leave, again and again, do not make the table grow.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "hub/hub_user.h"
#include "hub/text_blocks.h"

namespace corvane {

class UserTable {
 public:
  enum class Stored { Added, Updated, Refused };

  // Records are kept in blocks of this many, so the table grows without
  // moving what it holds.
  static constexpr std::size_t recordsPerBlock = 512;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The record of `nick`, or null. The record and its texts are valid until
  // the table next changes.
  const HubUser* find(std::string_view nick) const;

  // Stores {nick, description, shareSize} (copies of the texts, which may
  // be those of a record of this table), replacing the record of `nick` if
  // there is one (Updated). A new nick is added (Added) unless the table
  // holds `limit` records already (Refused, nothing changes).
  Stored store(std::string_view nick, std::string_view description, std::int64_t shareSize,
               std::size_t limit);

  // Removes the record of `nick`; false when there was none.
  bool erase(std::string_view nick);

  // Bytes held for the records' texts, used or not: at most about twice
  // what the texts of the records now stored need, plus a few blocks.
  std::size_t textBytesHeld() const { return texts_.heldBytes(); }

 private:
  HubUser& record(std::size_t index) { return blocks_[index / recordsPerBlock][index % recordsPerBlock]; }
  const HubUser& record(std::size_t index) const {
    return blocks_[index / recordsPerBlock][index % recordsPerBlock];
  }
  // Where `nick` sits in `slots_`, or the empty slot where it would go.
  std::size_t slotOf(std::string_view nick, std::uint32_t tag) const;
  std::size_t homeOf(std::uint32_t tag) const;
  void grow();
  // Copies the texts of every record into fresh blocks once the blocks
  // held are more than twice what the records use (and a few blocks more).
  void gatherTextsIfSparse();

  // Linear probing over a power-of-two table, at most half full. A slot is
  // 0 when empty, else the record's index + 1 in its low 32 bits and a
  // 32-bit hash of the nick (its tag) above them. The tag alone gives the
  // home slot, so growing and closing holes never read the records, and
  // most probes of another nick never touch its record.
  std::vector<std::uint64_t> slots_;
  // Records 0 to count_ - 1, in blocks; records past count_ are spare.
  std::vector<std::unique_ptr<HubUser[]>> blocks_;
  std::size_t count_ = 0;
  unsigned shift_ = 64;  // 64 - log2(slots_.size())
  // The texts of the records: each new nick and its description side by
  // side; a description that does not fit where the old one was gets new
  // room. `textBytesUsed_` counts the bytes the records' views cover.
  TextBlocks texts_;
  std::size_t textBytesUsed_ = 0;
};

}  // namespace corvane
