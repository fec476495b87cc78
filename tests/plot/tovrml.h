// Parses a VRML file with tovrmlx3d (Debian package view3dscene), which exits
// 0 on most parse errors and only warns: a file is good when the tool exits 0
// and writes nothing to standard error. A missing tool is a failure.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vrmlcheck {

inline ::testing::AssertionResult ParsesCleanly(const std::string& path)
{
    if (std::system("command -v tovrmlx3d > /dev/null 2>&1") != 0)
        return ::testing::AssertionFailure() << "tovrmlx3d is not installed (package view3dscene)";
    const std::string err = path + ".tovrml.err";
    const std::string cmd = "tovrmlx3d '" + path + "' > /dev/null 2> '" + err + "'";
    const int status = std::system(cmd.c_str());
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(err.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << path << ": tovrmlx3d exit " << WEXITSTATUS(status) << "\n"
                                             << text.str();
    if (!text.str().empty())
        return ::testing::AssertionFailure() << path << ": " << text.str();
    return ::testing::AssertionSuccess();
}

}  // namespace vrmlcheck
