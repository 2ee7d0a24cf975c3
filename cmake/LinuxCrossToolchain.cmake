# What the toolchain files of Linux on another processor share, each with Debian's cross
# compiler: the file sets CMAKE_SYSTEM_PROCESSOR, TEPIMOLA_CROSS_TRIPLE (the compilers' prefix),
# TEPIMOLA_CROSS_MULTIARCH (the directory of that architecture's libraries in Debian's multiarch)
# and TEPIMOLA_CROSS_EMULATOR (the qemu-user that runs its programs), then includes this. The
# C library comes with the compiler; terminfo's archive is the multiarch one
# (libncurses-dev:<architecture>), which the compiler finds under /usr/lib/<multiarch> by itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TEPIMOLA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TEPIMOLA_CROSS_TRIPLE}-g++)
set(CMAKE_STRIP ${TEPIMOLA_CROSS_TRIPLE}-strip)
set(CMAKE_LIBRARY_ARCHITECTURE ${TEPIMOLA_CROSS_MULTIARCH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config reads that architecture's descriptions alone.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${TEPIMOLA_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig")
set(CMAKE_CROSSCOMPILING_EMULATOR ${TEPIMOLA_CROSS_EMULATOR})
