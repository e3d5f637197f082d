# 32-bit Windows with mingw-w64's POSIX thread model, which libtravik's threads need (Debian's
# default i686-w64-mingw32-g++ is the win32 model, without std::thread in GCC 12).
include(${CMAKE_CURRENT_LIST_DIR}/../win32/toolchain-i686.cmake)
set(CMAKE_C_COMPILER ${TRAVIK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRAVIK_MINGW_PREFIX}-g++-posix)
