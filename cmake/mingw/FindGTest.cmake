# GoogleTest for the MinGW-w64 cross build: Debian's googletest package ships
# the source in /usr/src/googletest but no Windows libraries, so it is built
# here with the project's own compiler. Provides the targets that CMake's own
# FindGTest gives: GTest::gtest, GTest::gtest_main, GTest::gmock,
# GTest::gmock_main (and the older GTest::GTest, GTest::Main).
if(TARGET GTest::gtest)
  set(GTest_FOUND TRUE)
  set(GTEST_FOUND TRUE)
  return()
endif()

find_path(VELMAR_GTEST_SOURCE CMakeLists.txt
          PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMAR_GTEST_SOURCE)
  set(GTest_FOUND FALSE)
  set(GTEST_FOUND FALSE)
  if(GTest_FIND_REQUIRED)
    message(FATAL_ERROR "GoogleTest source not found in /usr/src/googletest (Debian package googletest)")
  endif()
  return()
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${VELMAR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Recent GoogleTest releases define some of these aliases themselves.
foreach(pair gtest:gtest gtest_main:gtest_main gmock:gmock gmock_main:gmock_main
             GTest:gtest Main:gtest_main)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 alias)
  list(GET pair 1 real)
  if(NOT TARGET GTest::${alias})
    add_library(GTest::${alias} ALIAS ${real})
  endif()
endforeach()
set(GTest_FOUND TRUE)
set(GTEST_FOUND TRUE)
set(GTEST_LIBRARIES GTest::gtest)
set(GTEST_MAIN_LIBRARIES GTest::gtest_main)
set(GTEST_BOTH_LIBRARIES GTest::gtest GTest::gtest_main)
