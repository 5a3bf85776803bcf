#pragma once
// The host program's command line: a package or URL, or the two properties, or registration.
#include <QString>

#include <string>
#include <vector>

extern const char* const kHostUsage;

struct HostArguments {
    enum Action { Run, Help, Register, Unregister } action = Run;
    // The control's two properties; a URL is split at its last "/", a local package becomes the
    // file address of its folder and its file name.
    QString dataURL, dataFile;
};

// False, with the reason in problem, for arguments the program does not take.
bool ParseHostArguments(const std::vector<std::string>& args, HostArguments& parsed, std::string& problem);
