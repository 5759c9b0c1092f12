# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the "posix"
# thread flavour, which std::thread and GoogleTest need). The programs are
# linked statically so that FAXPOST.EXE and QHOUR.EXE run on a bare Windows
# system with no MinGW run-time DLLs beside them. Tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMAR_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VELMAR_MINGW_PREFIX}-gcc-posix ${VELMAR_MINGW_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${VELMAR_MINGW_PREFIX}-g++-posix ${VELMAR_MINGW_PREFIX}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${VELMAR_MINGW_PREFIX}-windres)
if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_C_COMPILER)
  message(FATAL_ERROR "MinGW-w64 not found: install the Debian package g++-mingw-w64-x86-64-posix")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${VELMAR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian ships no GoogleTest built for MinGW: cmake/mingw/FindGTest.cmake
# builds it from the source package instead.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/mingw)

# The tests (and GoogleTest's discovery of them) run through Wine. The
# 64-bit loader is called directly: Debian's "wine" wrapper looks for the
# 32-bit one first and nags when it is missing. One prefix per build tree,
# made on first use; WINEDEBUG=-all keeps Wine's own chatter out of the
# output the tests compare.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VELMAR_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
  if(NOT VELMAR_WINE)
    find_program(VELMAR_WINE NAMES wine64 wine)
  endif()
  if(VELMAR_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all ${VELMAR_WINE})
  elseif(NOT DEFINED VELMAR_TESTS OR VELMAR_TESTS)
    message(WARNING "Wine (wine64) not found: the Windows test programs cannot be run here; "
                    "install wine and wine64, or build the programs alone (windows-release)")
  endif()
endif()
