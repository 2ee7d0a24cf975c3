# Linux on 32-bit x86 (i686) with Debian's cross compiler (g++-i686-linux-gnu, whose default is
# the i686) and terminfo of libncurses-dev:i386. The programs run natively where the kernel runs
# 32-bit programs, else under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TEPIMOLA_CROSS_TRIPLE i686-linux-gnu)
set(TEPIMOLA_CROSS_MULTIARCH i386-linux-gnu)
set(TEPIMOLA_CROSS_EMULATOR qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCrossToolchain.cmake)
