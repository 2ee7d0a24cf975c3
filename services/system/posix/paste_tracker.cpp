#include "services/system/posix/paste_tracker.h"

#include <algorithm>

namespace tepimola::services {

PasteTracker::PasteTracker(std::string_view start, std::string_view end) {
  if (!start.empty() && !end.empty()) {
    start_ = start;
    end_ = end;
  }
}

void PasteTracker::Feed(std::string_view bytes) {
  if (start_.empty()) {
    return;
  }
  const std::size_t longest = std::max(start_.size(), end_.size());
  for (const char byte : bytes) {
    tail_.push_back(byte);
    if (tail_.size() > longest) {
      tail_.erase(0, 1);
    }
    // A start mark inside an open paste is the paste's own text: only its end closes it.
    const std::string_view tail = tail_;
    if (open_ ? tail.ends_with(end_) : tail.ends_with(start_)) {
      open_ = !open_;
      tail_.clear();
    }
  }
}

}  // namespace tepimola::services
