#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"

class TextureClass;

// One point of a cross-section profile; its attributes describe the bit from
// this point to the next.
struct SectionBitType {
    double x = 0;
    double y = 0;
    int32_t colour = 0;
    int32_t textureIndex = 0;
    // Resolved from textureIndex by the project or a section list; not owned.
    TextureClass* texture = nullptr;
    bool transparent = false;
    bool useScale = false;
    double scale = 0;
    bool stretch = false;
    bool leftEdgeAlongPreviousBit = false;
    bool topEdgeUpstream = false;
    bool isBarrier = false;
    uint8_t designation = 0;
    double slope = 0;
    bool left = false;
    int32_t numberOfLanes = 0;
    bool textureMovement = false;
    double textureSpeed = 0;
    double textureDelta = 0;
};
// 1-based; element 0 stays empty.
using SectionBitArrayType = std::vector<SectionBitType>;

// The lane layout of one side: 2n + 1 items for n lanes, item 2k being lane k.
struct SectionDetailType {
    int32_t lanes = 0;
    double width = 0;
    std::vector<double> itemWidths{0.0};
    std::vector<TextureClass*> itemTextures{nullptr};
    std::vector<int32_t> itemTextureIndices{0};
    bool centerLeftEdge = false;
    bool centerRightEdge = false;
};

// 1-based (x, y) pairs: the height profile across a section.
using SectionSummaryPointsArray = std::vector<TPoint2D>;
struct SectionSummaryType {
    SectionSummaryPointsArray points;
    // The first and the last carriageway point among points 1..n - 1; 0 when there is none.
    int32_t firstCarriageway = 0;
    int32_t lastCarriageway = 0;
};

void CopySectionDetail(const SectionDetailType& source, SectionDetailType& destination);
void FitLaneDetails(SectionDetailType& detail, int32_t laneCount, TextureClass* texture, double width);
double LaneCentreOffset(const SectionDetailType& detail, double lane);
// Appends to a height profile under construction; returns the new count.
int32_t AddHeightProfilePoint(SectionSummaryPointsArray& profile, const TPoint2D& point, int32_t count,
                              bool replace);

// A road cross-section type.
class SectionClass : public DBObjectClass {
    ZV_DECLARE_CLASS(SectionClass)
public:
    // Profiles and lane layouts read from files are capped at this many points.
    static constexpr int32_t MaxProfileSize = 1 << 16;

    explicit SectionClass(TObject* owner);

    std::string name;
    int32_t groupID = 0;
    SectionBitArrayType points{1}, bridgePoints{1}, tunnelPoints{1};
    TPoint2D center;
    SectionDetailType leftDetails, rightDetails;
    int32_t leftBankingTextureIndex = 0, rightBankingTextureIndex = 0;
    double leftBankingScale = 1.0, rightBankingScale = 1.0;
    int32_t leftBankingColour = 0, rightBankingColour = 0;
    TextureClass *leftBankingTexture = nullptr, *rightBankingTexture = nullptr;
    int32_t leftCuttingTextureIndex = 0, rightCuttingTextureIndex = 0;
    double leftCuttingScale = 1.0, rightCuttingScale = 1.0;
    int32_t leftCuttingColour = 0, rightCuttingColour = 0;
    TextureClass *leftCuttingTexture = nullptr, *rightCuttingTexture = nullptr;
    double leftBankingAngle = 0, leftCuttingAngle = 0, rightBankingAngle = 0, rightCuttingAngle = 0;
    bool useBermBanking = false;
    double bermHeightBanking = 10.0, bermWidthBanking = 1.0;
    TextureClass* bermBankingTexture = nullptr;
    int32_t bermTextureBanking = 0;
    bool useBermCutting = false;
    double bermHeightCutting = 10.0, bermWidthCutting = 1.0;
    TextureClass* bermCuttingTexture = nullptr;
    int32_t bermTextureCutting = 0;
    SectionSummaryPointsArray heightProfilePoints{TPoint2D{}};
    bool autoUpdateHeightProfile = false;

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;
    void SetLaneDirections();

    // Queries
    int32_t PointCount() const { return static_cast<int32_t>(points.size()) - 1; }
    int32_t CarriagewayCount() const;
    int32_t LeftCarriagewayIndex() const;
    int32_t RightCarriagewayIndex() const;
    int32_t LeftLaneCount() const;
    int32_t RightLaneCount() const;
    int32_t GetCarriagewayEdges(double& leftStart, double& leftEnd, double& rightStart,
                                double& rightEnd) const;
    void GetCarriagewayEdgeHeights(double& leftStart, double& leftEnd, double& rightStart,
                                   double& rightEnd) const;
    TPoint2D CarriagewayOuterEdge(bool left) const;
    double Width() const;
    // The last profile point's x minus the first one's.
    double ProfileWidth() const { return Width(); }
    void GetOuterOffsets(float& first, float& last) const;
    double TunnelHeight() const;
    void GetLeftDetails(SectionDetailType& detail) const { CopySectionDetail(leftDetails, detail); }
    void GetRightDetails(SectionDetailType& detail) const { CopySectionDetail(rightDetails, detail); }
    void FitLeftLaneDetails(SectionDetailType& detail) const;
    void FitRightLaneDetails(SectionDetailType& detail) const;
    double ProfileHeightAt(double offset) const;
    double HeightProfileAt(const SectionSummaryPointsArray* profile, double offset) const;
    TPoint2D GetHeightProfilePoint(int32_t index) const;
    int32_t HeightProfileCount() const { return static_cast<int32_t>(heightProfilePoints.size()) - 1; }
    void InitHeightProfile();
    void BuildAutoHeightProfile();
    void BuildSurfaceHeightProfile();

private:
    bool IsCarriageway(int32_t bit) const;
    void CompleteAtEnd();
};
