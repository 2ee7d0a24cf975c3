#pragma once

// The vector instructions an x86-64 processor runs and the system keeps the registers of, for
// every part of the program that chooses a path by them (the chunks' digest, the decoder).

namespace tepimola::payload {

struct X86Features {
  bool ssse3 = false;
  bool avx2 = false;  // with its YMM state kept (XCR0)
  // With AVX2, AVX-512 F and BW, and the opmask and ZMM states kept.
  bool avx512vbmi = false;
};

// Asked of the processor once, on the first call: in a virtual machine each question traps to
// the hypervisor, and a short run is over in a millisecond.
const X86Features& ProcessorFeatures();

}  // namespace tepimola::payload
