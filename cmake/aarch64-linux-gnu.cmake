# Cross-compiling for 64-bit ARM Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
# The programs run here under qemu-aarch64 (package qemu-user); scripts/test-aarch64.sh does so.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(PSSIFT_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${PSSIFT_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${PSSIFT_CROSS_PREFIX}-g++)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Where the target's C library lies, for the emulator: the folder above the one that holds the
# cross compiler's libc.so.6 (Debian's libc6-arm64-cross).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6
                OUTPUT_VARIABLE PSSIFT_TARGET_LIBC OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(PSSIFT_TARGET_LIBC AND NOT PSSIFT_TARGET_LIBC STREQUAL "libc.so.6")
  get_filename_component(PSSIFT_TARGET_ROOT ${PSSIFT_TARGET_LIBC} REALPATH)
  get_filename_component(PSSIFT_TARGET_ROOT ${PSSIFT_TARGET_ROOT} DIRECTORY)
  get_filename_component(PSSIFT_TARGET_ROOT ${PSSIFT_TARGET_ROOT} DIRECTORY)
  set(CMAKE_FIND_ROOT_PATH ${PSSIFT_TARGET_ROOT})
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${PSSIFT_TARGET_ROOT})
endif()
