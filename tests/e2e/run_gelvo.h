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

// With GELVO_E2E_CAPTURE naming a directory, every run of the program is kept
// there before it starts: the directory it runs in as it stands, its path, the
// arguments, the environment words and redirections of the command and the
// GELVO* variables of the test's environment. tests/compare_runs.py replays
// each kept run with two builds and compares what they leave.
inline void Capture(const std::string& dir, const std::vector<std::string>& args, const std::string& env,
                    const std::string& shell)
{
    const char* base = std::getenv("GELVO_E2E_CAPTURE");
    if (!base || !*base)
        return;
    std::string tmpl = std::string(base) + "/run_XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return;
    const std::string keep(name.data());
    const std::string copy = "cp -a '" + dir + "' '" + keep + "/dir'";
    if (std::system(copy.c_str()) != 0)
        return;
    std::string words;
    for (const std::string& a : args)
        words += a + '\0';
    write_file(keep + "/args", words);
    std::string vars;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("GELVO", 0) == 0 && std::string(*e).rfind("GELVO_E2E_CAPTURE=", 0) != 0)
            vars += std::string(*e) + '\0';
    write_file(keep + "/vars", vars);
    write_file(keep + "/cwd", dir);
    write_file(keep + "/env", env);
    write_file(keep + "/shell", shell);
}

// Runs gelvo in `dir` with the words as arguments, passed single-quoted;
// `env` is prepended to the command (e.g. "GELVOERR=x.err") and `shell`
// follows the arguments (the redirections). Returns the exit code, -1 when
// the program did not exit.
inline int RunIn(const std::string& dir, const std::vector<std::string>& args, const std::string& shell,
                 const std::string& env = "")
{
    Capture(dir, args, env, shell);
    std::string cmd = "cd '" + dir + "' && " + env + " '" GELVO_BIN "'";
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    cmd += " " + shell + " < /dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The bundled example network and the shipped scene skeleton.
inline std::string Example() { return read_file(GELVO_SOURCE_DIR "/examples/netz.nvk"); }
inline std::string Skeleton() { return read_file(GELVO_SOURCE_DIR "/examples/control.skel"); }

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
        Result r;
        r.code = RunIn(dir, args, "> stdout.txt 2> stderr.txt", env);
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

// The lines of a text, split at each newline (a carriage return stays).
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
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
