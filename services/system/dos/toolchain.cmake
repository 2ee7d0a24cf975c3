# DOS in real mode, a .COM program in one 64 KB segment: clang's 16-bit code for the 386 (32-bit
# instructions behind size prefixes), no C++ run-time library, linked by ld into a flat image
# loaded at offset 100h. The freestanding headers come with Debian's lib32stdc++-12-dev and
# libc6-dev-i386; the program calls none of their libraries.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(TEPIMOLA_SYSTEM dos)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The headers named one by one: the C++ library's 32-bit ones of the x86-64 multilib
# (lib32stdc++-12-dev) and the C library's in the x86-64 multiarch directory, never those of
# a cross compiler for i686 that clang's driver would otherwise prefer where one is installed.
set(dos_includes "-nostdinc++ -nostdlibinc -isystem /usr/include/c++/12 \
-isystem /usr/include/x86_64-linux-gnu/c++/12/32 -isystem /usr/include/c++/12/backward \
-isystem /usr/include/x86_64-linux-gnu -isystem /usr/include")
set(dos_flags "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector \
-ffunction-sections -fdata-sections ${dos_includes}")
set(CMAKE_C_FLAGS_INIT "${dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_C_FLAGS_RELEASE_INIT "-Os -DNDEBUG")
# Each program names its linker script (system.cmake): a .COM's program.ld or the packer's
# stub.ld, both INCLUDEing image.ld from this directory.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -fuse-ld=bfd -Wl,--gc-sections -Wl,-L,${CMAKE_CURRENT_LIST_DIR}")
set(CMAKE_EXECUTABLE_SUFFIX .COM)
