#pragma once
// A contiguous byte buffer for a body of up to `limit` bytes whose memory is
// taken only as bytes are appended: the address range is set aside at once, the
// pages behind it are the system's to give when first written. So an announced
// length, true or false, costs nothing, and the bytes are never copied to grow.

#include <cstddef>
#include <string_view>

namespace vorlandine::net {

class GrowingBuffer {
 public:
  explicit GrowingBuffer(std::size_t limit);
  ~GrowingBuffer();
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  // False, with nothing appended, when the bytes would pass the limit (or the
  // range could not be set aside).
  bool append(std::string_view bytes);
  std::string_view view() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  std::size_t limit() const { return limit_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0, limit_ = 0, mapped_ = 0;
};

}  // namespace vorlandine::net
