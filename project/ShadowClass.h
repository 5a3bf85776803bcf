#pragma once
// The sun's shadows in the main view, cast from tiled depth maps around the point the camera looks at.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class TZvOpenGL;

class ShadowClass {
public:
    // Draws the scene for one pass: kind, the projection, the map size and the model-view of the pass
    // (the light's for kind 1, the camera's otherwise).
    using SceneCallback =
        std::function<void(uint8_t kind, const double* projection, int32_t mapSize, const double* modelView)>;

    enum DepthFormatType : uint8_t { dfRamp8, dfRamp16, dfHardware16, dfHardware24 };

    struct TileType {
        std::array<double, 4> lightPosition{}, target{};
        double halfWidth = 0, farDistance = 0;
        int32_t requestedSize = 0, mapSize = 0;
        uint32_t texture = 0;
        int32_t builtSize = 0;
        int32_t builtFilter = 0;
        // Left, right, bottom, top of the map: 255 where lookups count as lit.
        std::array<uint8_t, 4> border{};
        std::array<double, 16> projection{}, view{}, inverseProjection{}, inverseView{};
    };
    static constexpr int32_t MaxTiles = 49;

    ShadowClass(TZvOpenGL& view, SceneCallback callback);
    ~ShadowClass();
    ShadowClass(const ShadowClass&) = delete;
    ShadowClass& operator=(const ShadowClass&) = delete;

    void PlaceLights(int32_t count);
    void Render();
    void SetMaxMapSize(int32_t size);
    void SetDepthBias(double bias);
    double GetDepthBias() const;
    void SetPolygonOffset(double factor);
    void SetDepthPrecision(int32_t mode);

    bool Enabled = true;
    bool ExtensionsOk = false;
    // The depth-texture path can be used; Hardware says it is in use.
    bool HardwareSupported = false;
    bool Hardware = false;
    bool CopyDepth = true;
    bool NVCombiners = false;
    bool EnvCombine = false;
    bool UseNVCombiners = false;
    bool HasBorderClamp = false;
    bool HasEdgeClamp = false;
    DepthFormatType RampFormat = dfRamp8;
    DepthFormatType HardwareFormat = dfHardware24;
    int32_t HardwareMapFilter;
    int32_t RampMapFilter;
    std::array<double, 4> DepthBias{2, 4, 4, 8};
    std::array<double, 4> DepthScale{};
    // No slope term: the map keeps the faces turned from the sun (see BuildMap), and the steeper such a
    // face is to the sun, the farther a slope term would push it, past the ground its shadow falls on.
    double PolygonOffsetFactor = 0.0;
    bool OffsetPending = false;
    double PendingFactor = -1, PendingUnits = -1;
    double LightRadius = 500;
    double DistanceToSun = 2500;
    double DistanceAway = 500;
    int32_t MaxMapSize = 1024;
    int32_t LightCount = 0;
    bool LightOutside = false;
    bool AlwaysUpdate = true;
    bool ShowLightVolume = false;
    bool MapsDirty = false;
    bool TilesPlaced = false;
    uint32_t Ramp1D = 0, Ramp2D = 0;
    // Places 1 to 49; place 0 unused.
    std::array<TileType, MaxTiles + 1> Tiles{};
    // The last refusal of a precision choice, as the message dialog was given it.
    std::string LastMessage;

    // The format whose bias and scale apply now.
    DepthFormatType CurrentFormat() const { return Hardware ? HardwareFormat : RampFormat; }
    // The largest power of two not above n (at least 1).
    static int32_t PowerOfTwoBelow(int32_t n);
    // The map edge for a requested size in this view.
    int32_t MapSizeFor(int32_t requested) const;
    void ComputeTileMatrices(TileType& tile) const;

private:
    void CheckExtensions();
    void InitialiseGL();
    void ComputeDepthScales();
    void Refuse(const std::string& message);
    void BuildMap(TileType& tile);
    void SetTexGen(const TileType& tile, bool ramp) const;
    void RenderHardware();
    void RenderRamp();
    void DrawLitWhereTheMapSaysLit();
    void DrawLightVolume() const;
    void Pass(uint8_t kind, const double* projection, int32_t size, const double* modelView);

    TZvOpenGL& view_;
    SceneCallback callback_;
    bool initialised_ = false;
    std::array<double, 16> cameraProjection_{}, cameraModelView_{};
};
