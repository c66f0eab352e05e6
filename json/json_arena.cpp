#include "json/json_arena.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace corvane {

// The head of every block; the block's storage follows it. Each block keeps
// the one before it, so releasing the last releases them all.
struct JsonArena::Block {
  std::unique_ptr<Block, BlockRelease> previous;
};

namespace {

// The smallest block worth taking, and the room a block's head takes.
constexpr std::size_t minBlockBytes = 1024;
constexpr std::size_t blockHeadBytes = (sizeof(void*) + JsonArena::alignment - 1) / JsonArena::alignment *
                                       JsonArena::alignment;

std::size_t roundUp(std::size_t bytes) {
  return (bytes + JsonArena::alignment - 1) / JsonArena::alignment * JsonArena::alignment;
}

}  // namespace

// Blocks are raw storage from the global allocation function, with the head
// constructed in place: the rest of a block is handed out uninitialised,
// which storage from a container would zero first.
void JsonArena::BlockRelease::operator()(Block* block) const {
  block->~Block();
  ::operator delete(static_cast<void*>(block));
}

JsonArena::~JsonArena() = default;

JsonArena::JsonArena(JsonArena&& other) noexcept
    : top_(std::exchange(other.top_, nullptr)),
      limit_(std::exchange(other.limit_, nullptr)),
      firstBlockBytes_(std::exchange(other.firstBlockBytes_, 0)),
      blockBytes_(std::exchange(other.blockBytes_, 0)),
      lastBlock_(std::move(other.lastBlock_)) {}

JsonArena& JsonArena::operator=(JsonArena&& other) noexcept {
  if (this != &other) {
    lastBlock_ = std::move(other.lastBlock_);
    top_ = std::exchange(other.top_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
    firstBlockBytes_ = std::exchange(other.firstBlockBytes_, 0);
    blockBytes_ = std::exchange(other.blockBytes_, 0);
  }
  return *this;
}

void JsonArena::startBlock(std::size_t bytes, std::size_t kept) {
  // Growing by half of what there is keeps both the number of blocks and
  // the unused rest of the last one small.
  const std::size_t wanted = lastBlock_ ? blockBytes_ / 2 : firstBlockBytes_;
  const std::size_t storageBytes = roundUp(std::max({bytes, wanted, minBlockBytes}));
  void* const memory = ::operator new(blockHeadBytes + storageBytes);
  std::unique_ptr<Block, BlockRelease> block(new (memory) Block{std::move(lastBlock_)});
  char* const storage = static_cast<char*>(memory) + blockHeadBytes;
  if (kept > 0) std::memcpy(storage, top_, kept);
  lastBlock_ = std::move(block);
  top_ = storage;
  limit_ = storage + storageBytes;
  blockBytes_ += storageBytes;
}

}  // namespace corvane
