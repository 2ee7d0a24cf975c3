#include "services/report/end_of_run.h"

#include <gtest/gtest.h>

#include "services/failure/error_messages.h"

namespace tepimola::services {
namespace {

TEST(ReportLine, ReadsMessageModuleAndAddress) {
  // Segment and offset are printed as four upper-case hex digits each, padded with zeros: {0x000A,
  // 0x00FF} must read 000A:00FF.
  EXPECT_EQ(ReportLine({61, {0x1C07, 0x012A}}),
            "\r\nDiskette/Festplatte voll in Modul TEPIMOLA an Adresse 1C07:012A\r\n");
  EXPECT_EQ(ReportLine({5, {0x000A, 0x00FF}}),
            "\r\nUnzul\x84ssiger Funktionsaufruf in Modul TEPIMOLA an Adresse 000A:00FF\r\n");
}

// The line put together in place, for the report that ends the process at once, is the same
// line, for every number (an unknown one's text included) and site.
TEST(ReportLine, PutInPlaceIsTheSameLine) {
  for (int number = 1; number <= 255; ++number) {
    const RunFailure failure{number, {0xFEDC, static_cast<std::uint16_t>(number * 257)}};
    std::array<char, kReportLineRoom> line{};
    const std::size_t length = PutReportLine(failure, line);
    EXPECT_EQ(std::string(line.data(), length), ReportLine(failure)) << number;
  }
}

// Numbers 1 and 255 stand for those without a text of their own and must get the fallback. The
// literal for 55 is split after \x94 because a hex escape would otherwise swallow the two f's that
// follow.
TEST(ErrorMessage, EveryNumberHasItsTextInCodePage437) {
  // clang-format off
  const std::pair<int, std::string_view> table[] = {
      {5, "Unzul\x84ssiger Funktionsaufruf"},
      {7, "Speicherkapazit\x84t reicht nicht aus"},
      {25, "Ger\x84tefehler"},
      {52, "Falscher Dateiname oder Dateinummer"},
      {53, "Datei nicht gefunden"},
      {55, "Datei bereits ge\x94""ffnet"},
      {57, "Ger\x84te-E/A-Fehler"},
      {61, "Diskette/Festplatte voll"},
      {63, "Falsche Datensatznummer"},
      {64, "Unzul\x84ssiger Dateiname"},
      {67, "Zu viele Dateien"},
      {68, "Ger\x84t nicht verf\x81gbar"},
      {70, "Zugriff nicht gestattet"},
      {71, "Diskette nicht bereit"},
      {72, "Datentr\x84gerfehler"},
      {75, "Pfad-/Datei-Zugriffsfehler"},
      {76, "Pfad nicht gefunden"},
      {1, "Fehler kann nicht ausgegeben werden"},
      {255, "Fehler kann nicht ausgegeben werden"},
  };
  // clang-format on
  for (const auto& [number, text] : table) {
    EXPECT_EQ(ErrorMessage(number), text) << number;
  }
}

}  // namespace
}  // namespace tepimola::services
