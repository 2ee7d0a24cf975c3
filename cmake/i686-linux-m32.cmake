# Linux on 32-bit x86 (i686) with the build machine's own g++ in its 32-bit mode (-m32, whose
# default on Debian is the i686): the C and C++ libraries of libc6-dev-i386 and
# lib32stdc++-12-dev, terminfo's archive of lib32ncurses-dev, all under /usr/lib32. The
# programs run natively where the kernel runs 32-bit programs, else under qemu-i386. Debian's
# cross compiler for i686 (g++-i686-linux-gnu) is not used: where it is installed, clang takes
# its C++ headers for the DOS build's 16-bit code, and that build fails.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# libc6-dev-i386 takes the x86-64 headers of the C library for its own; the kernel's (asm/, the
# same for both) are there too, and searched last, which gcc-multilib's link to them would do
# (that package cannot be installed beside the cross compilers).
set(CMAKE_C_FLAGS_INIT "-m32 -idirafter /usr/include/x86_64-linux-gnu")
set(CMAKE_CXX_FLAGS_INIT "-m32 -idirafter /usr/include/x86_64-linux-gnu")
set(CMAKE_ASM_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
# The 32-bit archives before the build machine's own; terminfo's headers and its pkg-config
# description are those of libncurses-dev, which lib32ncurses-dev shares.
set(CMAKE_LIBRARY_PATH /usr/lib32)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
