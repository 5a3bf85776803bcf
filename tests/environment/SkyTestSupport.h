#pragma once
// A program folder of our own with a "Textures/Sky/" folder of one-colour sky-box pictures, and a
// project that looks for its textures there.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Bitmap.h"
#include "project/ProjectClass.h"
#include "tests/support/TempFolder.h"

namespace sky_test {

// Writes a picture of one colour (0x00RRGGBB), in the format its extension names.
inline void WriteSolidPicture(const std::string& path, uint32_t rgb, int size = 8) {
    TBitmap picture;
    picture.SetSize(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            picture.SetPixel(x, y, 0xFF000000u | rgb);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        << picture.SaveToBytes(std::filesystem::path(path).extension().string());
}

// Face colours by suffix: each face a colour of its own, so a read-back tells which one shows.
struct FaceColour {
    const char* suffix;
    uint32_t rgb;
};
inline constexpr FaceColour kFaceColours[] = {
    {"FT", 0xFF0000}, {"LF", 0x00FF00}, {"BK", 0x0000FF},
    {"RT", 0xFFFF00}, {"UP", 0xFF00FF}, {"DN", 0x00FFFF},
};

class FolderProject : public ProjectClass {
public:
    explicit FolderProject(std::string folder) : ProjectClass(nullptr), folder_(std::move(folder)) {}
    std::string HostProgramFolder() const override { return folder_; }

private:
    std::string folder_;
};

// Writes the set "<name><suffix>.<extension>" into the program folder's sky folder.
inline void WriteSkySet(const std::string& programFolder, const std::string& name,
                        const std::string& extension = "bmp") {
    for (const FaceColour& face : kFaceColours)
        WriteSolidPicture(programFolder + "/Textures/Sky/" + name + face.suffix + "." + extension, face.rgb);
}

} // namespace sky_test
