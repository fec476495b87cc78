// Every test program runs in a directory of its own, made fresh at start and
// removed at the end: ctest runs tests in parallel, and tests that write files
// with fixed names (error file, table files, matrix files) must not meet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class FreshDirectory : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gelvo_test_XXXXXX";
        if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0)
            std::abort();
        dir_ = tmpl;
    }
    void TearDown() override
    {
        if (dir_.empty() || chdir("/") != 0)
            return;
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }

private:
    std::string dir_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new FreshDirectory);

}  // namespace
