#pragma once

// The implementations of decode_groups.h, one namespace for each instruction set. The scalar
// one runs anywhere; the vector ones leave their ragged ends and any block that is not plain
// to it. Which of them the build has is the build's choice (group_paths.h).

#include <cstddef>
#include <cstdint>

namespace tepimola::extract {

namespace scalar {
std::size_t DecodePlainGroups(const unsigned char* symbols, std::size_t groups,
                              unsigned char* bytes);
std::uint32_t StageSymbols(const char* text, std::size_t length, std::size_t size,
                           unsigned char* staged);
std::size_t FindLineFeeds(const char* text, std::size_t size, std::uint32_t* at, std::size_t room);
}  // namespace scalar

namespace ssse3 {
std::size_t DecodePlainGroups(const unsigned char* symbols, std::size_t groups,
                              unsigned char* bytes);
std::uint32_t StageSymbols(const char* text, std::size_t length, std::size_t size,
                           unsigned char* staged);
std::size_t FindLineFeeds(const char* text, std::size_t size, std::uint32_t* at, std::size_t room);
}  // namespace ssse3

namespace avx2 {
std::size_t DecodePlainGroups(const unsigned char* symbols, std::size_t groups,
                              unsigned char* bytes);
std::uint32_t StageSymbols(const char* text, std::size_t length, std::size_t size,
                           unsigned char* staged);
std::size_t FindLineFeeds(const char* text, std::size_t size, std::uint32_t* at, std::size_t room);
}  // namespace avx2

namespace avx512vbmi {
std::size_t DecodePlainGroups(const unsigned char* symbols, std::size_t groups,
                              unsigned char* bytes);
std::uint32_t StageSymbols(const char* text, std::size_t length, std::size_t size,
                           unsigned char* staged);
std::size_t FindLineFeeds(const char* text, std::size_t size, std::uint32_t* at, std::size_t room);
}  // namespace avx512vbmi

}  // namespace tepimola::extract
