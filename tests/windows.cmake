# The tests of a build for Windows, run under wine by ctest (the toolchain file names wine as
# the emulator of the programs built).

# Listing the tests of a program means starting it under wine: done when ctest runs, so that a
# build never waits for wine.
set(ZENMAR_TEST_DISCOVERY DISCOVERY_MODE PRE_TEST)

# The modules above core need the Windows builds of OpenSSL and gumbo; without them only the
# tests of platform and core are built, and no test runs the program.
if(NOT (TARGET OpenSSL::SSL AND GUMBO_FOUND))
  message(WARNING "OpenSSL or gumbo for Windows not found: only the platform and core tests are built")
  set(ZENMAR_TEST_MODULES platform core)
  set(ZENMAR_TEST_CASES OFF)
  set(ZENMAR_TEST_NEEDS_PROGRAM OFF)
  # The loopback servers speak TLS through OpenSSL; the allow-list check reads HTML with gumbo.
  list(APPEND ZENMAR_TEST_SKIPPED_SUPPORT scripted_server.cpp test_certificates.cpp
                                          html_allow_check.cpp)
endif()

# Test files that cannot run on Windows, by name and why. Single tests that cannot are skipped
# inside their files with the reason (GTEST_SKIP under _WIN32).
list(APPEND ZENMAR_TEST_SKIPPED_FILES
  # Permission modes, a directory of another user (chown) and symbolic links.
  platform/directory_handle_modes_test.cpp
  # Listeners made with the POSIX socket calls directly (a full backlog, a dual-stack port).
  net/dual_stack_test.cpp
  net/tcp_connection_test.cpp
  # An attachment that is a named pipe (mkfifo).
  mime/multipart_length_test.cpp
  # Extraction trees of other users (chown, setpriv) and their permission modes.
  reader/extraction_race_program_test.cpp
  reader/extraction_run_test.cpp
  reader/extraction_tree_test.cpp
  # The session store's file modes (0700, 0600) and a key file others may read.
  web/session_test.cpp
  # Password files judged by their mode and type (a named pipe, a directory).
  cli/password_source_test.cpp
)

# The data cases expect the program's POSIX paths (the data directory /tmp, the extraction
# tree in the home directory) and the runner checks files with stat: not built for Windows yet.
set(ZENMAR_TEST_CASES OFF)
