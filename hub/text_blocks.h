#pragma once
// Room for many short texts in a few large blocks: copying a text in costs
// no allocation of its own, and what was copied never moves. Room is given
// back only all at once, when the blocks are destroyed (or replaced by
// another set of blocks); the user table rebuilds its texts into fresh
// blocks when most of the room it holds is no longer in use.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace corvane {

class TextBlocks {
 public:
  // Texts are copied into blocks of this many bytes; a longer text gets a
  // block of its own size.
  static constexpr std::size_t blockBytes = 64 * 1024;

  // Copies `first` and then `second` into room that stays where it is until
  // the blocks are destroyed. Returns where the copy of `first` begins; the
  // copy of `second` follows it directly. With both empty, no room is taken
  // and the result may be null. Either text may lie inside these blocks.
  char* copy(std::string_view first, std::string_view second = {});

  // Bytes of every block held, used or not.
  std::size_t heldBytes() const { return heldBytes_; }

 private:
  // Blocks are raw storage from the global allocation function: storage
  // from a container would be zeroed first, only to be written over.
  struct Release {
    void operator()(char* block) const;
  };
  std::vector<std::unique_ptr<char, Release>> blocks_;
  char* top_ = nullptr;    // the free room of the block texts are copied into
  char* limit_ = nullptr;  // its end
  std::size_t heldBytes_ = 0;
};

}  // namespace corvane
