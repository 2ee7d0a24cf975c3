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

# The C library's headers for i386 live in the x86-64 multiarch directory on Debian.
set(dos_flags "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector \
-ffunction-sections -fdata-sections -isystem /usr/include/x86_64-linux-gnu")
set(CMAKE_C_FLAGS_INIT "${dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_C_FLAGS_RELEASE_INIT "-Os -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -fuse-ld=bfd -Wl,--gc-sections -Wl,-T,${CMAKE_CURRENT_LIST_DIR}/program.ld")
set(CMAKE_EXECUTABLE_SUFFIX .COM)
