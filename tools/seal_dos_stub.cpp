// Run by the DOS build on STUB.EXE: sets the image's seal word (its first, before the entry)
// so that the 16-bit sum of the image's words is 0. The stub's first
// instructions add them up before anything else runs, so a changed byte anywhere in its image
// ends the run before the changed code could (services/system/dos/start.S).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 0x20;
constexpr std::size_t kSealAt = kHeaderBytes;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: seal_dos_stub STUB.EXE\n";
    return 2;
  }
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(argv[1], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The image is whole words (stub.ld); the seal's own word counts as 0.
  if (bytes.size() < kSealAt + 2 || (bytes.size() - kHeaderBytes) % 2 != 0) {
    std::cerr << "seal_dos_stub: " << argv[1] << " is no stub image of whole words\n";
    return 1;
  }
  bytes[kSealAt] = 0;
  bytes[kSealAt + 1] = 0;
  std::uint16_t sum = 0;
  for (std::size_t at = kHeaderBytes; at < bytes.size(); at += 2) {
    sum = static_cast<std::uint16_t>(sum + (bytes[at] | bytes[at + 1] << 8));
  }
  const auto seal = static_cast<std::uint16_t>(-sum);
  bytes[kSealAt] = static_cast<unsigned char>(seal & 0xFF);
  bytes[kSealAt + 1] = static_cast<unsigned char>(seal >> 8);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
