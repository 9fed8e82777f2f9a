// An array that grows in fixed chunks of 2^Shift elements, for the lists a
// reader fills without knowing their final size. Growing never copies what is
// stored (except inside the first chunk, which doubles up to the chunk size,
// so small lists stay small), and at most one chunk is allocated beyond the
// elements: a list of n elements holds n + 2^Shift at most, where a doubling
// vector holds up to 2n, and 3n while it moves.
//
// Thread safety: none; one array belongs to one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace pv {

template <class T, unsigned Shift>
class ChunkedArray {
  public:
    static constexpr std::size_t kChunk = std::size_t(1) << Shift;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i) { return chunks_[i >> Shift][i & (kChunk - 1)]; }
    const T& operator[](std::size_t i) const { return chunks_[i >> Shift][i & (kChunk - 1)]; }

    void push_back(T value) {
        if (next_ == end_) grow();
        *next_++ = std::move(value);
        ++size_;
    }

    // Appends `count` copies of `value`.
    void append(std::size_t count, const T& value) {
        for (std::size_t k = 0; k < count; ++k) push_back(value);
    }

    // Calls f(data, count) for the stored elements in order, chunk by chunk.
    template <class F>
    void for_each_span(F&& f) const {
        for (std::size_t c = 0; c * kChunk < size_; ++c)
            f(chunks_[c].get(), std::min(kChunk, size_ - c * kChunk));
    }

    // Calls f(data, count) chunk by chunk as for_each_span() and frees each
    // chunk after its call, but the first, which is kept for reuse; the array
    // is empty afterwards. A large list can so be moved elsewhere without
    // ever being held twice.
    template <class F>
    void drain(F&& f) {
        for (std::size_t c = 0; c * kChunk < size_; ++c) {
            f(chunks_[c].get(), std::min(kChunk, size_ - c * kChunk));
            if (c > 0) chunks_[c].reset();
        }
        restart();
    }

    // Empties the array, keeping the first chunk for reuse.
    void clear() {
        if (!chunks_.empty() && !std::is_trivially_destructible<T>::value)
            for (std::size_t i = 0; i < std::min(size_, first_capacity_); ++i) chunks_[0][i] = T();
        restart();
    }

    // Empties the array and frees all its memory.
    void release() {
        std::vector<std::unique_ptr<T[]>>().swap(chunks_);
        size_ = first_capacity_ = 0;
        next_ = end_ = nullptr;
    }

  private:
    // Back to empty with only the first chunk.
    void restart() {
        if (chunks_.size() > 1) chunks_.resize(1);
        size_ = 0;
        next_ = chunks_.empty() ? nullptr : chunks_[0].get();
        end_ = chunks_.empty() ? nullptr : chunks_[0].get() + first_capacity_;
    }

    void grow() {
        if (chunks_.empty() || (chunks_.size() == 1 && first_capacity_ < kChunk)) {
            const std::size_t cap =
                first_capacity_ == 0 ? std::min<std::size_t>(16, kChunk) : 2 * first_capacity_;
            std::unique_ptr<T[]> c(new T[cap]);
            for (std::size_t i = 0; i < size_; ++i) c[i] = std::move(chunks_[0][i]);
            if (chunks_.empty())
                chunks_.push_back(std::move(c));
            else
                chunks_[0] = std::move(c);
            first_capacity_ = cap;
            next_ = chunks_[0].get() + size_;
            end_ = chunks_[0].get() + cap;
            return;
        }
        chunks_.emplace_back(new T[kChunk]);
        next_ = chunks_.back().get();
        end_ = next_ + kChunk;
    }

    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
    std::size_t first_capacity_ = 0;  // of chunks_[0]: 16 up to kChunk
    T* next_ = nullptr;               // where the next element goes
    T* end_ = nullptr;                // the end of the last chunk
};

}  // namespace pv
