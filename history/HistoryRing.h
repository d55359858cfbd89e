#pragma once
#include <cstddef>
#include <vector>

namespace ventiq {

// A fixed-capacity ring allocated once: pushing onto a full ring drops the
// oldest element, so memory stays constant however long the program runs.
// Index 0 is the oldest element.
template <class T>
class HistoryRing {
public:
    explicit HistoryRing(size_t capacity) : items_(capacity) {}

    size_t capacity() const { return items_.size(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void push(const T& item) {
        if (items_.empty()) return;
        items_[(start_ + size_) % items_.size()] = item;
        if (size_ < items_.size())
            ++size_;
        else
            start_ = (start_ + 1) % items_.size();
    }
    void popBack() {
        if (size_ > 0) --size_;
    }
    void clear() { start_ = size_ = 0; }

    const T& operator[](size_t i) const { return items_[(start_ + i) % items_.size()]; }
    const T& back() const { return (*this)[size_ - 1]; }

    // The first index whose element's key is at least key; size() when none.
    template <class Key>
    size_t lowerBound(int64_t key, Key keyOf) const {
        size_t lo = 0, hi = size_;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (keyOf((*this)[mid]) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

private:
    std::vector<T> items_;
    size_t start_ = 0;
    size_t size_ = 0;
};

}  // namespace ventiq
