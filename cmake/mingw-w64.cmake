# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, whose libstdc++ has std::thread and std::mutex). Used for the
# libraries (scripts/windows-deps.sh) and for the game (scripts/make-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUELM_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QUELM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELM_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QUELM_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUELM_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
set(PKG_CONFIG_EXECUTABLE ${QUELM_MINGW_TRIPLE}-pkg-config CACHE FILEPATH "")

# Libraries and headers only from the cross sysroot and the prefixes given in
# CMAKE_FIND_ROOT_PATH (the dependency cache); programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QUELM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time (libgcc, libstdc++, winpthread) goes into each
# program, so a program needs no DLL but the libraries it really uses. A
# program links statically: the libraries' import libraries are named by full
# path and stay DLLs, and the system's are import libraries anyway.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
