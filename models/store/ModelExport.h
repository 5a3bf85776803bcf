#pragma once
#include <map>
#include <stdexcept>
#include <set>
#include <string>

class TextureClass;
class _3dsModelClass;

// Thrown for a texture whose file name leaves no usable JPEG name.
class EModelExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace modelexport {

// The work folder's "Models/Model n/" for the smallest n whose folder did not exist; created
// exclusively, so two exports never share one.
std::string NewModelExportFolder();
// The bare file name of a texture with its extension replaced by ".JPG" (both separators stripped);
// EModelExportError for names that leave "", "." or "..".
std::string JpegNameOf(const std::string& textureFileName);
// The name cut to 15 characters, changed to one not in used (compared without regard to case).
std::string UniqueObjectName(const std::string& name, const std::set<std::string>& usedUpper);

// The JPEG files of one export: a texture keeps the name it got first, and a second texture
// whose name is taken gets a numbered one.
class TExportedTextures {
public:
    explicit TExportedTextures(std::string folder) : folder_(std::move(folder)) {}
    // Writes the texture unless written already; answers its file name without folder.
    std::string Export(TextureClass& texture);

private:
    std::string folder_;
    std::map<const TextureClass*, std::string> byTexture_;
    std::map<std::string, std::string> byFileName_; // upper-case texture file name -> JPEG name
    std::set<std::string> usedUpper_;
};

} // namespace modelexport
