# Linux on 32-bit ARM, ARMv7 with hard float, with Debian's cross compiler
# (g++-arm-linux-gnueabihf, whose default is ARMv7-A with VFPv3-D16 and Thumb-2) and terminfo of
# libncurses-dev:armhf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TEPIMOLA_CROSS_TRIPLE arm-linux-gnueabihf)
set(TEPIMOLA_CROSS_MULTIARCH arm-linux-gnueabihf)
set(TEPIMOLA_CROSS_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCrossToolchain.cmake)
