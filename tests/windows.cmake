# The tests of a build for Windows, run under wine by ctest (the toolchain file names wine as
# the emulator of the programs built).

# Listing the tests of a program means starting it under wine: done when ctest runs, so that a
# build never waits for wine.
set(ZENMAR_TEST_DISCOVERY DISCOVERY_MODE PRE_TEST)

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


# The TLS tests' throwaway certificates: a Windows program cannot run the script that makes them
# (bash and the openssl tool of the build machine), so they are made here, anew at every
# configuration (they are valid for 30 days).
set(ZENMAR_TEST_CERTIFICATES ${CMAKE_CURRENT_BINARY_DIR}/certificates)
file(REMOVE_RECURSE ${ZENMAR_TEST_CERTIFICATES})
execute_process(COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/support/make_test_certificates.sh
                        ${ZENMAR_TEST_CERTIFICATES}
                COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
