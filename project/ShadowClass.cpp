/*
 * Draws sun shadows with fixed-function OpenGL and shadow maps. PlaceLights lays one tile or a
 * square grid of tiles around the camera, each a parallel light volume with its own map texture.
 * Render reads the camera matrices from GL, rebuilds the maps through BuildMap while MapsDirty is
 * set, and runs the scene callback several times: a base that ends in shadowed colours, then lit
 * colours where the map comparison passes. Depth textures make that comparison, or else a ramp
 * texture with the texture combiners. The setters only record values and mark the maps dirty; GL
 * hears of them at the next Render.
 */
#include "project/ShadowClass.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "platform/GLExtensions.h"
#include "platform/IniSettings.h"
#include "platform/ZvAssert.h"
#include "terrain/TerrainHeight.h"
#include "view/opengl/GLEntryPoints.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

// The light pass writes depth only; the comparison passes need the map unit, the ramp unit and the
// units that finish the lighting sum.
constexpr int32_t kMapUnit = 1, kRampUnit = 2;
constexpr int32_t kUnitsNeeded = 4;

// The entry point is null where the driver lacks multitexture; the request is then dropped.
void ActiveUnit(int32_t unit) {
    if (zvgl::glActiveTextureARB) zvgl::glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

// The product is collected in r, so out may be the same array as a or b. Applied to a point, b
// acts first: projection x view takes world positions to clip space.
void Multiply(const double* a, const double* b, double* out) {
    // Column-major, as GL keeps them: out = a x b.
    double r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    std::copy(r, r + 16, out);
}

// Divides the matrix of cofactors by the determinant. Row or column order makes no difference, as
// the inverse of a transpose is the transpose of the inverse. A determinant of zero returns false
// and leaves out untouched; otherwise out may be m itself, because the cofactors are gathered in
// inv first.
bool Invert(const double* m, double* out) {
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0) return false;
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] / det;
    return true;
}

void Light1(float ambient, float diffuse) {
    const float a[4] = {ambient, ambient, ambient, 1}, d[4] = {diffuse, diffuse, diffuse, 1};
    glLightfv(GL_LIGHT1, GL_AMBIENT, a);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, d);
}

void CommonCameraState() {
    // Later passes draw the same surfaces again at equal depth; GL_LESS would reject them.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    glEnable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
}

// Works down from the highest unit to 1 and ends with unit 0 selected, so that later texture calls
// act there. Unit 0's own texturing is left as it was.
void TexturesOff(int32_t units) {
    for (int32_t unit = units - 1; unit >= 1; --unit) {
        ActiveUnit(unit);
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        for (GLenum c : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
            glDisable(c);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    ActiveUnit(0);
}

void Combine(GLenum rgbMode, GLenum alphaMode) {
    // The two combine functions set below have no effect unless the unit's environment mode is
    // GL_COMBINE_ARB.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GLint(rgbMode));
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GLint(alphaMode));
}

// The constants for arguments 0, 1 and 2 are consecutive, so adding which to the first selects the
// argument: 1 with alpha gives GL_SOURCE1_ALPHA_ARB.
void Source(GLenum which, GLenum source, GLenum operand, bool alpha) {
    glTexEnvi(GL_TEXTURE_ENV, GLenum((alpha ? GL_SOURCE0_ALPHA_ARB : GL_SOURCE0_RGB_ARB) + which),
              GLint(source));
    glTexEnvi(GL_TEXTURE_ENV, GLenum((alpha ? GL_OPERAND0_ALPHA_ARB : GL_OPERAND0_RGB_ARB) + which),
              GLint(operand));
}

} // namespace

ShadowClass::ShadowClass(TZvOpenGL& view, SceneCallback callback)
    : HardwareMapFilter(GL_LINEAR), RampMapFilter(GL_NEAREST), view_(view), callback_(std::move(callback)) {
    platform::TIniSettings settings;
    MaxMapSize = std::max(1, settings.ReadInteger("Display", "ShadowMaxMapSize", 1024));
    // The order counts from here on: the extensions decide which path is used, the scales follow
    // from the depth buffer, and SetDepthBias needs both to work out its units.
    CheckExtensions();
    UseNVCombiners = NVCombiners;
    Hardware = HardwareSupported;
    ComputeDepthScales();
    const std::string stored = settings.ReadString("Display", "ShadowBias", "");
    char* end = nullptr;
    const double bias = std::strtod(stored.c_str(), &end);
    // The stored text counts only if strtod consumes all of it and the result is finite: "1.5" is
    // taken, while "1.5x", "inf" and an empty text fall back to the bias kept for the format in
    // use.
    SetDepthBias(!stored.empty() && end && *end == '\0' && std::isfinite(bias) ? bias
                                                                               : DepthBias[CurrentFormat()]);
    for (int32_t i = 1; i <= MaxTiles; ++i)
        Tiles[size_t(i)].requestedSize = MaxMapSize;
}

ShadowClass::~ShadowClass() = default;

void ShadowClass::CheckExtensions() {
    const std::string& list = view_.GLExtensions;
    auto has = [&](const char* name) { return glext::ListHasName(list, name); };
    // Cleared first, so that the early return leaves both paths off and RenderRamp draws its plain
    // pass 0.
    ExtensionsOk = false;
    HardwareSupported = false;
    if (!has("GL_ARB_multitexture") || !zvgl::glActiveTextureARB) return;
    NVCombiners = has("GL_NV_register_combiners");
    // Both extensions use the same constants, so the ARB names in Combine and Source serve either.
    EnvCombine = has("GL_EXT_texture_env_combine") || has("GL_ARB_texture_env_combine");
    HasBorderClamp = has("GL_ARB_texture_border_clamp");
    HasEdgeClamp = has("GL_EXT_texture_edge_clamp") || has("GL_SGIS_texture_edge_clamp");
    const bool depthTextures = has("GL_SGIX_depth_texture") || has("GL_ARB_depth_texture");
    const bool compare = has("GL_SGIX_shadow") || has("GL_ARB_shadow");
    // Texture-environment combine stands in for register combiners where the driver lacks them.
    ExtensionsOk = (NVCombiners || EnvCombine) && view_.MaxTextureUnits >= kUnitsNeeded;
    // EnvCombine is asked for separately because RenderHardware sets up its unit through Combine,
    // while ExtensionsOk can also be met by register combiners alone.
    HardwareSupported =
        ExtensionsOk && depthTextures && compare && has("GL_EXT_separate_specular_color") && EnvCombine;
}

void ShadowClass::ComputeDepthScales() {
    // A missing bit count is taken as 24. Polygon offset units are the smallest steps of the depth
    // buffer, so the scales convert steps of the map into them: with 24 bits, an 8-bit step is
    // 2^16 = 65536 units and a 16-bit step 2^8 = 256.
    const int32_t bits = view_.DepthBits > 0 ? view_.DepthBits : 24;
    DepthScale[dfRamp8] = std::ldexp(1.0, bits - 8);
    DepthScale[dfRamp16] = std::ldexp(1.0, bits - 16);
    DepthScale[dfHardware16] = DepthScale[dfRamp16];
    // A 24-bit step is a fifth of a millimetre of the 3 km light volume: a bias counted in them could not
    // move a shadow. Both depth-texture formats count it in 16-bit steps (about 5 cm) instead.
    DepthScale[dfHardware24] = DepthScale[dfHardware16];
}

// 1000 gives 512, 1024 gives 1024, and zero or less gives 1. Comparing with n / 2 ends the loop
// before the doubling could overflow.
int32_t ShadowClass::PowerOfTwoBelow(int32_t n) {
    int32_t p = 1;
    while (p <= n / 2)
        p *= 2;
    return p;
}

// The map is drawn in the window's own buffers and cannot be larger than they are: 1024 requested
// in a 1280 x 720 window gives 512.
int32_t ShadowClass::MapSizeFor(int32_t requested) const {
    return PowerOfTwoBelow(std::min({requested, view_.PixelHeight(), view_.PixelWidth()}));
}

void ShadowClass::Refuse(const std::string& message) {
    LastMessage = message;
    QuietMessageDlg(message, 0, 0, 0);
}

void ShadowClass::SetMaxMapSize(int32_t size) {
    MaxMapSize = size;
    // Places above LightCount can wait, since PlaceLights gives MaxMapSize to each tile it places.
    for (int32_t i = 1; i <= LightCount; ++i)
        Tiles[size_t(i)].requestedSize = size;
    MapsDirty = true;
}

// The bias is remembered per format and converted to offset units here, but glPolygonOffset waits
// for Render; the constructor calls this method too. The offset is baked into the stored depths,
// so a new bias calls for new maps.
void ShadowClass::SetDepthBias(double bias) {
    DepthBias[CurrentFormat()] = bias;
    OffsetPending = true;
    PendingFactor = PolygonOffsetFactor;
    PendingUnits = bias * DepthScale[CurrentFormat()];
    MapsDirty = true;
}

double ShadowClass::GetDepthBias() const {
    return DepthBias[CurrentFormat()];
}

void ShadowClass::SetPolygonOffset(double factor) {
    PolygonOffsetFactor = std::max(factor, 0.0);
    // Setting the unchanged bias again queues the new factor together with its units and marks the
    // maps dirty.
    SetDepthBias(DepthBias[CurrentFormat()]);
}

void ShadowClass::SetDepthPrecision(int32_t mode) {
    ZV_ASSERT(mode >= 0 && mode <= 3, "SetDepthPrecision: mode " + std::to_string(mode));
    switch (mode) {
    case 0:
        // A refusal inside the switch returns before its case has written a member, so the
        // precision in use stays in force.
        if (!NVCombiners) return Refuse("Requires GL_NV_register_combiners");
        UseNVCombiners = true;
        RampFormat = dfRamp8;
        Hardware = false;
        break;
    case 1:
        if (!NVCombiners) return Refuse("Rrequires GL_NV_register_combiners");
        UseNVCombiners = true;
        RampFormat = dfRamp16;
        Hardware = false;
        break;
    case 2:
        if (!EnvCombine) return Refuse("Requires GL_EXT_texture_env_combine");
        UseNVCombiners = false;
        RampFormat = dfRamp8;
        Hardware = false;
        break;
    default:
        if (!HardwareSupported || !NVCombiners) return Refuse("Rrequires GL_NV_register_combiners");
        UseNVCombiners = true;
        HardwareFormat = dfHardware24;
        Hardware = true;
        break;
    }
    if (RampFormat == dfRamp16 && !UseNVCombiners) {
        RampFormat = dfRamp8;
        Refuse("16-bit precision depth map requires GL_NV_register_combiners");
    }
    ComputeDepthScales();
    // Each format has a bias of its own, so after a switch the one that belongs to the new format
    // is applied, not the previous one carried over.
    SetDepthBias(DepthBias[CurrentFormat()]);
}

// Takes 1, 9, 25 or 49 tiles, or 0 to keep the present number. With 0 and tiles already laid, they
// follow the camera only under AlwaysUpdate; otherwise the existing maps go on being used. Only a
// call with 0 sets TilesPlaced here, and RenderRamp asserts and clears that flag, so the ramp path
// needs PlaceLights(0) before each Render.
void ShadowClass::PlaceLights(int32_t n) {
    ZV_ASSERT(n == 0 || n == 1 || n == 9 || n == 25 || n == 49, "PlaceLights: count " + std::to_string(n));
    MapsDirty = true;
    if (n == 0) {
        TilesPlaced = true;
        if (LightCount == 0) {
            n = 1;
        } else if (!AlwaysUpdate) {
            MapsDirty = false;
            return;
        } else {
            n = LightCount;
        }
    }
    const GLCameraClass& camera = *view_.Camera();
    std::array<double, 3> centre{camera.ViewPoint.x, 0, camera.ViewPoint.z};
    // The volume is centred on the ground below the camera and not at eye height.
    centre[1] = TerrainHeightAt(centre[0], centre[2]);
    LightCount = n;
    const GLPointClass& sun = view_.Lights()->GetByIndex(GL_LIGHT1)->Position;
    std::array<double, 3> d{sun.x - centre[0], sun.y - centre[1], sun.z - centre[2]};
    // A directional sun (w = 0) gives its direction itself.
    if (sun.w == 0) d = {sun.x, sun.y, sun.z};
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A sun exactly at the centre gives no direction; straight up is taken, which also avoids a
    // division by zero.
    if (length == 0) {
        d = {0, 1, 0};
        length = 1;
    }
    for (double& c : d)
        c /= length;
    // These are stored depths: 255 is the farthest, so whatever lies outside the map tests as lit,
    // and 0 the nearest, so it tests as shadowed.
    const uint8_t outside = LightOutside ? 255 : 0;
    // The same direction d serves each tile, which keeps the light parallel across the grid. The
    // eye stands DistanceToSun in front of the target, and the volume ends DistanceAway behind it.
    auto place = [&](TileType& tile, const std::array<double, 3>& offset, double halfWidth) {
        for (int c = 0; c < 3; ++c) {
            tile.target[size_t(c)] = centre[size_t(c)] + offset[size_t(c)];
            tile.lightPosition[size_t(c)] = tile.target[size_t(c)] + d[size_t(c)] * DistanceToSun;
        }
        tile.target[3] = tile.lightPosition[3] = 1;
        tile.halfWidth = halfWidth;
        tile.farDistance = DistanceToSun + DistanceAway;
        tile.requestedSize = MaxMapSize;
    };
    if (n == 1) {
        place(Tiles[1], {0, 0, 0}, LightRadius);
        Tiles[1].border.fill(outside);
        return;
    }
    // For n = 9, k is 3. With a LightRadius of 300, w is then 100 and the tile centres lie at 200,
    // 0 and -200 along each axis.
    const int32_t k = int32_t(std::lround(std::sqrt(double(n))));
    const double w = LightRadius / k;
    const int32_t s = PowerOfTwoBelow(std::min({MaxMapSize, view_.PixelWidth(), view_.PixelHeight()}));
    // Two axes across the sun's direction: the tiles' grid lies in that plane.
    const double elevation = std::asin(std::clamp(d[1], -1.0, 1.0));
    const double azimuth = std::atan2(d[2], d[0]);
    // Both axes are perpendicular to the sun's direction, and acrossV is horizontal as well. For a
    // sun on the horizon towards +x they are (0, 1, 0) and (0, 0, 1).
    const std::array<double, 3> acrossU{-std::sin(elevation) * std::cos(azimuth), std::cos(elevation),
                                        -std::sin(elevation) * std::sin(azimuth)};
    const std::array<double, 3> acrossV{-std::sin(azimuth), 0, std::cos(azimuth)};
    for (int32_t i = 0; i < k; ++i)
        for (int32_t j = 0; j < k; ++j) {
            // Places count from 1: with k = 3, i = 1 and j = 1 give 5, the middle tile.
            TileType& tile = Tiles[size_t(i * k + j + 1)];
            const double u = LightRadius - (2 * i + 1) * w, v = LightRadius - (2 * j + 1) * w;
            // The half-width grows by about one texel, 2w / s, because BuildMap overwrites the
            // outermost texels in the ramp formats. With w = 100 and s = 512 that is 0.39, and
            // neighbouring tiles still meet without a gap.
            place(tile,
                  {u * acrossU[0] + v * acrossV[0], u * acrossU[1] + v * acrossV[1],
                   u * acrossU[2] + v * acrossV[2]},
                  w + 2 * w / s);
            // A side is outside when the tile lies at the grid's edge in that direction of its map.
            ComputeTileMatrices(tile);
            // The tile's offset is measured along its map's own right and up axes, in tile widths.
            // The loop counters cannot replace this: the map's right runs against acrossV, and a
            // sun straight overhead gives the map other axes again.
            const std::array<double, 3> o{tile.target[0] - centre[0], tile.target[1] - centre[1],
                                          tile.target[2] - centre[2]};
            const double across = (o[0] * tile.view[0] + o[1] * tile.view[4] + o[2] * tile.view[8]) / (2 * w);
            const double up = (o[0] * tile.view[1] + o[1] * tile.view[5] + o[2] * tile.view[9]) / (2 * w);
            // With k = 3 the offsets are -1, 0 and 1 and the limit is 0.75; the quarter step
            // absorbs rounding. Inner sides get 0, so a fragment beyond this tile fails its test
            // and is left to the neighbour. With 255 there, the tile would light ground that its
            // neighbour has in shadow.
            const double edge = (k - 1) / 2.0 - 0.25;
            tile.border[0] = across < -edge ? outside : 0;
            tile.border[1] = across > edge ? outside : 0;
            tile.border[2] = up < -edge ? outside : 0;
            tile.border[3] = up > edge ? outside : 0;
        }
}

void ShadowClass::ComputeTileMatrices(TileType& tile) const {
    const auto& eye = tile.lightPosition;
    std::array<double, 3> f{tile.target[0] - eye[0], tile.target[1] - eye[1], tile.target[2] - eye[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& c : f)
        c /= fl > 0 ? fl : 1;
    std::array<double, 3> up{0, 1, 0};
    // A sun straight overhead leaves no right vector against the vertical: take north as up instead.
    if (std::abs(f[1]) > 0.999999) up = {0, 0, -1};
    std::array<double, 3> r{f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2],
                            f[0] * up[1] - f[1] * up[0]};
    const double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (double& c : r)
        c /= rl;
    const std::array<double, 3> u{r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2],
                                  r[0] * f[1] - r[1] * f[0]};
    auto& m = tile.view;
    // Right, up and backward vectors fill the rows of a column-major matrix, so the right vector
    // sits at 0, 4 and 8, where PlaceLights reads it. Elements 12 to 14 bring the light's position
    // to the origin.
    m = {r[0], u[0], -f[0], 0, r[1], u[1], -f[1], 0, r[2], u[2], -f[2], 0, 0, 0, 0, 1};
    m[12] = -(r[0] * eye[0] + r[1] * eye[1] + r[2] * eye[2]);
    m[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
    m[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
    auto& p = tile.projection;
    p = {};
    p[0] = 1 / tile.halfWidth;
    p[5] = 1 / tile.halfWidth;
    // Depth runs from -1 at the light itself to 1 at farDistance: z = -farDistance gives 2 - 1 =
    // 1. Since w stays 1 the scale is linear, and a bias step has the same length at any distance
    // from the light.
    p[10] = -2 / tile.farDistance;
    p[14] = -1;
    p[15] = 1;
    if (ShowLightVolume) {
        Invert(tile.projection.data(), tile.inverseProjection.data());
        Invert(tile.view.data(), tile.inverseView.data());
    }
}

// Runs at the first Render, because creating textures needs a current GL context; the constructor
// makes no GL calls itself.
void ShadowClass::InitialiseGL() {
    initialised_ = true;
    glClearStencil(0);
    glClearColor(0, 0, 0, 0);
    // BuildMap packs its rows without padding. At GL's default alignment of 4, an 8-bit map 2
    // texels wide would be read back with 4 bytes for a row and overrun its vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const float ambient[4] = {0.4f, 0.4f, 0.4f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    std::vector<uint8_t> ramp(256);
    // Texel i holds the value i, so the texture turns a coordinate into a brightness: a depth of
    // 0.25 falls on texel 64.
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i)] = uint8_t(i);
    glGenTextures(1, &Ramp1D);
    glBindTexture(GL_TEXTURE_1D, Ramp1D);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_INTENSITY8, 256, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, ramp.data());
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::vector<uint8_t> ramp2(256 * 256 * 2);
    for (int t = 0; t < 256; ++t)
        for (int s = 0; s < 256; ++s) {
            // Luminance follows s and alpha follows t. As t repeats, a coordinate running 256
            // times as fast as s steps through the whole range within a single step of s.
            ramp2[size_t(t * 256 + s) * 2] = uint8_t(s);
            ramp2[size_t(t * 256 + s) * 2 + 1] = uint8_t(t);
        }
    glGenTextures(1, &Ramp2D);
    glBindTexture(GL_TEXTURE_2D, Ramp2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, 256, 256, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                 ramp2.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Where register combiners exist, the first Render moves an 8-bit ramp to 16 bits and sets how
    // far later placings reach behind the target.
    if (UseNVCombiners && RampFormat == dfRamp8) {
        RampFormat = dfRamp16;
        DistanceAway = 2500;
    }
    ComputeDepthScales();
    platform::TIniSettings settings;
    // The setting is read again because the change of format above may have selected another scale
    // and another remembered bias.
    const std::string stored = settings.ReadString("Display", "ShadowBias", "");
    char* end = nullptr;
    const double bias = std::strtod(stored.c_str(), &end);
    SetDepthBias(!stored.empty() && end && *end == '\0' && std::isfinite(bias) ? bias
                                                                               : DepthBias[CurrentFormat()]);
}

// The kind tells the callback which pass it is drawing: 0 the plain scene, 1 depth for a map, 2
// and 3 the base in lit and then shadowed light, 4 the lit colours under the alpha test, 6 the
// closing pass. The size is the map's edge for kind 1 and 0 for camera passes. An empty callback
// draws nothing.
void ShadowClass::Pass(uint8_t kind, const double* projection, int32_t size, const double* modelView) {
    if (callback_) callback_(kind, projection, size, modelView);
}

// The map is drawn in the lower left corner of the current buffers and then moved into the tile's
// texture. That destroys the colour and depth they held, so the maps are built before the camera
// passes.
void ShadowClass::BuildMap(TileType& tile) {
    const int32_t size = MapSizeFor(tile.requestedSize);
    tile.mapSize = size;
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Only depth is wanted, so colour writes and lighting are off during the pass and come back
    // after it.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_LIGHTING);
    // Turns on the offset that Render has handed to glPolygonOffset; this is how the bias gets
    // into the map.
    glEnable(GL_POLYGON_OFFSET_FILL);
    ComputeTileMatrices(tile);
    glViewport(0, 0, size, size);
    // The map keeps the sides of things turned away from the sun. A sunlit face is then compared with the
    // far side of its own body, and a face turned away with itself pushed back by the bias: neither
    // shadows itself, however coarse the map's texels are against the model. Compared with their own
    // depth, the sunlit faces of models broke up into streaks and blobs.
    glCullFace(GL_FRONT);
    Pass(1, tile.projection.data(), size, tile.view.data());
    glCullFace(GL_BACK);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_LIGHTING);
    ActiveUnit(kMapUnit);
    const bool hardware = Hardware;
    const int32_t filter = hardware ? HardwareMapFilter : RampMapFilter;
    const bool same = tile.texture != 0 && tile.builtSize == size && tile.builtFilter == filter;
    if (tile.texture == 0) glGenTextures(1, &tile.texture);
    glBindTexture(GL_TEXTURE_2D, tile.texture);
    if (hardware) {
        const GLenum type = HardwareFormat == dfHardware24 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        const GLenum internal =
            HardwareFormat == dfHardware24 ? GL_DEPTH_COMPONENT24_ARB : GL_DEPTH_COMPONENT16_ARB;
        if (!same) {
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), size, size, 0, GL_DEPTH_COMPONENT, type, nullptr);
            // A depth texture takes its border depth from the red component. The value 1 is the
            // farthest, so points outside the map compare as lit; tile.border is not consulted for
            // these formats.
            const float border[4] = {1, 0, 0, 0};
            glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            const GLint wrap = HasBorderClamp ? GL_CLAMP_TO_BORDER_ARB
                               : HasEdgeClamp ? GL_CLAMP_TO_EDGE
                                              : GL_CLAMP;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            // A lookup now answers whether r is at most the stored depth, instead of the depth
            // itself. The alpha mode set below puts the answer where RenderHardware's combiner
            // reads it.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
            glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_ALPHA);
        }
        if (CopyDepth) {
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size, size);
        } else {
            // Four bytes a texel are enough for either type; 16-bit depths fill half of the
            // vector.
            std::vector<uint32_t> depth(size_t(size) * size);
            glReadPixels(0, 0, size, size, GL_DEPTH_COMPONENT, type, depth.data());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_DEPTH_COMPONENT, type, depth.data());
        }
    } else {
        // A 16-bit depth goes up as two bytes, luminance and alpha. On a little-endian machine
        // alpha is the high byte, so the comparison in RenderRamp works on the upper eight bits.
        const bool wide = RampFormat == dfRamp16;
        const int32_t bytes = wide ? 2 : 1;
        std::vector<uint8_t> depth(size_t(size) * size * size_t(bytes));
        glReadPixels(0, 0, size, size, GL_DEPTH_COMPONENT, wide ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE,
                     depth.data());
        auto mark = [&](int32_t x, int32_t y, uint8_t value) {
            for (int32_t b = 0; b < bytes; ++b)
                depth[(size_t(y) * size + size_t(x)) * size_t(bytes) + size_t(b)] = value;
        };
        // Coordinates beyond the map clamp to its outermost texels, so this ring speaks for
        // everything outside. It has to be written after the read-back, which would otherwise
        // replace it with real depths.
        for (int32_t e = 0; e < size; ++e) {
            mark(0, e, tile.border[0]);
            mark(size - 1, e, tile.border[1]);
            mark(e, 0, tile.border[2]);
            mark(e, size - 1, tile.border[3]);
        }
        // The comparison reads the stored depth as alpha: an alpha map holds it there on every driver
        // (Mesa's intensity maps answer alpha 1 to the texture combiners).
        const GLenum format = wide ? GL_LUMINANCE_ALPHA : GL_ALPHA;
        if (same) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, format, GL_UNSIGNED_BYTE, depth.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, wide ? GL_LUMINANCE8_ALPHA8 : GL_ALPHA8, size, size, 0, format,
                         GL_UNSIGNED_BYTE, depth.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        }
    }
    tile.builtSize = size;
    tile.builtFilter = filter;
    glBindTexture(GL_TEXTURE_2D, 0);
    ActiveUnit(0);
}

// Sets the planes of the active texture unit, so the caller selects the unit first. Without ramp,
// s and t find the texel in the map and r is the fragment's depth; with it, the depth itself
// becomes s and looks up the ramp.
void ShadowClass::SetTexGen(const TileType& tile, bool ramp) const {
    // The planes are given with the camera's model-view loaded, so they act on world positions.
    double m[16];
    Multiply(tile.projection.data(), tile.view.data(), m);
    // Moves clip space from -1..1 to 0..1: -1 becomes 0 and 1 becomes 0.5 + 0.5 = 1. The offsets
    // are at 12 to 14, as the matrix is column-major.
    static const double bias[16] = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0.5, 0.5, 0.5, 1};
    double b[16];
    Multiply(bias, m, b);
    auto row = [&](int r, double scale, double add) {
        std::array<double, 4> plane{};
        for (int c = 0; c < 4; ++c)
            plane[size_t(c)] = b[c * 4 + r] * scale + (c == 3 ? add : 0);
        return plane;
    };
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(cameraModelView_.data());
    auto apply = [](GLenum coord, GLenum enable, const std::array<double, 4>& plane) {
        glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glTexGendv(coord, GL_EYE_PLANE, plane.data());
        glEnable(enable);
    };
    if (!ramp) {
        apply(GL_S, GL_TEXTURE_GEN_S, row(0, 1, 0));
        apply(GL_T, GL_TEXTURE_GEN_T, row(1, 1, 0));
        apply(GL_R, GL_TEXTURE_GEN_R, row(2, 1, 0));
        apply(GL_Q, GL_TEXTURE_GEN_Q, row(3, 1, 0));
    } else {
        // s carries the depth; t, repeated over the 2D ramp, its low-order byte.
        apply(GL_S, GL_TEXTURE_GEN_S, row(2, 1, 0));
        apply(GL_T, GL_TEXTURE_GEN_T, row(2, 256, 0));
        apply(GL_Q, GL_TEXTURE_GEN_Q, row(3, 1, 0));
        glDisable(GL_TEXTURE_GEN_R);
    }
    glPopMatrix();
}

// The camera's projection and model-view must already be loaded in GL. They are read once here,
// and the camera passes and SetTexGen use these copies even if the callback changes the matrices.
void ShadowClass::Render() {
    if (!initialised_) InitialiseGL();
    glGetDoublev(GL_PROJECTION_MATRIX, cameraProjection_.data());
    glGetDoublev(GL_MODELVIEW_MATRIX, cameraModelView_.data());
    // Comes before the maps are built, since BuildMap draws with whatever offset GL holds.
    if (OffsetPending) {
        glPolygonOffset(float(PendingFactor), float(PendingUnits));
        OffsetPending = false;
        PendingFactor = PendingUnits = -1;
    }
    if (Hardware)
        RenderHardware();
    else
        RenderRamp();
}

void ShadowClass::RenderHardware() {
    CommonCameraState();
    // The maps outlast the frame: until a setter or PlaceLights marks them dirty, only the camera
    // passes run.
    if (MapsDirty) {
        for (int32_t a = 1; a <= LightCount; ++a)
            BuildMap(Tiles[size_t(a)]);
        MapsDirty = false;
    }
    ActiveUnit(0);
    Light1(0.1f, 0.9f);
    Pass(2, cameraProjection_.data(), 0, cameraModelView_.data());
    // As the ramp path draws: everything in the shadowed colours, then the lit colours where the map
    // says lit. A face turned from the sun has the same colour either way, so what the comparison
    // answers there cannot show; scaling its whole colour by the comparison streaked it.
    Light1(0.1f, 0.1f);
    Pass(3, cameraProjection_.data(), 0, cameraModelView_.data());
    TileType& tile = Tiles[1];
    ZV_ASSERT(LightCount == 0 || tile.texture != 0, "ShadowClass.Render: no map for tile 1");
    if (LightCount > 0) {
        // Only fragments at exactly the depth left by the base passes are drawn again, so hidden
        // surfaces cannot show through. Pass 4 therefore has to produce the same depths as the
        // base.
        glDepthFunc(GL_EQUAL);
        // Unit 1: the lit colour passes; alpha carries the comparison.
        ActiveUnit(kMapUnit);
        glBindTexture(GL_TEXTURE_2D, tile.texture);
        glEnable(GL_TEXTURE_2D);
        SetTexGen(tile, false);
        Combine(GL_REPLACE, GL_REPLACE);
        Source(0, GL_PRIMARY_COLOR_ARB, GL_SRC_COLOR, false);
        Source(0, GL_TEXTURE, GL_SRC_ALPHA, true);
        ActiveUnit(0);
        DrawLitWhereTheMapSaysLit();
    }
    glDisable(GL_TEXTURE_2D);
    // Light1 has left its own levels in light 1, so the view's lights are applied again before the
    // closing pass.
    view_.ApplyLights();
    Pass(6, cameraProjection_.data(), 0, cameraModelView_.data());
}

// The lit colours over the shadowed scene, where the units set up before say lit (alpha over a half);
// then the units go back to plain drawing.
void ShadowClass::DrawLitWhereTheMapSaysLit() {
    Light1(0.1f, 0.9f);
    glEnable(GL_ALPHA_TEST);
    // A filtered comparison may answer between 0 and 1; only values above a half count as lit.
    glAlphaFunc(GL_GREATER, 0.5f);
    Pass(4, cameraProjection_.data(), 0, cameraModelView_.data());
    glDisable(GL_ALPHA_TEST);
    // The normal depth test returns here, which is why RenderRamp sets GL_EQUAL again for each
    // tile.
    glDepthFunc(GL_LEQUAL);
    TexturesOff(kUnitsNeeded);
}

void ShadowClass::RenderRamp() {
    ZV_ASSERT(TilesPlaced, "ShadowClass.Render: no tiles placed");
    TilesPlaced = false;
    CommonCameraState();
    const float material[4] = {0.8f, 0.8f, 0.8f, 1}, none[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    const float noSpecular[4] = {0, 0, 0, 1};
    // Without the extensions, or with shadows switched off, the scene gets one ordinary lit pass
    // and the maps are left alone.
    if (!ExtensionsOk || !Enabled) {
        Light1(0.1f, 0.9f);
        glLightfv(GL_LIGHT1, GL_SPECULAR, noSpecular);
        Pass(0, cameraProjection_.data(), 0, cameraModelView_.data());
        if (ShowLightVolume) DrawLightVolume();
        return;
    }
    Light1(0, 0.9f);
    if (MapsDirty) {
        for (int32_t a = 1; a <= LightCount; ++a)
            BuildMap(Tiles[size_t(a)]);
        MapsDirty = false;
    }
    // The maps were drawn in these same buffers, and their depths would hide parts of the camera's
    // picture.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Light1(0.1f, 0.9f);
    Pass(2, cameraProjection_.data(), 0, cameraModelView_.data());
    Light1(0.1f, 0.1f);
    Pass(3, cameraProjection_.data(), 0, cameraModelView_.data());
    // Tiles only add light to the shadowed base: a fragment turns lit as soon as one tile's test
    // passes. Outside a tile, its inner border of 0 makes the test fail.
    for (int32_t a = 1; a <= LightCount; ++a) {
        TileType& tile = Tiles[size_t(a)];
        ZV_ASSERT(tile.texture != 0 && Ramp1D != 0, "ShadowClass.Render: a map or ramp texture is missing");
        glDepthFunc(GL_EQUAL);
        ActiveUnit(kMapUnit);
        glBindTexture(GL_TEXTURE_2D, tile.texture);
        glEnable(GL_TEXTURE_2D);
        SetTexGen(tile, false);
        // The lit colour passes; alpha carries the stored depth.
        Combine(GL_REPLACE, GL_REPLACE);
        Source(0, GL_PRIMARY_COLOR_ARB, GL_SRC_COLOR, false);
        Source(0, GL_TEXTURE, GL_SRC_ALPHA, true);
        ActiveUnit(kRampUnit);
        glBindTexture(GL_TEXTURE_1D, Ramp1D);
        glEnable(GL_TEXTURE_1D);
        SetTexGen(tile, true);
        // stored + (1 - fragment) - 0.5 is above 0.5 exactly where the stored depth lies beyond the fragment.
        Combine(GL_REPLACE, GL_ADD_SIGNED_ARB);
        Source(0, GL_PREVIOUS_ARB, GL_SRC_COLOR, false);
        Source(0, GL_PREVIOUS_ARB, GL_SRC_ALPHA, true);
        // The ramp answers with the fragment's depth, and this operand inverts it. Stored 0.6
        // against fragment 0.4 gives 0.6 + 0.6 - 0.5 = 0.7, which is lit; stored 0.4 against 0.6
        // gives 0.3, which stays shadowed.
        Source(1, GL_TEXTURE, GL_ONE_MINUS_SRC_ALPHA, true);
        ActiveUnit(0);
        DrawLitWhereTheMapSaysLit();
    }
    Pass(6, cameraProjection_.data(), 0, cameraModelView_.data());
    Light1(0, 0.1f);
    if (ShowLightVolume) DrawLightVolume();
}

void ShadowClass::DrawLightVolume() const {
    if (LightCount == 0) return;
    const TileType& tile = Tiles[1];
    // Works on a copy, so the matrices can be computed even when no map was built this frame,
    // without touching the tile.
    TileType copy = tile;
    ComputeTileMatrices(copy);
    double inverseView[16], inverseProjection[16];
    if (!Invert(copy.view.data(), inverseView) || !Invert(copy.projection.data(), inverseProjection)) return;
    // This saves enables, blending, colours and texture bindings but not the matrix stacks, so the
    // matrices are pushed and popped separately below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x0F0F);
    glColor4f(1, 1, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // These multiply onto the camera's model-view, which must be loaded: clip space goes back to
    // the light's view, then to the world, then to the camera.
    glMultMatrixd(inverseView);
    glMultMatrixd(inverseProjection);
    // The unit cube of the light's clip space is its volume.
    static const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                     {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    glBegin(GL_LINES);
    // Bits 0, 1 and 2 of a corner's number choose the sign of x, y and z: 5 is (1, -1, 1). The two
    // ends of an edge differ in a single bit.
    for (const auto& e : edges)
        for (int v : e)
            glVertex3d(v & 1 ? 1 : -1, v & 2 ? 1 : -1, v & 4 ? 1 : -1);
    glEnd();
    glPopMatrix();
    // Shows the first tile's map as a square of 400 pixels near the lower left corner. The
    // projection counts in pixels, and blending and depth test are off so that the square covers
    // the scene.
    if (tile.texture) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, view_.PixelWidth(), 0, view_.PixelHeight(), -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, tile.texture);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(10, 10);
        glTexCoord2f(1, 0);
        glVertex2f(410, 10);
        glTexCoord2f(1, 1);
        glVertex2f(410, 410);
        glTexCoord2f(0, 1);
        glVertex2f(10, 410);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    glPopAttrib();
}
