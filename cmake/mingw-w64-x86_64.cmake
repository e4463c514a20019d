# Cross-compiling the Windows programs on Linux with Debian's mingw-w64 (the posix thread model,
# for std::thread and the C++ library's locks), 64-bit. scripts/build_windows.sh uses it:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs and the unit tests are run under Wine where the build runs them (the tests'
# discovery, ctest).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
