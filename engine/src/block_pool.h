#pragma once
// A pool of fixed-size blocks for items made by the thousand (node
// handles, pins): blocks are handed out from chunks in order and reused
// once freed, with no heap call and no allocator header per block. The
// chunks live as long as the process (items outlive static teardown); a
// chunk's pages are touched only as its blocks are first handed out.
//
// Sanitizer builds use the heap instead (VORLUX_BLOCK_POOLS is 0), so that
// a block used after it was freed is still caught.
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VORLUX_BLOCK_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLUX_BLOCK_POOLS 0
#endif
#endif
#ifndef VORLUX_BLOCK_POOLS
#define VORLUX_BLOCK_POOLS 1
#endif

namespace Vorlux {
namespace detail {

template <size_t kSize, size_t kAlign, size_t kChunk>
class BlockPool {
 public:
  void* take() {
    if (free_) {
      Block* block = free_;
      free_ = block->next;
      return block;
    }
    if (left_ == 0) {
      next_ = static_cast<Block*>(::operator new(kChunk * sizeof(Block), std::align_val_t(alignof(Block))));
      left_ = kChunk;
    }
    --left_;
    return next_++;
  }
  void give(void* at) {
    Block* block = static_cast<Block*>(at);
    block->next = free_;
    free_ = block;
  }

 private:
  union alignas(kAlign) Block {
    Block* next;
    unsigned char bytes[kSize];
  };
  Block* free_ = nullptr;
  Block* next_ = nullptr;
  size_t left_ = 0;
};

}  // namespace detail
}  // namespace Vorlux
