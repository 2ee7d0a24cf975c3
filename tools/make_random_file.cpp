// make_random_file BYTES OUTPUT [SEED]
// Writes BYTES pseudo-random bytes, the same for the same count and seed, as a payload for the
// benchmarks and the tests.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    (void)std::fputs("usage: make_random_file BYTES OUTPUT [SEED]\n", stderr);
    return 2;
  }
  std::uint64_t left = std::strtoull(argv[1], nullptr, 10);
  std::FILE* const out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  // xorshift64 must not start at 0.
  std::uint64_t x = 0x9E3779B97F4A7C15 ^ (argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0);
  x = x == 0 ? 1 : x;
  std::vector<unsigned char> chunk(1 << 20);
  while (left > 0) {
    for (unsigned char& byte : chunk) {
      x ^= x << 13;  // xorshift64
      x ^= x >> 7;
      x ^= x << 17;
      byte = static_cast<unsigned char>(x >> 32);
    }
    const std::size_t take = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
    if (std::fwrite(chunk.data(), 1, take, out) != take) {
      std::perror(argv[2]);
      return 1;
    }
    left -= take;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
