/*
 * Holds a picture as a texture, keeping its pixels in a temporary file rather than in memory.
 * SetBitmap makes the thumbnail and a size-capped working copy, which goes to the file and is then
 * released; uploading, copying and exporting read it back into working_ when it is empty and
 * release it again afterwards. Each GL context has its own entry with the texture name and the
 * used and uploaded flags, so one texture can serve several views. A shared counter tells callers
 * when GL names may have changed.
 */
#include "view/opengl/Texture.h"

#include <algorithm>
#include <atomic>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/Cursors.h"
#include "platform/DebugLog.h"
#include "platform/Folders.h"
#include "platform/StringList.h"
#include "platform/TemporaryFiles.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "view/opengl/TextureUpload.h"

ZV_DEFINE_CLASS(TextureClass, DBObjectClass)

int32_t TextureSizeLimit = 2048;
// While this is null, MarkUsedInMainView does nothing.
TZvTextureUploader* TextureMainView = nullptr;

namespace texture_unit {

// Rounds down to a power of two, then applies the limit: with a limit of 2048, 300 becomes 256 and
// 5000 becomes 4096, then 2048. Negative sides are raised to 0 first, as the cast to unsigned
// would make them huge.
int32_t CappedSide(int32_t side) {
    return std::min<int32_t>(int32_t(FloorPowerOfTwo(uint32_t(std::max(side, 0)))), TextureSizeLimit);
}

// A side of 1 stays 1, since halving it would leave an empty bitmap.
int32_t HalvedSide(int32_t side) {
    return side > 1 ? side / 2 : side;
}

std::string FileNameOnly(const std::string& path) {
    // Cuts at either kind of slash or a drive colon, so names saved under another path style work
    // too: "C:a.bmp" gives "a.bmp".
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace texture_unit

TextureClass::TextureClass(TObject* owner) : DBObjectClass(owner) {}
TextureClass::~TextureClass() {
    // Gives up this object's hold on the file. Clones share it, each with a hold of its own.
    platform::DropTemporaryFile(tempFileName_);
}

std::unique_ptr<TextureClass> TextureClass::CreateFromPicture(TObject* owner, const TBitmap& picture) {
    auto t = std::make_unique<TextureClass>(owner);
    t->SetPicture(picture);
    return t;
}

std::unique_ptr<TextureClass> TextureClass::CreateFromBitmap(TObject* owner, const TBitmap& bitmap) {
    auto t = std::make_unique<TextureClass>(owner);
    t->SetBitmap(bitmap);
    return t;
}

std::unique_ptr<TextureClass> TextureClass::CreateFromFile(TObject* owner, int32_t indexOf,
                                                           const std::string& fileName) {
    auto t = std::make_unique<TextureClass>(owner);
    t->indexOf = indexOf;
    t->LoadFromFile(fileName);
    return t;
}

void* TextureClass::GetInterface(const TGUID& iid) {
    // The cast has to happen here: the result is a void pointer, so the caller cannot adjust it to
    // the interface part of the object.
    if (iid == IZvTexture::IID) return static_cast<IZvTexture*>(this);
    return DBObjectClass::GetInterface(iid);
}

void TextureClass::LoadFromFile(const std::string& name) {
    // An empty name is no error; the texture simply stays without an image.
    if (name.empty()) return;
    // Stored before reading, so the name survives when the picture cannot be loaded.
    fileName = name;
    TBitmap picture;
    picture.LoadFromFile(name);
    SetPicture(picture);
}

void TextureClass::SetPicture(const TBitmap& picture) {
    // Every picture we read is already a bitmap.
    SetBitmap(picture);
}

void TextureClass::SetBitmap(const TBitmap& graphic) {
    ZV_ASSERT(graphic.Width() > 0 && graphic.Height() > 0, "Bad Texture Image");
    // A size that is already set is kept. On import the original size is read before the bitmap,
    // and the stored bitmap may have been shrunk, so its own size would be the wrong one.
    if (imageHeight == 0) {
        imageHeight = graphic.Height();
        imageWidth = graphic.Width();
    }
    thumbnail_ = std::make_unique<TBitmap>();
    thumbnail_->SetSize(ThumbnailSize, ThumbnailSize);
    thumbnail_->StretchDraw(graphic);
    // Judged on the full picture, because shrinking can lose or blend away single black pixels.
    Transparent = HasBlackPixel(graphic);
    PrepareImage(graphic);
}

void TextureClass::PrepareImage(const TBitmap& graphic) {
    ZV_ASSERT(!working_, "Bad Texture Image");
    width = texture_unit::CappedSide(graphic.Width());
    height = texture_unit::CappedSide(graphic.Height());
    working_ = std::make_unique<TBitmap>();
    working_->SetSize(width, height);
    working_->StretchDraw(graphic);
    // Taken from the capped copy, not the original picture, and before SaveToTempFile, which may
    // release that copy.
    Checksum = BitmapCrc32(*working_);
    SaveToTempFile();
}

void TextureClass::SaveToTempFile() {
    if (!tempFileName_.empty() && FileExistsQuiet(tempFileName_)) return;
    ZV_ASSERT(working_, "Bad Texture Image");
    std::string work;
    if (!GetWorkFolder(work)) throw EFolderError("no private work folder for texture images");
    // The new file is written before the old one is dropped, so a failed write throws with the old
    // name and the working copy both still in place.
    const std::string path = platform::WriteHeldTemporaryFile(work + "/TemporaryFiles", "Texture_", ".bmp",
                                                              working_->SaveToBmpBytes());
    platform::DropTemporaryFile(tempFileName_);
    tempFileName_ = path;
    working_.reset();
}

void TextureClass::LoadTempPicture(TBitmap& picture) const {
    if (!tempFileName_.empty() && FileExistsQuiet(tempFileName_)) {
        picture.LoadFromFile(tempFileName_);
        return;
    }
    // When the file is gone, a substitute picture is drawn, so callers still get something to
    // upload or export.
    ProjectClass::DrawNoTextureThumbnail(picture);
}

void TextureClass::MakeSizedBitmap(const TBitmap& picture, bool allowHalf) {
    ZV_ASSERT(!working_, "Bad Texture Image");
    width = texture_unit::CappedSide(picture.Width());
    height = texture_unit::CappedSide(picture.Height());
    // Halving follows the cap, so the sides remain powers of two: 1024 becomes 512. The width and
    // height fields change along with the bitmap.
    if (allowHalf && HalfSize) {
        width = texture_unit::HalvedSide(width);
        height = texture_unit::HalvedSide(height);
    }
    working_ = std::make_unique<TBitmap>();
    working_->SetSize(width, height);
    working_->StretchDraw(picture);
}

TTextureContextEntry* TextureClass::FindEntry(uint64_t contextId) {
    // The search begins at 1, so entry 0 is never returned. Use the pointer at once: adding an
    // entry for another context may move the others.
    for (size_t i = 1; i < contexts_.size(); ++i)
        if (contexts_[i].ContextId == contextId) return &contexts_[i];
    return nullptr;
}

const TTextureContextEntry* TextureClass::FindEntry(uint64_t contextId) const {
    return const_cast<TextureClass*>(this)->FindEntry(contextId);
}

void TextureClass::MarkUsed(TZvTextureUploader& view) {
    TTextureContextEntry* entry = nullptr;
    // Adds an entry if the context has none, so entry is never null here. Marking a texture used
    // does not upload it.
    FindContextEntry(view, entry);
    entry->Used = true;
}

bool TextureClass::IsUsedIn(const TZvTextureUploader& view) const {
    return IsUsedInContext(view.ContextId());
}

bool TextureClass::IsUploadedTo(const TZvTextureUploader& view) const {
    const TTextureContextEntry* e = FindEntry(view.ContextId());
    return e && e->Uploaded;
}

bool TextureClass::IsUsedInContext(uint64_t contextId) const {
    const TTextureContextEntry* e = FindEntry(contextId);
    return e && e->Used;
}

namespace {
// Starts at 1, so a caller that remembers 0 sees a change on its first look.
std::atomic<uint64_t> textureNameChanges{1};
} // namespace

uint64_t TextureClass::NameChanges() {
    // Relaxed order is enough for a plain change count; it does not make other data visible
    // between threads.
    return textureNameChanges.load(std::memory_order_relaxed);
}

uint32_t TextureClass::GetGLName(const TZvTextureUploader& view) const {
    const TTextureContextEntry* e = FindEntry(view.ContextId());
    // 0 is GL's name for no texture; it is returned for an unknown context and after a release.
    return e ? e->GLName : 0;
}

void TextureClass::ReleaseGLTexture(TZvTextureUploader& view) {
    TTextureContextEntry* e = FindEntry(view.ContextId());
    // Only an entry that is both used and uploaded is released. Used stays set afterwards, so the
    // texture still counts as used in this context.
    if (!e || !e->Used || !e->Uploaded) return;
    view.DeleteTexture(e->GLName);
    e->Uploaded = false;
    e->GLName = 0;
    textureNameChanges.fetch_add(1, std::memory_order_relaxed);
}

// The result tells whether the texture is uploaded, not whether the entry existed; entry is valid
// either way.
bool TextureClass::FindContextEntry(const TZvTextureUploader& view, TTextureContextEntry*& entry) {
    entry = FindEntry(view.ContextId());
    if (!entry) {
        contexts_.push_back(TTextureContextEntry{view.ContextId(), false, false, 0});
        entry = &contexts_.back();
    }
    return entry->Uploaded;
}

void TextureClass::UploadWithMode(TZvTextureUploader& view, int32_t mode) {
    TTextureContextEntry* entry = nullptr;
    // An uploaded texture returns at once whatever the mode, so a different mode takes effect only
    // after ReleaseGLTexture.
    if (FindContextEntry(view, entry)) return;
    struct HourglassShown {
        // The member initialiser runs before the constructor body, so it reads the old cursor
        // before the hourglass replaces it. The destructor puts it back on every way out,
        // exceptions included.
        int32_t previous = platform::ScreenCursor();
        HourglassShown() { platform::SetScreenCursor(platform::crHourGlass); }
        ~HourglassShown() { platform::SetScreenCursor(previous); }
    } hourglass;
    if (!working_) {
        TBitmap picture;
        LoadTempPicture(picture);
        // Uploads honour HalfSize; the picture in the temporary file keeps its full capped size.
        MakeSizedBitmap(picture, true);
    }
    entry->Uploaded = true;
    textureNameChanges.fetch_add(1, std::memory_order_relaxed);
    try {
        switch (mode) {
        case umPlain:
            view.UploadRGBTexture(entry->GLName, *working_);
            break;
        case umClamped:
            view.UploadRGBTextureClamped(entry->GLName, *working_);
            break;
        case umCompressed:
            // Without compression support in the view, the same picture goes up uncompressed.
            if (view.HasTextureCompression)
                view.UploadCompressedTexture(entry->GLName, *working_);
            else
                view.UploadRGBTexture(entry->GLName, *working_);
            break;
        case umClampedCompressed:
            if (view.HasTextureCompression)
                view.UploadCompressedTextureClamped(entry->GLName, *working_);
            else
                view.UploadRGBTextureClamped(entry->GLName, *working_);
            break;
        case umTransparent:
            view.UploadTransparentTexture(entry->GLName, *working_);
            break;
        case umBrightnessAlpha:
            view.UploadBrightnessAlphaTexture(entry->GLName, *working_);
            break;
        case umTransparentClamped:
            view.UploadTransparentTextureClamped(entry->GLName, *working_);
            break;
        case umAutoTransparent:
            // Uses the flag SetBitmap took from the full picture, so the pixels are not scanned
            // again.
            if (Transparent)
                view.UploadTransparentTexture(entry->GLName, *working_);
            else
                view.UploadRGBTexture(entry->GLName, *working_);
            break;
        case umAutoTransparentClamped:
            if (HasBlackPixel(*working_))
                view.UploadTransparentTextureClamped(entry->GLName, *working_);
            else
                view.UploadRGBTexture(entry->GLName, *working_);
            break;
        case umWithAlpha:
            view.UploadAlphaTexture(entry->GLName, *working_, Opacity);
            break;
        case umLuminance:
            view.UploadLuminanceTexture(entry->GLName, *working_);
            break;
        case umTransparentMaxLevel4:
            view.UploadTransparentTextureMaxLevel4(entry->GLName, *working_);
            break;
        case umTransparentLinear:
            view.UploadTransparentTextureLinear(entry->GLName, *working_);
            break;
        default:
            ZV_ASSERT(false, "unknown texture upload mode");
        }
    } catch (const std::exception& e) {
        // Left not uploaded: the next request tries again.
        DebugLog(std::string("Texture upload failed: ") + e.what());
        entry->Uploaded = false;
    }
    // Released after success and failure alike. MakeSizedBitmap and PrepareImage assert that no
    // working copy is left over.
    working_.reset();
}

void TextureClass::CopyToBitmap(TBitmap& bitmap) {
    // The size is the current width and height, which are the halved ones after an upload with
    // HalfSize.
    bitmap.SetSize(width, height);
    if (working_) {
        bitmap.StretchDraw(*working_);
    } else {
        TBitmap picture;
        LoadTempPicture(picture);
        bitmap.StretchDraw(picture);
    }
    working_.reset();
}

int64_t TextureClass::GetMemorySize() const {
    ZV_ASSERT(imageWidth != 0 && imageHeight != 0, "texture without image size");
    // Works from the original image size, so it needs no loaded picture. With a limit of 2048,
    // 3000 by 1000 counts as 2048 by 512, at three bytes a pixel 3145728 bytes; HalfSize makes it
    // a quarter of that.
    int32_t w = texture_unit::CappedSide(imageWidth), h = texture_unit::CappedSide(imageHeight);
    if (HalfSize) {
        w = texture_unit::HalvedSide(w);
        h = texture_unit::HalvedSide(h);
    }
    // Both factors are widened before multiplying, so the product cannot overflow 32 bits.
    return int64_t(w) * int64_t(h) * 3;
}

void TextureClass::MarkUsedInMainView() {
    if (TextureMainView) MarkUsed(*TextureMainView);
}

bool TextureClass::ImportField(const std::string& name, const ImportIndexList& indices,
                               ImportVariantClass& value) {
    auto size = [&value](const char* what) {
        int32_t n = value.AsInteger();
        // Only the four sizes pass through this check; indexOf may be negative.
        if (n < 0) throw EImportError(std::string("Bad texture ") + what);
        return n;
    };
    if (name == "fileName") {
        fileName = value.AsString();
    } else if (name == "imageWidth") {
        imageWidth = size("imageWidth");
    } else if (name == "imageHeight") {
        imageHeight = size("imageHeight");
    } else if (name == "width") {
        width = size("width");
    } else if (name == "height") {
        height = size("height");
    } else if (name == "indexOf") {
        indexOf = value.AsInteger();
    } else if (name == "bitmap") {
        PictureRefused = value.BitmapRefused();
        std::unique_ptr<TBitmap> bitmap = value.AsBitmap();
        // Replaces the width and height read earlier with the capped size of this bitmap, but
        // keeps an imageWidth and imageHeight already read.
        SetBitmap(*bitmap);
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

void TextureClass::Export(ExportClass& writer) {
    // The image size must be written before the bitmap: on import, SetBitmap takes the bitmap's
    // own size if none has been read yet.
    writer.WriteString("fileName", fileName);
    writer.WriteNumber("imageWidth", imageWidth);
    writer.WriteNumber("imageHeight", imageHeight);
    writer.WriteNumber("width", width);
    writer.WriteNumber("height", height);
    if (IsUsedAnywhere() || EmbedImage) {
        if (!working_) {
            TBitmap picture;
            LoadTempPicture(picture);
            // Halving is off here, so the stored picture does not lose detail to a display
            // setting.
            MakeSizedBitmap(picture, false);
        }
        writer.WriteBitmap("bitmap", *working_);
        working_.reset();
    }
    writer.WriteNumber("indexOf", indexOf);
}

std::unique_ptr<DBObjectClass> TextureClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                   ClassRef classRef) {
    auto base = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    // A typed pointer to the object that base owns; it must not be freed separately.
    auto* copy = ZvAs<TextureClass>(base.get());
    ZV_ASSERT(copy, "Clone: not a texture class");
    if (working_) copy->working_ = std::make_unique<TBitmap>(*working_);
    if (thumbnail_) copy->thumbnail_ = std::make_unique<TBitmap>(*thumbnail_);
    copy->Opacity = Opacity;
    copy->fileName = fileName;
    copy->tempFileName_ = tempFileName_;
    // The copy shares the file instead of duplicating it. This hold balances the drop in the
    // copy's destructor, so the file outlasts whichever texture goes first.
    platform::HoldTemporaryFile(tempFileName_);
    copy->Transparent = Transparent;
    copy->PictureRefused = PictureRefused;
    copy->width = width;
    copy->height = height;
    copy->indexOf = indexOf;
    copy->imageWidth = imageWidth;
    copy->imageHeight = imageHeight;
    copy->Checksum = Checksum;
    return base;
}

bool HasBlackPixel(const TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint32_t* line = bitmap.ScanLine(y);
        // The mask ignores the top byte: 0xFF000000 counts as black, 0x00000001 does not.
        for (int x = 0; x < bitmap.Width(); ++x)
            if ((line[x] & 0xFFFFFFu) == 0) return true;
    }
    return false;
}

TextureClass* FindTextureByFileName(const std::string& name, const TextureArrayType& textures) {
    // Only the texture's name is stripped of its folder, so the wanted name must come without one.
    // Case is ignored.
    const std::string wanted = UpperCase(name);
    // Runs from the last texture down to index 1, so the latest of several equal names wins and
    // slot 0 is never looked at. An empty array ends the loop at once.
    for (size_t i = textures.size(); i-- > 1;)
        if (textures[i] && UpperCase(texture_unit::FileNameOnly(textures[i]->fileName)) == wanted)
            return textures[i];
    return nullptr;
}

void DrawTextureThumbnail(TextureClass& texture, TCanvas& canvas, const TRect& cell) {
    DrawThumbnailCaption(texture.GetThumbnail(), FileNameWithoutExtension(texture.fileName), canvas, false,
                         cell);
}
