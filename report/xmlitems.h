// The pieces the two halves of the XML export share: a named item, the text
// of one item in the current form, and an element that is closed as the form
// wants it (empty element or end tag).
#pragma once

#include <cstdio>
#include <string>

struct XMLItem {
    const char* name;
    std::string text;
};

// "name=\"value\" " (attribute form) or "<name>value</name>\n" (element
// form), the value escaped.
std::string XMLField(const char* name, const std::string& value);

// The start tag on construction ("<name " or "<name>\n"); `Children` before
// the first child element; `End` closes it ("/>\n" for an attribute-form
// element without children, else "</name>\n").
class XMLElement {
public:
    XMLElement(FILE* out, const char* name);
    void Children();
    void End();

private:
    FILE* out_;
    const char* name_;
    bool children_ = false;
};
