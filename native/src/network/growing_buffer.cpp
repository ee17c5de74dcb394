/*
 * Reserves the whole range in the constructor and fills it from the front, so data_ stays put
 * while size_ grows.
 */
#include "network/growing_buffer.hpp"

#include <sys/mman.h>

#include <cstring>

namespace vorlandine::net {

GrowingBuffer::GrowingBuffer(std::size_t limit) : limit_(limit) {
  // mmap rejects a length of zero; limit_ stays 0, so only empty appends succeed.
  mapped_ = limit == 0 ? 1 : limit;
  void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    mapped_ = 0;
    return;
  }
  data_ = static_cast<char*>(p);
}

GrowingBuffer::~GrowingBuffer() {
  if (data_) munmap(data_, mapped_);
}

bool GrowingBuffer::append(std::string_view bytes) {
  // size_ never passes limit_, so the subtraction cannot wrap.
  if (!data_ || bytes.size() > limit_ - size_) return false;
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace vorlandine::net
