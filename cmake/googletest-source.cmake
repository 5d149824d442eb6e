# GoogleTest for a cross-build: no Windows build of it is installed, so it is built here from
# the sources that Debian's libgtest-dev ships (googletest alone, without gmock), with the
# targets named as find_package(GTest) names them. Nothing is downloaded.
set(ZENMAR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross-build")
if(EXISTS ${ZENMAR_GTEST_SOURCE}/googletest/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its sources are not held to this project's warning options.
  get_directory_property(zenmar_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${ZENMAR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${zenmar_options}")
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  set(GTest_FOUND TRUE)
else()
  set(GTest_FOUND FALSE)
endif()
