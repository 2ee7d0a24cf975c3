/*
 * Gives the German report sentence for an error number by searching a constant table from the top,
 * with a fixed sentence for a number that has no row.
 */
#include "services/failure/error_messages.h"

namespace tepimola::services {

namespace {

struct Message {
  int number;
  // A \x escape takes in every hex digit after it, so a text that goes on with a to f must be
  // split there, as in "\x94""ffnet"; "\x84ssiger" needs no split.
  std::string_view text;  // code page 437: \x84 is a-umlaut, \x94 o-umlaut, \x81 u-umlaut
};

// clang-format off
constexpr Message kMessages[] = {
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
};
// clang-format on

constexpr std::string_view kNoText = "Fehler kann nicht ausgegeben werden";

}  // namespace

std::string_view ErrorMessage(int errorNumber) {
  for (const Message& message : kMessages) {
    if (message.number == errorNumber) {
      // Points into a string literal, so it stays valid for the whole run.
      return message.text;
    }
  }
  return kNoText;
}

}  // namespace tepimola::services
