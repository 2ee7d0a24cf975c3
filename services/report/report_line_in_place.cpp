// The report line put together without memory of its own, for a report made where nothing more
// of the program may run (services/system/process.h, ReportAndEndNow). The same line as
// ReportLine's.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "services/failure/error_messages.h"
#include "services/report/report_line.h"

namespace tepimola::services {

namespace {

// Appends to a line of bounded room: what does not fit is left out.
class LineBuilder {
 public:
  explicit LineBuilder(std::array<char, kReportLineRoom>& line) : line_(line) {}

  void Append(std::string_view text) {
    const std::size_t take = std::min(text.size(), line_.size() - length_);
    std::copy_n(text.begin(), take, line_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += take;
  }

  // Four upper-case hexadecimal digits, leading zeros kept.
  void AppendHex4(std::uint16_t value) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (unsigned shift = 16; shift > 0;) {
      shift -= 4;
      Append(kDigits.substr((static_cast<unsigned>(value) >> shift) & 0xFU, 1));
    }
  }

  [[nodiscard]] std::size_t Length() const { return length_; }

 private:
  std::array<char, kReportLineRoom>& line_;
  std::size_t length_ = 0;
};

}  // namespace

std::size_t PutReportLine(const RunFailure& failure, std::array<char, kReportLineRoom>& line) {
  constexpr std::string_view kLineEnd = "\r\n";
  // What follows the message: " in Modul TEPIMOLA an Adresse SSSS:OOOO" and the line end.
  constexpr std::size_t kAfterMessage = 39 + kLineEnd.size();
  LineBuilder builder(line);
  builder.Append(kLineEnd);
  builder.Append(ErrorMessage(failure.errorNumber)
                     .substr(0, kReportLineRoom - kLineEnd.size() - kAfterMessage));
  builder.Append(" in Modul TEPIMOLA an Adresse ");
  builder.AppendHex4(failure.site.segment);
  builder.Append(":");
  builder.AppendHex4(failure.site.offset);
  builder.Append(kLineEnd);
  return builder.Length();
}

}  // namespace tepimola::services
