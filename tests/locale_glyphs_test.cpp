// The terminal's character set from the locale's name alone: code page 437's glyphs and umlauts
// in the forms each set has, readable ASCII where it has none.

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>

#include "services/console/glyph_table.h"
#include "support/case_name.h"

namespace tepimola::services {
namespace {

// The light shade, the full block, the umlauts and sharp s the program prints, then plain text.
constexpr const char* kSample = "\xB1\xDB\x84\x94\x81\x8E\x99\x9A\xE1 ok";

struct LocaleCase {
  const char* locale;
  const char* shown;
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << '"' << c.locale << '"'; }

class LocaleGlyphs : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleGlyphs, ShowTheSampleSo) {
  std::string out;
  GlyphTable::ForLocale(GetParam().locale).Translate(kSample, out);
  EXPECT_EQ(out, GetParam().shown);
}

constexpr const char* kUtf8 = "\u2592\u2588\u00E4\u00F6\u00FC\u00C4\u00D6\u00DC\u00DF ok";
constexpr const char* kLatin1 = ".#\xE4\xF6\xFC\xC4\xD6\xDC\xDF ok";
constexpr const char* kAscii = ".#aouAOUs ok";  // one cell each, as the screen counts them

INSTANTIATE_TEST_SUITE_P(
    Names, LocaleGlyphs,
    ::testing::Values(LocaleCase{"C.UTF-8", kUtf8}, LocaleCase{"de_DE.UTF-8", kUtf8},
                      LocaleCase{"en_US.utf8", kUtf8}, LocaleCase{"de_AT.UTF-8@euro", kUtf8},
                      LocaleCase{"xx_YY.Utf-8", kUtf8},  // installed nowhere: still UTF-8
                      LocaleCase{"de_DE.ISO-8859-1", kLatin1},
                      LocaleCase{"de_DE.iso88591", kLatin1},
                      LocaleCase{"de_DE.ISO-8859-15@euro", kLatin1}, LocaleCase{"", kAscii},
                      LocaleCase{"C", kAscii}, LocaleCase{"POSIX", kAscii},
                      LocaleCase{"de_DE", kAscii},  // no codeset named: nothing certain
                      LocaleCase{"ru_RU.KOI8-R", kAscii}, LocaleCase{"ja_JP.eucJP", kAscii},
                      LocaleCase{"UTF-8", kAscii}),
    [](const auto& row) {
      return *row.param.locale == '\0' ? std::string("nothing_set")
                                       : testing::CaseName(row.param.locale);
    });

// The built-in table against the C library's own conversion from code page 437, for every
// code of the upper half; where the C library finds no form, ours falls back to ASCII.
void ExpectAgreesWithTheCLibrary(const char* locale, const char* codeset) {
  iconv_t converter = iconv_open(codeset, "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    GTEST_SKIP() << "the C library's conversion modules (gconv) for CP437 are not installed";
  }
  const GlyphTable table = GlyphTable::ForLocale(locale);
  for (int code = 128; code < 256; ++code) {
    char in[1] = {static_cast<char>(code)};
    char converted[8];
    char* inPointer = in;
    std::size_t inLeft = 1;
    char* outPointer = converted;
    std::size_t outLeft = sizeof converted;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) !=
                    static_cast<std::size_t>(-1);
    std::string ours;
    table.Translate(std::string(1, static_cast<char>(code)), ours);
    if (ok) {
      EXPECT_EQ(ours, std::string(converted, static_cast<std::size_t>(outPointer - converted)))
          << locale << ", code " << code;
    } else {
      for (const char c : ours) {
        EXPECT_LT(static_cast<unsigned char>(c), 128) << locale << ", code " << code;
      }
    }
  }
  iconv_close(converter);
}

TEST(LocaleGlyphs, Utf8AgreesWithTheCLibrarysConversion) {
  ExpectAgreesWithTheCLibrary("de_DE.UTF-8", "UTF-8");
}

TEST(LocaleGlyphs, Latin1AgreesWithTheCLibrarysConversion) {
  ExpectAgreesWithTheCLibrary("de_DE.ISO-8859-1", "ISO-8859-1");
}

TEST(LocaleGlyphs, Latin9AgreesWithTheCLibrarysConversion) {
  ExpectAgreesWithTheCLibrary("de_DE.ISO-8859-15", "ISO-8859-15");
}

}  // namespace
}  // namespace tepimola::services
