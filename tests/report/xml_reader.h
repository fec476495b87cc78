// A small XML reader for the tests, written apart from the export: elements,
// attributes and character data with the five predefined entities and
// numeric character references; declarations, processing instructions,
// comments and the document type are passed over. It reports the first
// thing it cannot read, so a test sees where a document goes wrong.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace xmltest {

struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Node> children;
    std::string text;  // all character data directly inside, concatenated

    const std::string* attr(const std::string& key) const
    {
        for (const auto& a : attrs)
            if (a.first == key)
                return &a.second;
        return nullptr;
    }
    std::vector<const Node*> all(const std::string& element) const
    {
        std::vector<const Node*> found;
        collect(element, &found);
        return found;
    }
    const Node* child(const std::string& element) const
    {
        for (const Node& c : children)
            if (c.name == element)
                return &c;
        return nullptr;
    }

private:
    void collect(const std::string& element, std::vector<const Node*>* found) const
    {
        for (const Node& c : children) {
            if (c.name == element)
                found->push_back(&c);
            c.collect(element, found);
        }
    }
};

class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    // The root element; `error` is empty when the whole text was read.
    Node Parse(std::string* error)
    {
        Node root;
        Misc();
        if (!Element(&root))
            Fail("no root element");
        Misc();
        if (error_.empty() && p_ != s_.size())
            Fail("text after the root element");
        *error = error_;
        return root;
    }

private:
    const std::string& s_;
    std::size_t p_ = 0;
    std::string error_;

    void Fail(const std::string& why)
    {
        if (error_.empty())
            error_ = why + " at byte " + std::to_string(p_);
    }
    bool At(const char* t) const { return s_.compare(p_, std::char_traits<char>::length(t), t) == 0; }
    void Skip(const char* end)
    {
        const std::size_t e = s_.find(end, p_);
        if (e == std::string::npos) {
            Fail(std::string("missing ") + end);
            p_ = s_.size();
            return;
        }
        p_ = e + std::char_traits<char>::length(end);
    }
    void Space()
    {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\t' || s_[p_] == '\r'))
            ++p_;
    }
    void Misc()
    {
        for (;;) {
            Space();
            if (At("<?"))
                Skip("?>");
            else if (At("<!--"))
                Skip("-->");
            else if (At("<!DOCTYPE"))
                Skip(">");
            else
                return;
        }
    }
    static bool NameChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
    }
    std::string Name()
    {
        const std::size_t b = p_;
        while (p_ < s_.size() && NameChar(s_[p_]))
            ++p_;
        if (p_ == b)
            Fail("name expected");
        return s_.substr(b, p_ - b);
    }
    // Character data up to `stop`, entities decoded; '<' and '&' alone are errors.
    std::string Data(char stop)
    {
        std::string out;
        while (p_ < s_.size() && s_[p_] != stop) {
            const char c = s_[p_];
            if (c == '<') {
                Fail("'<' in a value");
                return out;
            }
            if (c == '&') {
                const std::size_t e = s_.find(';', p_);
                if (e == std::string::npos) {
                    Fail("open entity");
                    return out;
                }
                const std::string ent = s_.substr(p_ + 1, e - p_ - 1);
                if (ent == "amp") out += '&';
                else if (ent == "lt") out += '<';
                else if (ent == "gt") out += '>';
                else if (ent == "quot") out += '"';
                else if (ent == "apos") out += '\'';
                else if (ent.size() > 1 && ent[0] == '#')
                    out += static_cast<char>(ent[1] == 'x' ? std::strtol(ent.c_str() + 2, nullptr, 16)
                                                           : std::strtol(ent.c_str() + 1, nullptr, 10));
                else
                    Fail("unknown entity &" + ent + ";");
                p_ = e + 1;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                Fail("control byte");
            out += c;
            ++p_;
        }
        return out;
    }
    bool Element(Node* n)
    {
        if (!At("<") || At("</"))
            return false;
        ++p_;
        n->name = Name();
        for (;;) {
            Space();
            if (At("/>")) {
                p_ += 2;
                return true;
            }
            if (At(">")) {
                ++p_;
                break;
            }
            std::string key = Name();
            Space();
            if (!At("=")) {
                Fail("'=' expected");
                return true;
            }
            ++p_;
            Space();
            if (!At("\"")) {
                Fail("'\"' expected");
                return true;
            }
            ++p_;
            for (const auto& a : n->attrs)
                if (a.first == key)
                    Fail("attribute " + key + " twice");
            n->attrs.emplace_back(key, Data('"'));
            ++p_;
            if (!error_.empty())
                return true;
        }
        while (error_.empty() && p_ < s_.size()) {
            if (At("</")) {
                p_ += 2;
                if (Name() != n->name)
                    Fail("end tag of another element than " + n->name);
                Space();
                Skip(">");
                return true;
            }
            if (At("<!--")) {
                Skip("-->");
                continue;
            }
            if (At("<")) {
                n->children.emplace_back();
                Element(&n->children.back());
                continue;
            }
            n->text += Data('<');
        }
        Fail("element " + n->name + " not closed");
        return true;
    }
};

inline Node Parse(const std::string& text, std::string* error) { return Reader(text).Parse(error); }

}  // namespace xmltest

#include <map>
#include <sys/wait.h>

namespace xmltest {

// `xmllint --noout` on the file: its exit code, -1 when xmllint is missing
// (which the caller's expectation of 0 turns into a failure).
inline int Xmllint(const std::string& path)
{
    if (std::system("command -v xmllint > /dev/null 2>&1") != 0)
        return -1;
    const int status = std::system(("xmllint --noout '" + path + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The data of a document as "path@name=value" lines, the same for both
// forms: an attribute and a child element that holds only text are both a
// named value; elements with attributes or children are walked into. The
// attribute form's names of plane and height coordinates are put into the
// element form's. Lines whose "path@name" is listed in `skip` are left out.
inline void Flatten(const Node& n, const std::string& path, bool attributeForm,
                    const std::vector<std::string>& skip, std::vector<std::string>* out)
{
    static const std::map<std::string, std::string> rename = {
        {"North", "N"},   {"East", "E"},   {"Up", "U"},     {"sNorth", "sN"}, {"dNorth", "dN"},
        {"sEast", "sE"},  {"dEast", "dE"}, {"sUp", "sU"},   {"dUp", "dU"}};
    const std::string p = path + "/" + n.name;
    auto add = [&](std::string name, const std::string& value) {
        if (attributeForm && rename.count(name) != 0)
            name = rename.at(name);
        const std::string key = p + "@" + name;
        for (const std::string& s : skip)
            if (s == key)
                return;
        out->push_back(key + "=" + value);
    };
    for (const auto& a : n.attrs)
        add(a.first, a.second);
    if (n.text.find_first_not_of(" \n\t\r") != std::string::npos)
        add("#text", n.text);
    for (const Node& c : n.children) {
        if (c.attrs.empty() && c.children.empty())
            add(c.name, c.text);
        else
            Flatten(c, p, attributeForm, skip, out);
    }
}

inline std::vector<std::string> Flat(const Node& root, bool attributeForm, const std::vector<std::string>& skip)
{
    std::vector<std::string> out;
    for (const Node& c : root.children)
        Flatten(c, "", attributeForm, skip, &out);
    return out;
}

}  // namespace xmltest
