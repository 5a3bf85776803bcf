#pragma once
// The working state of one chunk build and the sweeps that share it.
#include <array>
#include <cstdint>
#include <vector>

#include "alignment/sections/Section.h"
#include "roads/RoadGeometry.h"
#include "roads/RoadModel.h"

class RoadChunkClass;
class TextureClass;

struct ChunkBuildStateType {
    std::vector<ZvPointType> columnNormals;
    std::vector<double> columnPositions, columnLengths;
    std::vector<double> bridgePositions, bridgeLengths;
    std::vector<double> tunnelPositions, tunnelLengths;
    int32_t chunk = 0;
    int32_t quad = 0;
    int32_t polygon = 0;
    int32_t firstDecal = 1, lastDecal = 0;
    int32_t skewStartRecord = 0;
    double slopeAngle = 0;
    int32_t firstRecord = 0, lastRecord = 0;
    int32_t columnCount = 0;
    int32_t column = 0, record = 0;
};

// A working copy of one side's lane details, with the s extent of each item's texture (1-based).
struct LaneDetailsType {
    SectionDetailType details;
    std::vector<double> spans{0.0};
    int32_t ItemCount() const { return static_cast<int32_t>(details.itemWidths.size()) - 1; }
};

// Texture coordinates (s, t) of corner1 .. corner4.
using QuadTexCoordsType = std::array<std::array<float, 2>, 4>;

class RoadChunkBuilder {
public:
    explicit RoadChunkBuilder(RoadClass& road);

    // The whole rebuild of the road's chunks.
    void Build();

    ChunkBuildStateType state;

    // The smallest index from first on whose flags differ from first's; first + 20 when none does.
    static int32_t FindRunEnd(const RoadModelArrayType& models, int32_t first);
    void AddChunkQuad(int32_t record);

    // Look and texture coordinates of swept quads.
    void SetQuadColourAndTexture(uint32_t colour, TextureClass* texture);
    void ApplyBitToQuad(const SectionBitType& point);
    void ApplyBitWithTexture(const SectionBitType& point, TextureClass* texture);
    void SetPolygonAppearance(uint32_t colour, TextureClass* texture);
    void SetColumnAppearance(int32_t p, int32_t g);
    QuadTexCoordsType ColumnTextureCoords(int32_t p, int32_t g, bool plain, bool advance,
                                          const ZvPointType& e1, const ZvPointType& e0, const ZvPointType& f1,
                                          const ZvPointType& f0);
    static QuadTexCoordsType BitTextureCoords(double& position, double& length, const SectionBitType& point,
                                              double width, double spanLength);

    // Carriageway lane strips and the road marks on them.
    void SweepCarriageway(bool left);
    static void ClampItemWidth(int32_t i, int32_t previous, int32_t last, LaneDetailsType& details,
                               double& running, double limit);
    static void ReverseSectionDetail(LaneDetailsType& details);
    void SweepLaneStrips(bool left, int32_t p, int32_t g, const LaneDetailsType& far,
                         const LaneDetailsType& near);

    // Stepped outer slopes, bridge and tunnel linings with the tunnel portals.
    void SweepBermSlope(bool left, const GLPointArray& near, const GLPointArray& far);
    void SweepBridge(int32_t first, int32_t last);
    void SweepTunnel(int32_t first, int32_t last);

    // Faces that close the swept surface at road ends, structure ends, section steps and skewed
    // bridge ends.
    void BuildCaps(int32_t m, bool roadEnd, bool forward, bool leftSkew, bool rightSkew, int32_t skewKind);

private:
    RoadChunkClass& Chunk();
    QuadType& Quad();
    const RoadModelType& Record(int32_t i) const { return models_[size_t(i)]; }
    // Profile point k of record p's section, or an all-zero point where the section has none.
    const SectionBitType& ProfilePoint(int32_t p, int32_t k) const;
    void Step(int32_t g, int32_t p);
    ZvPointType SpanNormal(int32_t p, int32_t g) const;
    void FinishChunks();
    void SetQuadTexCoords(const QuadTexCoordsType& c);
    void LiningQuad(bool bridge, int32_t i, int32_t j);
    bool PortalAt(int32_t j) const;
    void BuildPortal(int32_t j);
    // Appends a polygon with the normal to the current chunk and makes it current.
    TessellateType& AddPolygon(const ZvPointType& normal);
    void SetPolygonLook(TextureClass* texture, int32_t colour, double scale);
    void AppendTerrainBottom(const ZvPointType& from, const ZvPointType& toward);
    bool TextureForward(int32_t m) const;
    void BridgeEndCap(int32_t m, int32_t n);
    void TunnelEndWall(int32_t m, int32_t n);
    void ExposedTunnelEndCap(int32_t m, int32_t n);
    void RoadEndCap(int32_t m, int32_t n);
    void RunBoundaryFaces(int32_t m, int32_t n, bool forward);
    void TunnelSideFaces(int32_t m, int32_t n, int32_t o, bool f);
    void SectionStepFaces(int32_t m, int32_t n);
    void SkewPieces(int32_t m, int32_t n, bool left, int32_t kind);
    void SetLaneStripQuad(int32_t item, float sNL, float sNR, float sFR, float sFL);
    void AddRoadMarkDecals(int32_t item, float sNL, float sNR, float sFR, float sFL);

    RoadClass& road_;
    RoadModelArrayType& models_;
    bool drivesOnRight_ = false;
    TextureClass* noTexture_ = nullptr;

    // The strip being built by SweepLaneStrips.
    struct StripType {
        bool left = false;
        int32_t p = 0, g = 0;
        const LaneDetailsType* near = nullptr;
        const LaneDetailsType* far = nullptr;
        ZvPointType NL, NR, FR, FL;
        double t0 = 0, t1 = 0;
    } strip_;
};
