#pragma once
// A stable sort that can stop after any bounded amount of work and go on
// later: for orders of long lists made by code that must give a loop back
// its thread every so often, with the sort's progress kept between calls.

#include <algorithm>
#include <cstddef>
#include <utility>

namespace corvane {

// Sorts `count` items at `items` by `less` (a strict weak order), equal
// items keeping their order, with `scratch` (room for `count` items) beside
// them. Nothing is allocated; the items, the scratch and whatever `less`
// reads must stay put and unchanged by others until the sort is done.
template <typename T, typename Less>
class SteppedSort {
 public:
  SteppedSort(T* items, std::size_t count, T* scratch, Less less)
      : items_(items), scratch_(scratch), count_(count), less_(std::move(less)) {}

  // Goes on until `spent` reaches `budget` (a unit of work is one item
  // moved or compared; a step may pass the budget by one run of
  // `insertionRun` items), adding the work done to `spent`, and returns
  // true once the items are sorted in place; does nothing more after that.
  // Never throws but what `less` or T's copies throw.
  bool step(std::size_t budget, std::size_t& spent) {
    while (spent < budget) {
      switch (phase_) {
        case Phase::Runs:
          spent += sortRun();
          break;
        case Phase::Merge:
          spent += merge(budget - spent);
          break;
        case Phase::CopyBack: {
          const std::size_t n = std::min(budget - spent, count_ - at_);
          std::copy(from_ + at_, from_ + at_ + n, items_ + at_);
          at_ += n;
          spent += n;
          if (at_ == count_) phase_ = Phase::Done;
          break;
        }
        case Phase::Done:
          return true;
      }
    }
    return phase_ == Phase::Done;
  }

  // Items sorted by insertion before the merges begin.
  static constexpr std::size_t insertionRun = 32;

 private:
  enum class Phase { Runs, Merge, CopyBack, Done };

  // Sorts the next run by insertion; returns the work it took.
  std::size_t sortRun() {
    const std::size_t begin = at_;
    const std::size_t end = std::min(count_, begin + insertionRun);
    std::size_t work = 1;
    for (std::size_t i = begin + 1; i < end; ++i) {
      T item = std::move(items_[i]);
      std::size_t j = i;
      for (; j > begin && less_(item, items_[j - 1]); --j) items_[j] = std::move(items_[j - 1]);
      items_[j] = std::move(item);
      work += i - j + 1;
    }
    at_ = end;
    if (at_ >= count_) startPasses();
    return work;
  }

  void startPasses() {
    width_ = insertionRun;
    from_ = items_;
    to_ = scratch_;
    startPass();
  }

  // A pass merges each pair of neighbouring runs of `width_` items from
  // `from_` into `to_`.
  void startPass() {
    if (width_ >= count_) {
      at_ = 0;
      phase_ = from_ == items_ ? Phase::Done : Phase::CopyBack;
      return;
    }
    phase_ = Phase::Merge;
    startPair(0);
  }

  void startPair(std::size_t begin) {
    left_ = begin;
    middle_ = std::min(count_, begin + width_);
    right_ = middle_;
    end_ = std::min(count_, begin + 2 * width_);
    out_ = begin;
  }

  // Goes on with the merge under way for at most `budget` items; returns
  // the work it took.
  std::size_t merge(std::size_t budget) {
    std::size_t work = 0;
    while (work < budget) {
      if (left_ < middle_ && right_ < end_) {
        // Ties take the left run's item: the order stays stable.
        if (less_(from_[right_], from_[left_])) {
          to_[out_++] = std::move(from_[right_++]);
        } else {
          to_[out_++] = std::move(from_[left_++]);
        }
        ++work;
        continue;
      }
      // One run is used up: the rest of the other follows as it is.
      const std::size_t n = std::min(budget - work, (middle_ - left_) + (end_ - right_));
      if (left_ < middle_) {
        std::move(from_ + left_, from_ + left_ + n, to_ + out_);
        left_ += n;
      } else {
        std::move(from_ + right_, from_ + right_ + n, to_ + out_);
        right_ += n;
      }
      out_ += n;
      work += n;
      if (out_ < end_) continue;
      if (end_ < count_) {
        startPair(end_);
      } else {
        std::swap(from_, to_);
        width_ *= 2;
        startPass();
        if (phase_ != Phase::Merge) return work + 1;
      }
      ++work;
    }
    return work;
  }

  T* items_;
  T* scratch_;
  std::size_t count_;
  Less less_;
  Phase phase_ = Phase::Runs;
  std::size_t at_ = 0;  // runs sorted so far, or items copied back
  std::size_t width_ = 0;
  T* from_ = nullptr;
  T* to_ = nullptr;
  std::size_t left_ = 0, middle_ = 0, right_ = 0, end_ = 0, out_ = 0;
};

}  // namespace corvane
