/*
 * Keeps name=value tables as plain lines, with no index beside them. Lookup, reading and setting
 * all go through one linear search, so the first matching line wins and line order is kept.
 */
#include "platform/StringList.h"

#include <cctype>

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string UpperCase(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void TStringList::SetText(const std::string& text) {
    Strings.clear();
    size_t i = 0, n = text.size();
    while (i < n) {
        size_t start = i;
        while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
        Strings.emplace_back(text, start, i - start);
        // CR is tested before LF, so CR LF is one break while LF CR is two: "a\r\n\r\nb" gives
        // "a", "" and "b".
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
    }
}

std::string TStringList::Text() const {
    std::string out;
    for (const auto& s : Strings) {
        out += s;
        out += "\r\n";
    }
    return out;
}

int TStringList::IndexOfName(const std::string& name) const {
    for (size_t i = 0; i < Strings.size(); ++i) {
        auto eq = Strings[i].find('=');
        if (eq != std::string::npos && SameText(Strings[i].substr(0, eq), name)) return static_cast<int>(i);
    }
    return -1;
}

std::string TStringList::Value(const std::string& name) const {
    int i = IndexOfName(name);
    if (i < 0) return {};
    // Cuts at the first '=', so "k=a=b" answers "a=b". The search cannot fail here, as IndexOfName
    // only answers lines that hold one.
    return Strings[i].substr(Strings[i].find('=') + 1);
}

void TStringList::SetValue(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Strings.erase(Strings.begin() + i);
        return;
    }
    if (i < 0)
        Strings.push_back(name + "=" + value);
    else
        Strings[i] = name + "=" + value;
}
