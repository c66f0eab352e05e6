#include "hub/text_blocks.h"

#include <cstring>
#include <new>

namespace corvane {

void TextBlocks::Release::operator()(char* block) const { ::operator delete(block); }

char* TextBlocks::copy(std::string_view first, std::string_view second) {
  const std::size_t bytes = first.size() + second.size();
  if (bytes == 0) return nullptr;
  char* at = top_;
  if (static_cast<std::size_t>(limit_ - top_) < bytes) {
    // The old block stays in use: a text copied from it is still there to
    // read while it is copied.
    const std::size_t size = bytes > blockBytes ? bytes : blockBytes;
    blocks_.emplace_back(static_cast<char*>(::operator new(size)));
    heldBytes_ += size;
    at = blocks_.back().get();
    if (size == blockBytes) {
      top_ = at + bytes;
      limit_ = at + size;
    }
    // A text longer than a block has its block to itself, and the current
    // block keeps taking the short texts that follow.
  } else {
    top_ += bytes;
  }
  if (!first.empty()) std::memcpy(at, first.data(), first.size());
  if (!second.empty()) std::memcpy(at + first.size(), second.data(), second.size());
  return at;
}

}  // namespace corvane
