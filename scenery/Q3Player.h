#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/objectmodel/SceneBudget.h"

class TBitmap;
class TStream;
class TStringList;
class TextureClass;
class TZvTextureUploader;
class TMD3Model;

// What plug-ins reach of a character.
class IZvCharacter : public IInterface {
public:
    static constexpr TGUID IID{0x9C0D5E21, 0x3B7A, 0x4E6F, {0x8A, 0x14, 0x62, 0xD9, 0x0F, 0x3C, 0x5B, 0x71}};
    virtual double GetScale() = 0;
    virtual double GetSpeed() = 0;
    virtual double GetWidth() = 0;
    virtual int32_t GetUpperAnimation() = 0;
    virtual int32_t GetLowerAnimation() = 0;
    virtual int32_t SkinCount() = 0;
    virtual std::string GetCurrentSkin() = 0;
    virtual void SetScale(double value) = 0;
    virtual void SetSpeed(double value) = 0;
    virtual void SetWidth(double value) = 0;
    virtual std::string GetDefaultSkin() = 0;
    virtual void SetDefaultSkin(const std::string& value) = 0;
    virtual void SetAnimation(int32_t index) = 0;
    virtual void LoadFromPackage(const std::string& archiveFileName) = 0;
    virtual void SetCurrentSkin(const std::string& name) = 0;
    virtual void Draw(TZvTextureUploader& view, bool walking) = 0;
    virtual void Animate(bool walking, double dT) = 0;
    virtual void ComputeBounds() = 0;
    virtual void Dump(TStringList& lines) = 0;
    virtual std::string GetSkinName(int32_t i) = 0;

protected:
    ~IZvCharacter() = default;
};

struct TQ3Animation {
    int32_t firstFrame = 0;
    int32_t numberOfFrames = 0;
    int32_t loopingFrames = 0;
    int32_t FPS = 0;
};

// Which parts of a package carry a skin of this name.
struct SkinGroupType {
    std::string name;
    bool lowerFound = false;
    bool upperFound = false;
    bool headFound = false;
};

constexpr int32_t Q3AnimationCount = 26;
constexpr int32_t Q3ThumbnailSize = 58;

// A walking character: legs, torso and head chained by their tags.
class Q3Player : public DBObjectClass, public IZvCharacter {
    ZV_DECLARE_CLASS(Q3Player)
public:
    explicit Q3Player(TObject* owner);
    ~Q3Player() override;

    std::string directoryPath;
    std::string pendingSkin;
    std::string currentSkin;
    std::string defaultSkin;
    std::unique_ptr<TMD3Model> lower, upper, head;
    std::array<TQ3Animation, Q3AnimationCount> animations{};
    int32_t lowerAnimation = 0;
    int32_t upperAnimation = 0;
    double walkDistance = 0;
    int32_t skinGroupCount = 0;
    // 1-based.
    std::vector<SkinGroupType> skinGroups = std::vector<SkinGroupType>(1);
    bool error = false;
    double scale = 1.0;
    double width = 1.0;
    double speed = 4.0;
    double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
    // 1-based, owned; sized where TextureClass is complete.
    std::vector<std::unique_ptr<TextureClass>> skinTextures;
    // 1-based.
    std::vector<std::string> skinNames = std::vector<std::string>(1);
    // What the two lists' sizes from a scene take, while the player keeps them.
    SceneMemoryHold skinTextureMemory, skinNameMemory;
    std::unique_ptr<TBitmap> thumbnail;

    void Export(ExportClass& writer) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

    void Animate(bool walking, double dT) override;
    void Draw(TZvTextureUploader& view, bool walking) override;
    void ComputeBounds() override;
    void ParseAnimationConfig(TStream& stream);
    void SetAnimation(int32_t a) override;
    void SetCurrentSkin(const std::string& name) override;
    void LoadFromPackage(const std::string& archiveFileName) override;
    void ScanPackageEntry(const std::string& entryName);
    void Dump(TStringList& lines) override;

    double GetScale() override { return scale; }
    double GetSpeed() override { return speed; }
    double GetWidth() override { return width; }
    void SetScale(double value) override { scale = value; }
    void SetSpeed(double value) override { speed = value; }
    void SetWidth(double value) override { width = value; }
    std::string GetDefaultSkin() override { return defaultSkin; }
    void SetDefaultSkin(const std::string& value) override { defaultSkin = value; }
    int32_t GetUpperAnimation() override { return upperAnimation; }
    int32_t GetLowerAnimation() override { return lowerAnimation; }
    std::string GetCurrentSkin() override { return currentSkin; }
    int32_t SkinCount() override { return static_cast<int32_t>(skinNames.size()) - 1; }
    std::string GetSkinName(int32_t i) override;

    // The skin texture at a 1-based place, none outside the list.
    TextureClass* SkinTexture(int32_t i) const;
    // Widens the bounds by one point of the legs' mesh.
    void WidenBounds(float x, float y, float z);

    // IInterface, answered once for both bases
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return DBObjectClass::QueryInterface(iid, obj);
    }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    void LinkMeshes();
    void CheckSkinIndices() const;
};

// The project's characters; owns them.
class MD3ListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(MD3ListClass)
public:
    MD3ListClass();
    Q3Player* GetItem(int32_t i) const;
};

// The package that a player load reads. One at a time: the loader sets it for its load.
bool ZipContains(const std::string& entryName);
// The entry in a new memory stream at position 0; raises the extractor's error text on failure.
std::unique_ptr<TStream> ExtractToStream(const std::string& entryName);
