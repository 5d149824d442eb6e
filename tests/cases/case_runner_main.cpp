// The runner of the cases in tests/data: one test per case directory, named after it.
#include <gtest/gtest.h>

#include <string>

#include "case_files.h"
#include "case_run.h"

namespace {

const std::string kCaseRoot = ZENMAR_SOURCE_DIR "/tests/data";

class DataCase : public ::testing::Test {
public:
    explicit DataCase(std::string directory) : directory_(std::move(directory)) {}
    void TestBody() override { cases::run_case(directory_); }

private:
    std::string directory_;
};

}  // namespace

// Cases become tests at run time, so they must be registered before RUN_ALL_TESTS; a new case
// directory needs no change here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (const std::string& name : cases::case_names(kCaseRoot)) {
        // The factory captures this string by copy because it is called from RUN_ALL_TESTS, when
        // the loop's variables are gone. GoogleTest deletes the object it returns.
        const std::string directory = kCaseRoot + "/" + name;
        ::testing::RegisterTest("Cases", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [directory]() -> ::testing::Test* { return new DataCase(directory); });
    }
    return RUN_ALL_TESTS();
}
