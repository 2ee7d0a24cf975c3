# Linux on arm64 (AArch64) with Debian's cross compiler (g++-aarch64-linux-gnu) and terminfo of
# libncurses-dev:arm64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TEPIMOLA_CROSS_TRIPLE aarch64-linux-gnu)
set(TEPIMOLA_CROSS_MULTIARCH aarch64-linux-gnu)
set(TEPIMOLA_CROSS_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCrossToolchain.cmake)
