#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class TZvTextureUploader;

struct TFlareElement {
    uint32_t Texture = 0;
    double Size = 0;
    double Position = 0;
    std::array<float, 3> Colour{};
};

// What a lens flare needs of the view and its camera.
struct TFlareCamera {
    std::array<double, 3> Eye{};
    std::array<double, 3> LookAt{};
    double ViewAngle = 0; // degrees
    // The view's lighting steps around the glare.
    std::function<void()> SetDefaultLighting;
    std::function<void()> ApplyCamera;
    std::function<void()> ApplyLights;
};

// The view's lens flares: four flare textures and the element table.
class TZvLensFlares {
public:
    static constexpr int MaxElements = 20;
    static constexpr int ElementsInUse = 10;

    // Where the pictures "ZV_FLARE_1" to "ZV_FLARE_4" (.bmp) are read from;
    // the program's data folder unless set.
    std::string FlareFolder;
    std::array<uint32_t, 5> FlareTextures{};               // 1 to 4
    std::array<TFlareElement, MaxElements + 1> Elements{}; // 1-based
    bool Loaded = false;

    static TFlareElement MakeFlareElement(uint32_t texture, const std::array<float, 3>& unitColour,
                                          float scale, double size, double position);
    // The uploader's context must be current. A picture that cannot be read
    // leaves its texture 0, and elements with texture 0 are not drawn.
    void LoadFlares(TZvTextureUploader& uploader);
    // Draws the flare of a light at lightPosition over the frame (context current).
    void DrawLensFlare(TZvTextureUploader& uploader, const TFlareCamera& camera,
                       const std::array<double, 3>& lightPosition);
    // The angle in degrees between the view direction and the light, as the flare measures it.
    static double FlareAngle(const TFlareCamera& camera, const std::array<double, 3>& lightPosition);
};

// The flare-visibility test: true when the light projects strictly inside
// the viewport and nothing drawn covers it (depth above 0.999999).
bool TestFlareVisibility(const std::array<double, 3>& lightPosition, const double modelView[16],
                         const double projection[16], const int viewport[4]);
