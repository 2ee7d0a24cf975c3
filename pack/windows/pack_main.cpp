// tepimola-pack.exe: the packer as a Windows console program, the same command line as on
// POSIX systems (pack/posix/pack_main.cpp). The words come from the wide command line, so any
// name Windows holds reaches the packer, in UTF-8 as everywhere in it.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pack/packer_run.h"
#include "pack/windows/packer_calls.h"
#include "pack/windows/wide_names.h"

int wmain(int argc, wchar_t** argv) {
  using namespace tepimola::tools;
  // A drive without its medium is a refusal like any other, never a question in a window.
  (void)SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    words.push_back(Utf8(argv[i]));
  }
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  WindowsPackerCalls calls;
  return RunPacker(argc, pointers.data(), calls, stderr);
}
