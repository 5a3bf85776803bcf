#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "platform/Canvas.h"

class TBitmap;
class TZvTextureUploader;

// Texture size cap of the program; the host sets it from its main view's
// MaxTextureSize before any scene is read.
extern int32_t TextureSizeLimit;

class IZvTexture : public IZvDBObject {
public:
    static constexpr TGUID IID{0x3F8D21C4, 0x7A52, 0x4B19, {0xA6, 0x0E, 0x51, 0xC2, 0x9B, 0x47, 0xD3, 0x08}};
    virtual const TBitmap* GetThumbnail() = 0;
    virtual void MarkUsedInMainView() = 0;

protected:
    ~IZvTexture() = default;
};

// The view that IZvTexture::MarkUsedInMainView marks in; set by the host.
extern TZvTextureUploader* TextureMainView;

// One texture's state in one rendering context.
struct TTextureContextEntry {
    uint64_t ContextId = 0;
    bool Used = false;
    bool Uploaded = false;
    uint32_t GLName = 0;
};

// Upload modes of TextureClass::UploadWithMode (the projects' categories use them).
enum TextureUploadMode : int32_t {
    umPlain = 0,
    umClamped,
    umCompressed,
    umClampedCompressed,
    umTransparent,
    umBrightnessAlpha,
    umTransparentClamped,
    umAutoTransparent,
    umAutoTransparentClamped,
    umWithAlpha,
    umLuminance,
    umTransparentMaxLevel4,
    umTransparentLinear,
};

// One texture image of a scene. Between uses its working image lives in a
// private temporary file; only the thumbnail stays in memory.
class TextureClass : public DBObjectClass, public IZvTexture {
    ZV_DECLARE_CLASS(TextureClass)
public:
    static constexpr int ThumbnailSize = 58;

    explicit TextureClass(TObject* owner);
    ~TextureClass() override;
    static std::unique_ptr<TextureClass> CreateFromPicture(TObject* owner, const TBitmap& picture);
    static std::unique_ptr<TextureClass> CreateFromBitmap(TObject* owner, const TBitmap& bitmap);
    static std::unique_ptr<TextureClass> CreateFromFile(TObject* owner, int32_t indexOf,
                                                        const std::string& fileName);

    std::string fileName;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t indexOf = 0;
    // Set when the terrain's texture rules take the texture.
    bool InUse = false;
    bool Transparent = false;
    uint32_t Checksum = 0;
    double Opacity = 1.0;
    bool EmbedImage = false;
    bool HalfSize = false;
    // The scene's picture could not be read: the texture holds the reader's 2 x 2 stand-in, which
    // nothing should be painted with.
    bool PictureRefused = false;
    std::unique_ptr<TextureClass> MaskTexture;

    void LoadFromFile(const std::string& name);
    void SetPicture(const TBitmap& picture);
    void SetBitmap(const TBitmap& graphic);

    void MarkUsed(TZvTextureUploader& view);
    bool IsUsedIn(const TZvTextureUploader& view) const;
    bool IsUploadedTo(const TZvTextureUploader& view) const;
    bool IsUsedInContext(uint64_t contextId) const;
    bool IsUsedAnywhere() const { return contexts_.size() > 1; }
    uint32_t GetGLName(const TZvTextureUploader& view) const;
    void ReleaseGLTexture(TZvTextureUploader& view);
    // Moves whenever any texture takes or gives up a GL name, so that what keeps names can tell.
    static uint64_t NameChanges();
    // The view's entry, appended when missing; answers its uploaded flag.
    bool FindContextEntry(const TZvTextureUploader& view, TTextureContextEntry*& entry);

    void UploadWithMode(TZvTextureUploader& view, int32_t mode);
    void UploadPlain(TZvTextureUploader& v) { UploadWithMode(v, umPlain); }
    void UploadClamped(TZvTextureUploader& v) { UploadWithMode(v, umClamped); }
    void UploadCompressed(TZvTextureUploader& v) { UploadWithMode(v, umCompressed); }
    void UploadClampedCompressed(TZvTextureUploader& v) { UploadWithMode(v, umClampedCompressed); }
    void UploadTransparent(TZvTextureUploader& v) { UploadWithMode(v, umTransparent); }
    void UploadBrightnessAlpha(TZvTextureUploader& v) { UploadWithMode(v, umBrightnessAlpha); }
    void UploadTransparentClamped(TZvTextureUploader& v) { UploadWithMode(v, umTransparentClamped); }
    void UploadAutoTransparent(TZvTextureUploader& v) { UploadWithMode(v, umAutoTransparent); }
    void UploadAutoTransparentClamped(TZvTextureUploader& v) { UploadWithMode(v, umAutoTransparentClamped); }
    void UploadWithAlpha(TZvTextureUploader& v, double opacity) {
        Opacity = opacity;
        UploadWithMode(v, umWithAlpha);
    }
    void UploadLuminance(TZvTextureUploader& v) { UploadWithMode(v, umLuminance); }
    void UploadTransparentMaxLevel4(TZvTextureUploader& v) { UploadWithMode(v, umTransparentMaxLevel4); }
    void UploadTransparentLinear(TZvTextureUploader& v) { UploadWithMode(v, umTransparentLinear); }

    void CopyToBitmap(TBitmap& bitmap);
    int64_t GetMemorySize() const;
    const std::string& TempFileName() const { return tempFileName_; }
    bool HasWorkingImage() const { return working_ != nullptr; }
    const std::vector<TTextureContextEntry>& ContextEntries() const { return contexts_; }

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void Export(ExportClass& writer) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

    // IZvTexture
    const TBitmap* GetThumbnail() override { return thumbnail_.get(); }
    void MarkUsedInMainView() override;
    // IZvObject and IZvDBObject, answered once for both bases
    ZV_FORWARD_IZVDBOBJECT(DBObjectClass)

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    TTextureContextEntry* FindEntry(uint64_t contextId);
    const TTextureContextEntry* FindEntry(uint64_t contextId) const;
    void PrepareImage(const TBitmap& graphic);
    void SaveToTempFile();
    void LoadTempPicture(TBitmap& picture) const;
    void MakeSizedBitmap(const TBitmap& picture, bool allowHalf);

    std::string tempFileName_;
    std::unique_ptr<TBitmap> working_;
    std::unique_ptr<TBitmap> thumbnail_;
    std::vector<TTextureContextEntry> contexts_{1};
};

// 1-based: element 0 stays empty.
using TextureArrayType = std::vector<TextureClass*>;

// True when any pixel is pure black.
bool HasBlackPixel(const TBitmap& bitmap);
// The last texture of 1..n whose file name without folder equals name, in any letter case.
TextureClass* FindTextureByFileName(const std::string& name, const TextureArrayType& textures);

// A texture's cell in a thumbnail list: its thumbnail captioned with its bare file name.
void DrawTextureThumbnail(TextureClass& texture, TCanvas& canvas, const TRect& cell);
