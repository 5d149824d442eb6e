/*
 * Turns a certificate's short name into a path inside one directory, which is either fixed at
 * build time or filled by a shell script on the first request.
 */
#include "test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "run_program.h"

namespace testing_support {

namespace {

const std::string& certificate_directory() {
#ifdef ZENMAR_TEST_CERTIFICATES
    // Made by the build: the test program cannot run the build machine's tools.
    static const std::string made_by_build = ZENMAR_TEST_CERTIFICATES;
    return made_by_build;
#endif
    // The order of these statics matters: the directory must exist before the script writes into
    // it. If the script fails, the throw leaves `made` unset, so the next call runs it again.
    static const TempDir directory;
    static const bool made = [] {
        const std::string command = "bash '" ZENMAR_SOURCE_DIR
                                    "/tests/support/make_test_certificates.sh' '" +
                                    directory.path() + "/certificates'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("the test certificates could not be made");
        return true;
    }();
    static const std::string path = made ? directory.path() + "/certificates" : std::string();
    return path;
}

}  // namespace

std::string test_certificate(const std::string& name) { return certificate_directory() + "/" + name; }

std::string test_authority_file() { return certificate_directory() + "/ca.pem"; }

}  // namespace testing_support
