// The host program's command line.
#include "control/HostArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "foundation/archive/ScenePackage.h"

const char* const kHostUsage =
    "Usage: kavroroad [PACKAGE | URL]\n"
    "       kavroroad --data-url U --data-file F\n"
    "       kavroroad --register | --unregister | --help\n"
    "\n"
    "  PACKAGE              a scene package (ZIP) on this machine: it is unpacked into the work\n"
    "                       folder and its scene of the same base name is opened\n"
    "  URL                  a scene package at an http, https or file address, split at its last\n"
    "                       \"/\" into the data address and the data file\n"
    "  --data-url U         the address prefix of the package, used unchanged\n"
    "  --data-file F        the package's file name (a bare file name)\n"
    "  --register           add the program and the scene file types to this user's desktop\n"
    "                       (under $XDG_DATA_HOME)\n"
    "  --unregister         remove exactly what --register added\n"
    "  --help               show this text\n"
    "  -VSS                 copy the version caption to the clipboard\n"
    "\n"
    "Without a package the control reports that it has nothing to open; File > Open... opens a\n"
    "scene file (.rd, .rdc).\n";

namespace {
// A URL is split at its last "/"; a local package becomes the file address of its folder. The data
// file is always the package's file name as it is, which the download encodes again.
void SplitTarget(const QString& target, HostArguments& parsed) {
    // Only an address with "://" in it takes this branch, so "maps/town.zip" falls through to the
    // local file branch even though it has slashes.
    if (target.contains("://")) {
        std::string url, file;
        SplitScenePackageAddress(target.toStdString(), url, file);
        parsed.dataURL = QString::fromStdString(url);
        parsed.dataFile = QString::fromStdString(file);
        return;
    }
    const QFileInfo info(target);
    QString folder = QUrl::fromLocalFile(info.absoluteDir().absolutePath()).toString(QUrl::FullyEncoded);
    // The folder is used as a prefix for the file name, so it must end in "/"; the root folder
    // already does.
    if (!folder.endsWith('/')) folder += '/';
    parsed.dataURL = folder;
    parsed.dataFile = info.fileName();
}

} // namespace

// Scanning starts at 1 because args[0] is the program's own name. The first refusal ends the scan
// and may leave parsed partly filled, so the caller should use it only when the result is true.
bool ParseHostArguments(const std::vector<std::string>& args, HostArguments& parsed, std::string& problem) {
    auto refuse = [&](const std::string& text) {
        problem = text;
        return false;
    };
    std::vector<std::string> targets;
    bool haveURL = false, haveFile = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop's own index to take the next argument, whatever it looks like: in
        // "--data-url --help" the address becomes "--help".
        auto value = [&](bool& seen, QString& into) {
            if (seen) return refuse(a + " given twice");
            if (i + 1 >= args.size()) return refuse(a + " needs a value");
            seen = true;
            into = QString::fromStdString(args[++i]);
            return true;
        };
        // An action does not end the scan, so a later bad argument is still refused, and of
        // several actions the last one wins.
        if (a == "--help" || a == "-h") {
            parsed.action = HostArguments::Help;
        } else if (a == "--register") {
            parsed.action = HostArguments::Register;
        } else if (a == "--unregister") {
            parsed.action = HostArguments::Unregister;
        } else if (a == "--data-url") {
            if (!value(haveURL, parsed.dataURL)) return false;
        } else if (a == "--data-file") {
            if (!value(haveFile, parsed.dataFile)) return false;
        } else if (QString::fromStdString(a).toUpper() == "-VSS") {
            // the start-up copies the version caption
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short to count as an option and is taken as a package name.
            return refuse("unknown option " + a);
        } else {
            targets.push_back(a);
        }
    }
    if (targets.size() > 1) return refuse("more than one package given");
    if (!targets.empty() && (haveURL || haveFile))
        return refuse("give a package or --data-url and --data-file");
    // The two flags record that an option was given, not what it held, so an empty value still
    // counts as given.
    if (haveURL != haveFile) return refuse("--data-url and --data-file go together");
    // The target is split only after the checks above, so it cannot overwrite properties that were
    // given by option.
    if (!targets.empty()) SplitTarget(QString::fromStdString(targets[0]), parsed);
    return true;
}
