#pragma once

// Whether a paste the terminal marks is still coming: fed the bytes of one key as they arrive,
// it follows the marks a paste comes between (ESC [ 200 ~ and ESC [ 201 ~ on most terminals),
// wherever the reads split them.

#include <string>
#include <string_view>

namespace tepimola::services {

class PasteTracker {
 public:
  // No marks (either empty): pastes are not marked, and none is ever open.
  PasteTracker(std::string_view start, std::string_view end);

  void Feed(std::string_view bytes);
  // A start mark has come and its end mark not yet.
  bool Open() const { return open_; }

 private:
  std::string start_;
  std::string end_;
  std::string tail_;  // the last bytes fed, as many as the longer mark has
  bool open_ = false;
};

}  // namespace tepimola::services
