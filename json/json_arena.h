#pragma once
// The storage of one parsed JSON document: a monotonic buffer that hands out
// memory from a few large blocks and frees it all at once, when the arena is
// destroyed. Nothing in it is freed or destroyed one by one, so only objects
// that need no destruction are placed in it.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvane {

class JsonArena {
 public:
  // Every address `allocate` hands out is a multiple of this.
  static constexpr std::size_t alignment = 8;

  // An arena that holds nothing and allocates nothing until first used.
  JsonArena() = default;
  // The same, whose first block, taken on first use, holds at least
  // `firstBlockBytes`; each later block holds at least half as much as all
  // before it together, so that a few blocks hold any document.
  explicit JsonArena(std::size_t firstBlockBytes) : firstBlockBytes_(firstBlockBytes) {}
  ~JsonArena();
  // A moved-from arena holds nothing; what was handed out stays valid and
  // now belongs to the arena moved to.
  JsonArena(JsonArena&& other) noexcept;
  JsonArena& operator=(JsonArena&& other) noexcept;
  JsonArena(const JsonArena&) = delete;
  JsonArena& operator=(const JsonArena&) = delete;

  // Uninitialised storage of `bytes`, a multiple of `alignment`, aligned to
  // `alignment` and valid as long as the arena. Throws std::bad_alloc when no
  // block can be had (the arena is then unchanged).
  void* allocate(std::size_t bytes) {
    // A block's limit is aligned, so the aligned top never passes it.
    char* const storage = top_ + (alignment - reinterpret_cast<std::uintptr_t>(top_) % alignment) % alignment;
    if (static_cast<std::size_t>(limit_ - storage) < bytes) {
      startBlock(bytes, 0);
      return allocate(bytes);
    }
    top_ = storage + bytes;
    return storage;
  }

  // Building text of a length not known beforehand, in place: the bytes are
  // written from `top()` up to at most `limit()`; `moveTop` makes room when
  // they do not fit, and `finishTop` takes them into use. Any allocation in
  // between ends the text unfinished (its bytes are then lost).
  char* top() const { return top_; }
  char* limit() const { return limit_; }
  // Starts a new block with at least `room` bytes free behind the `kept`
  // bytes written at the top so far, copied there. Returns the new top,
  // where the kept bytes now begin. Throws std::bad_alloc (the arena and the
  // kept bytes are then unchanged).
  char* moveTop(std::size_t kept, std::size_t room) {
    startBlock(kept + room, kept);
    return top_;
  }
  // Takes the bytes from `top()` up to `end` (at most `limit()`) into use.
  void finishTop(char* end) { top_ = end; }

 private:
  struct Block;
  struct BlockRelease {
    void operator()(Block* block) const;
  };

  // Makes a block of at least `bytes` the current one, copying the `kept`
  // bytes from the old top to its start.
  void startBlock(std::size_t bytes, std::size_t kept);

  char* top_ = nullptr;
  char* limit_ = nullptr;
  std::size_t firstBlockBytes_ = 0;
  std::size_t blockBytes_ = 0;  // of all blocks together
  std::unique_ptr<Block, BlockRelease> lastBlock_;
};

}  // namespace corvane
