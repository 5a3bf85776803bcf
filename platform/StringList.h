#pragma once
#include <string>
#include <vector>

// An ordered list of text lines with name=value access, the way scene data
// and settings keep small tables of values.
class TStringList {
public:
    std::vector<std::string> Strings;

    int Count() const { return static_cast<int>(Strings.size()); }
    void Add(const std::string& s) { Strings.push_back(s); }
    void Clear() { Strings.clear(); }
    // Splits on CR LF, LF or CR; a final line break adds no empty item.
    void SetText(const std::string& text);
    // Every item followed by CR LF.
    std::string Text() const;

    // Index of the first item whose name (text before '=') equals name, ignoring ASCII case; -1 if none.
    int IndexOfName(const std::string& name) const;
    std::string Value(const std::string& name) const;
    // An empty value removes the name.
    void SetValue(const std::string& name, const std::string& value);
};

// ASCII case-insensitive equality and upper-casing, as scene names are compared.
bool SameText(const std::string& a, const std::string& b);
std::string UpperCase(std::string s);
