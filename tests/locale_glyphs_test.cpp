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
                      // Sets with the umlauts but not the glyphs, and the other way round.
                      LocaleCase{"en_US.CP1252", ".#\xE4\xF6\xFC\xC4\xD6\xDC\xDF ok"},
                      LocaleCase{"de_DE.windows-1252", ".#\xE4\xF6\xFC\xC4\xD6\xDC\xDF ok"},
                      LocaleCase{"ru_RU.KOI8-R",
                                 "\x91\x8D"
                                 "aouAOUs ok"},
                      LocaleCase{"de_DE.IBM850", "\xB1\xDB\x84\x94\x81\x8E\x99\x9A\xE1 ok"},
                      LocaleCase{"de_DE.cp437", kSample}, LocaleCase{"xx_YY.no-such-set", kAscii},
                      LocaleCase{"ja_JP.eucJP", kAscii}, LocaleCase{"UTF-8", kAscii}),
    [](const auto& row) {
      return *row.param.locale == '\0' ? std::string("nothing_set")
                                       : testing::CaseName(row.param.locale);
    });

// The built-in tables against the C library's own conversion from code page 437, for every
// code of the upper half (the bar's glyphs and the letters of the texts among them); where the
// C library finds no form, ours is the one-cell ASCII stand-in.
void ExpectAgreesWithTheCLibrary(const char* locale, const char* codeset) {
  iconv_t converter = iconv_open(codeset, "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    GTEST_SKIP() << "the C library's conversion modules (gconv) for CP437 and " << codeset
                 << " are not installed";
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
      ASSERT_EQ(ours.size(), 1u) << locale << ", code " << code;
      EXPECT_LT(static_cast<unsigned char>(ours[0]), 128) << locale << ", code " << code;
    }
  }
  iconv_close(converter);
}

struct SetCase {
  const char* locale;
  const char* codeset;  // the C library's name for it
};

void PrintTo(const SetCase& c, std::ostream* out) { *out << c.locale; }

class EverySet : public ::testing::TestWithParam<SetCase> {};

TEST_P(EverySet, AgreesWithTheCLibrarysConversion) {
  ExpectAgreesWithTheCLibrary(GetParam().locale, GetParam().codeset);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, EverySet,
    ::testing::Values(
        SetCase{"de_DE.UTF-8", "UTF-8"}, SetCase{"de_DE.ISO-8859-1", "ISO-8859-1"},
        SetCase{"pl_PL.ISO-8859-2", "ISO-8859-2"}, SetCase{"mt_MT.ISO-8859-3", "ISO-8859-3"},
        SetCase{"et_EE.ISO-8859-4", "ISO-8859-4"}, SetCase{"ru_RU.ISO-8859-5", "ISO-8859-5"},
        SetCase{"tr_TR.ISO-8859-9", "ISO-8859-9"}, SetCase{"nb_NO.ISO-8859-10", "ISO-8859-10"},
        SetCase{"lt_LT.ISO-8859-13", "ISO-8859-13"}, SetCase{"cy_GB.ISO-8859-14", "ISO-8859-14"},
        SetCase{"de_DE.ISO-8859-15@euro", "ISO-8859-15"},
        SetCase{"ro_RO.ISO-8859-16", "ISO-8859-16"}, SetCase{"cs_CZ.CP1250", "CP1250"},
        SetCase{"bg_BG.CP1251", "CP1251"}, SetCase{"en_US.CP1252", "CP1252"},
        SetCase{"lv_LV.CP1257", "CP1257"}, SetCase{"de_DE.CP437", "CP437"},
        SetCase{"de_DE.CP850", "CP850"}, SetCase{"cs_CZ.CP852", "CP852"},
        SetCase{"ru_RU.CP866", "CP866"}, SetCase{"ru_RU.KOI8-R", "KOI8-R"},
        SetCase{"uk_UA.KOI8-U", "KOI8-U"}, SetCase{"tg_TJ.KOI8-T", "KOI8-T"},
        SetCase{"kk_KZ.PT154", "PT154"}, SetCase{"kk_KZ.RK1048", "RK1048"}, SetCase{"C", "ASCII"}),
    [](const auto& row) { return testing::CaseName(row.param.locale); });

}  // namespace
}  // namespace tepimola::services
