#include "services/report/report_line.h"

#include <cstdint>
#include <string_view>

#include "services/failure/error_messages.h"

namespace tepimola::services {

namespace {

constexpr std::string_view kModuleName = "TEPIMOLA";

// Four upper-case hexadecimal digits, leading zeros kept.
void AppendHex4(std::string& line, std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    line += kDigits[(value >> shift) & 0xF];
  }
}

}  // namespace

std::string ReportLine(const RunFailure& failure) {
  std::string line = "\r\n";
  line += ErrorMessage(failure.errorNumber);
  line += " in ";
  line += "Modul ";
  line += kModuleName;
  line += " an Adresse ";
  AppendHex4(line, failure.site.segment);
  line += ':';
  AppendHex4(line, failure.site.offset);
  line += "\r\n";
  return line;
}

}  // namespace tepimola::services
