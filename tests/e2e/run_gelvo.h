// Runs the built program in a fresh temporary directory and collects what it
// left: exit code, standard output and error, and any file it wrote.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct Sandbox {
    std::string dir;

    Sandbox()
    {
        char tmpl[] = "/tmp/gelvo_e2e_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Sandbox()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& text) const { write_file(path(name), text); }
    std::string read(const std::string& name) const { return read_file(path(name)); }

    struct Result {
        int code;
        std::string out;
        std::string err;
    };

    // Runs gelvo with the words as arguments; `env` is prepended to the command
    // (e.g. "GELVOERR=x.err"). Arguments are passed single-quoted.
    Result run(const std::vector<std::string>& args, const std::string& env = "") const
    {
        std::string cmd = "cd '" + dir + "' && " + env + " '" GELVO_BIN "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        cmd += " > stdout.txt 2> stderr.txt < /dev/null";
        int status = std::system(cmd.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read("stdout.txt");
        r.err = read("stderr.txt");
        return r;
    }
};

// The blank-separated words of a text.
inline std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

inline int count_of(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1))
        ++n;
    return n;
}

// A written input form or listing without its leading comment lines (the
// run header with date and command line).
inline std::string Body(const std::string& text)
{
    std::istringstream in(text);
    std::string line, body;
    bool header = true;
    while (std::getline(in, line)) {
        if (header && !line.empty() && line[0] == ';')
            continue;
        header = false;
        body += line + "\n";
    }
    return body;
}

}  // namespace e2e
