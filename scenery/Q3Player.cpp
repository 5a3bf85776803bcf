// A walking character of three linked meshes: animations, drawing, packages and the dump.
#include "scenery/Q3Player.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>
#include <limits>

#include "foundation/archive/ZvUnzip.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "scenery/MD3Model.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(Q3Player, DBObjectClass)
ZV_DEFINE_ABSTRACT_CLASS(MD3ListClass, ObjectListClass)

namespace q3_player {

// The extractor of the package being loaded; one load at a time.
thread_local TZvUnzip* SharedUnzip = nullptr;

// Changes A to Z only and leaves other bytes alone, whatever the locale.
std::string Lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// Package entries may be written with either slash; names are brought to this one form before they
// are compared.
std::string Backslashed(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// All four numbers are always passed; those the format does not use are ignored. A format may
// therefore ask for at most four, and for int32_t values only.
std::string Format(const char* format, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

// The question mark shown for a package without its own icon.
void DrawQuestionMark(TBitmap& bitmap) {
    TCanvas canvas(bitmap);
    canvas.Brush.Color = clWhite;
    canvas.FillRect({0, 0, Q3ThumbnailSize, Q3ThumbnailSize});
    canvas.Pen.Color = clBlack;
    canvas.Pen.Width = 5;
    canvas.Arc(16, 8, 42, 32, 42, 20, 16, 20);
    canvas.MoveTo(42, 20);
    canvas.LineTo(29, 32);
    canvas.LineTo(29, 40);
    canvas.Brush.Color = clBlack;
    canvas.Ellipse(26, 45, 33, 52);
}

template <class T> std::unique_ptr<T> TakePlayerPart(ImportVariantClass& value) {
    std::unique_ptr<DBObjectClass> object = value.AsObject();
    // The type is checked before ownership is released, so an object of the wrong class is still
    // freed when this throws.
    if (!ZvAs<T>(object.get())) throw EInvalidCast();
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

int32_t PlayerIndexAt(const ImportIndexList& indices, size_t k) {
    if (indices.size() <= k) throw ERangeError();
    return indices[k];
}

// A count of a 1-based list from the scene: n places after the empty one, held in place of the
// list's last size.
int32_t ListCount(ImportVariantClass& value, int64_t bytesEach, SceneMemoryHold& hold, const char* what) {
    const int32_t n = value.AsInteger();
    if (n < 0 || n > (1 << 20)) throw ERangeError();
    // The hold is set before the caller resizes its list. 1000 entries of 8 bytes count as 8000
    // bytes.
    hold.Set(int64_t(n) * bytesEach, what);
    return n;
}

} // namespace q3_player

using namespace q3_player;

// Lists the whole package and compares names without regard to case or slash direction. Outside a
// load there is no extractor and the answer is false. The extractor is shared with the load in
// progress, so its report handler and file filter are put back afterwards.
bool ZipContains(const std::string& entryName) {
    TZvUnzip* unzip = SharedUnzip;
    if (!unzip) return false;
    const TUnzipReport saved = unzip->OnViewReport;
    const std::string savedSpec = unzip->FilesToExtract;
    bool found = false;
    const std::string wanted = Lower(Backslashed(entryName));
    unzip->OnViewReport = [&](int32_t code, pReportRec rec) {
        if (code == 0 && rec && Lower(Backslashed(rec->FileName)) == wanted) found = true;
    };
    unzip->FilesToExtract = "*.*";
    unzip->View();
    unzip->OnViewReport = saved;
    unzip->FilesToExtract = savedSpec;
    return found;
}

// Unpacks one entry into memory, using the extractor that LoadFromPackage has set up; without one
// it throws. The filter is restored and the target cleared so that the extractor keeps no pointer
// to a stream now owned by the caller.
std::unique_ptr<TStream> ExtractToStream(const std::string& entryName) {
    TZvUnzip* unzip = SharedUnzip;
    if (!unzip) throw std::runtime_error(TZvUnzip::ErrorText(kZipMissingParameter));
    auto stream = std::make_unique<TMemoryStream>();
    const std::string savedSpec = unzip->FilesToExtract;
    unzip->FilesToExtract = entryName;
    unzip->TargetStream = stream.get();
    const int32_t result = unzip->Unzip();
    unzip->TargetStream = nullptr;
    unzip->FilesToExtract = savedSpec;
    // Exactly one entry must have been unpacked; any other result is treated as an error code.
    if (result != 1) throw std::runtime_error(TZvUnzip::ErrorText(result));
    // Unpacking leaves the position at the end, and readers start from the current position.
    stream->SetPosition(0);
    return stream;
}

Q3Player::Q3Player(TObject* owner)
    : DBObjectClass(owner), lower(std::make_unique<TMD3Model>(this)),
      upper(std::make_unique<TMD3Model>(this)), head(std::make_unique<TMD3Model>(this)), skinTextures(1) {}

Q3Player::~Q3Player() = default;

void* Q3Player::GetInterface(const TGUID& iid) {
    if (iid == IZvCharacter::IID) return static_cast<IZvCharacter*>(this);
    return DBObjectClass::GetInterface(iid);
}

void Q3Player::Export(ExportClass&) {}

// The meshes and textures are cloned with the copy as their owner, not shared. The links between
// meshes are plain pointers, so the copy's own meshes have to be linked again at the end.
std::unique_ptr<DBObjectClass> Q3Player::Clone(TObject* newOwner, bool referencesAsIndices,
                                               ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* p = ZvAs<Q3Player>(copy.get());
    if (!p) return copy;
    p->directoryPath = directoryPath;
    p->currentSkin = currentSkin;
    p->defaultSkin = defaultSkin;
    auto cloneMesh = [&](const std::unique_ptr<TMD3Model>& mesh) {
        std::unique_ptr<DBObjectClass> c = mesh->Clone(p, referencesAsIndices, nullptr);
        return std::unique_ptr<TMD3Model>(static_cast<TMD3Model*>(c.release()));
    };
    p->lower = cloneMesh(lower);
    p->upper = cloneMesh(upper);
    p->head = cloneMesh(head);
    p->animations = animations;
    p->lowerAnimation = lowerAnimation;
    p->upperAnimation = upperAnimation;
    p->walkDistance = walkDistance;
    p->scale = scale;
    p->width = width;
    p->speed = speed;
    p->minX = minX, p->minY = minY, p->minZ = minZ;
    p->maxX = maxX, p->maxY = maxY, p->maxZ = maxZ;
    p->skinTextures.clear();
    p->skinTextures.emplace_back();
    // Empty places are copied as empty, because the meshes refer to textures by place and a shift
    // would give them the wrong ones.
    for (size_t i = 1; i < skinTextures.size(); ++i) {
        std::unique_ptr<TextureClass> t;
        if (skinTextures[i]) {
            std::unique_ptr<DBObjectClass> c = skinTextures[i]->Clone(p, referencesAsIndices, nullptr);
            t.reset(static_cast<TextureClass*>(c.release()));
        }
        p->skinTextures.push_back(std::move(t));
    }
    p->skinNames = skinNames;
    if (thumbnail) p->thumbnail = std::make_unique<TBitmap>(*thumbnail);
    p->SetAnimation(upperAnimation);
    p->SetAnimation(lowerAnimation);
    p->LinkMeshes();
    // The copy's textures are chosen at its next drawing, when an uploader is at hand.
    p->pendingSkin = p->currentSkin;
    return copy;
}

// SetAnimation copies frames and speed from the animation table into the meshes, so it has to wait
// until the table and the meshes have all been read.
void Q3Player::AfterLoad() {
    DBObjectClass::AfterLoad();
    SetAnimation(upperAnimation);
    SetAnimation(lowerAnimation);
    LinkMeshes();
}

// The legs carry the torso and the torso carries the head, so drawing the legs draws the whole
// figure. Call this again whenever one of the three mesh objects is replaced, since the links
// point at the old ones.
void Q3Player::LinkMeshes() {
    lower->LinkModel("tag_torso", upper.get());
    upper->LinkModel("tag_head", head.get());
}

bool Q3Player::ImportField(const std::string& name, const ImportIndexList& indices,
                           ImportVariantClass& value) {
    auto mesh = [&](std::unique_ptr<TMD3Model>& slot) {
        // The earlier mesh is destroyed here and the new one has no links yet; AfterLoad makes
        // them once all three are in.
        slot = TakePlayerPart<TMD3Model>(value);
        slot->SetOwner(this);
    };
    auto animation = [&]() -> TQ3Animation& {
        const int32_t a = PlayerIndexAt(indices, 0);
        // Animations count from 0, unlike the texture and skin lists, which count from 1.
        if (a < 0 || a >= Q3AnimationCount) throw ERangeError();
        return animations[static_cast<size_t>(a)];
    };
    auto bound = [&]() -> double* {
        static const char* const keys[] = {"minX", "minY", "minZ", "maxX", "maxY", "maxZ"};
        double* fields[] = {&minX, &minY, &minZ, &maxX, &maxY, &maxZ};
        for (int i = 0; i < 6; ++i)
            if (name == keys[i]) return fields[i];
        // Null lets the chain of names below go on to its remaining branches.
        return nullptr;
    };
    if (name == "directoryPath") {
        directoryPath = value.AsString();
    } else if (name == "p_currentSkin") {
        currentSkin = value.AsString();
    } else if (name == "p_defaultSkin") {
        defaultSkin = value.AsString();
    } else if (name == "lower") {
        mesh(lower);
    } else if (name == "upper") {
        mesh(upper);
    } else if (name == "head") {
        mesh(head);
    } else if (name == "anim.firstFrame") {
        animation().firstFrame = value.AsInteger();
    } else if (name == "anim.numberOfFrames") {
        animation().numberOfFrames = value.AsInteger();
    } else if (name == "anim.loopingFrames") {
        animation().loopingFrames = value.AsInteger();
    } else if (name == "anim.FPS") {
        animation().FPS = value.AsInteger();
    } else if (name == "p_animLower") {
        lowerAnimation = value.AsInteger();
    } else if (name == "p_animUpper") {
        upperAnimation = value.AsInteger();
    } else if (name == "p_scale") {
        scale = ImportDistance(value);
    } else if (name == "p_width") {
        width = ImportDistance(value);
    } else if (name == "p_speed") {
        speed = ImportDistance(value);
    } else if (name == "skinTextureList.size") {
        const int32_t n =
            ListCount(value, int64_t(sizeof(void*)), skinTextureMemory, "character skin textures");
        skinTextures.clear();
        // Resets every place to empty; the textures then arrive one by one, and only for places
        // within this size.
        skinTextures.resize(static_cast<size_t>(n) + 1);
    } else if (name == "skinTextureList") {
        const int32_t i = PlayerIndexAt(indices, 0);
        if (i < 1 || static_cast<size_t>(i) >= skinTextures.size()) throw ERangeError();
        skinTextures[static_cast<size_t>(i)] = TakePlayerPart<TextureClass>(value);
        skinTextures[static_cast<size_t>(i)]->SetOwner(this);
    } else if (name == "skinList.size") {
        const int32_t n =
            ListCount(value, int64_t(sizeof(std::string)), skinNameMemory, "character skin names");
        skinNames.assign(static_cast<size_t>(n) + 1, std::string());
    } else if (name == "skinList") {
        const int32_t i = PlayerIndexAt(indices, 0);
        if (i < 1 || static_cast<size_t>(i) >= skinNames.size()) throw ERangeError();
        skinNames[static_cast<size_t>(i)] = value.AsString();
    } else if (double* b = bound()) {
        *b = ImportDistance(value);
    } else if (name == "thumbnail") {
        thumbnail = value.AsBitmap();
    } else if (name == "end") {
        // Checked at the end because the meshes and the texture list may come in either order.
        CheckSkinIndices();
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

// Every texture index in the three meshes must name a place in skinTextures. With a list of 4
// places, 1 to 3 are valid and 0 is refused.
void Q3Player::CheckSkinIndices() const {
    const int64_t count = static_cast<int64_t>(skinTextures.size()) - 1;
    for (const TMD3Model* m : {lower.get(), upper.get(), head.get()})
        for (size_t i = 0; i < m->meshes.size(); ++i) {
            const TMesh& mesh = m->meshes[i];
            for (size_t j = 1; j < mesh.textureList.size(); ++j) {
                // Said at the number, or at the list's size when the list has a place it never filled.
                const TMeshTexture& texture = mesh.textureList[j];
                const bool read = texture.textureIndexPlace.Line > 0;
                ImportCheckAt(read ? texture.textureIndexPlace : mesh.textureListPlace, *m,
                              read ? "meshes.textureList.textureIndex" : "meshes.textureList.size",
                              read ? ImportIndexList{int32_t(i), int32_t(j)} : ImportIndexList{int32_t(i)}, [&] {
                                  if (texture.textureIndex < 1 || texture.textureIndex > count) throw ERangeError();
                              });
            }
        }
}

// Out of range gives null here, as does an empty place, while GetSkinName throws. Callers must be
// ready for null.
TextureClass* Q3Player::SkinTexture(int32_t i) const {
    if (i < 1 || static_cast<size_t>(i) >= skinTextures.size()) return nullptr;
    return skinTextures[static_cast<size_t>(i)].get();
}

std::string Q3Player::GetSkinName(int32_t i) {
    if (i < 1 || static_cast<size_t>(i) >= skinNames.size()) throw ERangeError();
    return skinNames[static_cast<size_t>(i)];
}

// The box can only grow. A fresh measurement has to turn it inside out first, as ComputeBounds
// does.
void Q3Player::WidenBounds(float x, float y, float z) {
    minX = std::min<double>(minX, x), maxX = std::max<double>(maxX, x);
    minY = std::min<double>(minY, y), maxY = std::max<double>(maxY, y);
    minZ = std::min<double>(minZ, z), maxZ = std::max<double>(maxZ, z);
}

// Numbers 0 to 5 drive legs and torso together, 6 to 12 the torso alone and 13 to 24 the legs
// alone, so a gesture can run over a walk. Any other number is ignored and the running animation
// stays.
void Q3Player::SetAnimation(int32_t a) {
    if (a < 0 || a > 24) return;
    const TQ3Animation& anim = animations[static_cast<size_t>(a)];
    auto run = [&](TMD3Model& m, bool resetNext) {
        m.FPS = anim.FPS;
        m.startFrame = anim.firstFrame;
        // For an animation of one half only, the next frame jumps to the new first frame;
        // otherwise it would still lie in the old range.
        if (resetNext) m.nextFrame = anim.firstFrame;
        // Both come from the player's files: their sum may not fit.
        m.endFrame = int32_t(std::clamp<int64_t>(int64_t(anim.firstFrame) + anim.numberOfFrames,
                                                 -std::numeric_limits<int32_t>::max(),
                                                 std::numeric_limits<int32_t>::max()));
    };
    if (a <= 5) {
        run(*lower, false);
        run(*upper, false);
        lowerAnimation = upperAnimation = a;
    } else if (a <= 12) {
        run(*upper, true);
        upperAnimation = a;
    } else {
        run(*lower, true);
        lowerAnimation = a;
    }
}

// Only noted here; the meshes change skin in the next Draw, which has the uploader they need.
void Q3Player::SetCurrentSkin(const std::string& name) {
    currentSkin = name;
    pendingSkin = name;
}

void Q3Player::Animate(bool walking, double dT) {
    lower->Animate(dT);
    upper->Animate(dT);
    head->Animate(dT);
    if (!walking) return;
    // With speed 3.6 and dT 0.5 the character moves on by about 0.5.
    walkDistance += dT * speed * 0.277777778;
    // Past 4 the walk starts over at -4, and any overshoot is dropped.
    if (walkDistance > 4) walkDistance = -4;
}

void Q3Player::Draw(TZvTextureUploader& view, bool walking) {
    // Clearing the name makes this happen once per change, not at every drawing. An empty name
    // means nothing is waiting.
    if (!pendingSkin.empty()) {
        lower->SetSkin(view, pendingSkin);
        upper->SetSkin(view, pendingSkin);
        head->SetSkin(view, pendingSkin);
        pendingSkin.clear();
    }
    const bool textured = CurrentRenderPass == 0 || CurrentRenderPass == 6;
    // The meshes' front faces run clockwise; the usual order is restored at the end for whatever
    // is drawn next.
    glFrontFace(GL_CW);
    if (textured) glEnable(GL_TEXTURE_2D);
    // The calls act on a vertex from the last to the first: the mesh is turned from z up to y up,
    // lifted, scaled, made wider in x and z, and finally moved along its walk. The walk distance
    // is outside the scaling, so it does not depend on the character's size.
    glPushMatrix();
    if (walking) glTranslated(walkDistance, 0, 0);
    glScaled(width, 1, width);
    glScaled(scale, scale, scale);
    glScaled(0.025, 0.025, 0.025);
    // Puts the feet on the ground: with minZ -24 the mesh is raised by 24 of its own units. After
    // the turn its z is the height, which is why minZ is used on y.
    glTranslated(0, -minZ, 0);
    glRotated(-90, 1, 0, 0);
    lower->DrawLinked(&view, *lower, false);
    glPopMatrix();
    if (textured) glDisable(GL_TEXTURE_2D);
    glFrontFace(GL_CCW);
}

// Measures the current leg animation by running the meshes through its frames. The box starts
// inside out so that the first vertex sets every side. The legs' current and next frame are
// changed and stay at the last frame measured.
void Q3Player::ComputeBounds() {
    minX = minY = minZ = 2147483647.0;
    maxX = maxY = maxZ = -2147483647.0;
    // Only frames the legs hold can widen the box; an animation beyond them would only spin here.
    const int32_t first = std::max(lower->startFrame, 0);
    // The end frame itself is not included. Frames 90 to 129 of a mesh with 200 run from 90 to
    // 128; if the mesh has only 100, they stop at 99.
    const int32_t last = std::min(lower->endFrame - 1, lower->header.numberOfBoneFrames - 1);
    for (int32_t i = first; i <= last; ++i) {
        lower->currentFrame = i;
        lower->nextFrame = i + 1;
        lower->DrawMeshes(nullptr, true);
    }
}

namespace q3_player {

// The next whole number of a line: the digits after the next digit found; 0 when none is left.
int32_t NextNumber(const std::string& line, size_t& pos) {
    while (pos < line.size() && !(line[pos] >= '0' && line[pos] <= '9'))
        ++pos;
    int64_t n = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        n = n * 10 + (line[pos] - '0');
        // Tested after each digit, so n never grows far enough to overflow its 64 bits.
        if (n > std::numeric_limits<int32_t>::max()) throw EImportError("invalid animation number");
        ++pos;
    }
    return static_cast<int32_t>(n);
}

} // namespace q3_player

// Fills the table from the lines of the package's text file, then adjusts it in two steps: leg
// animations are renumbered and counts are reduced by one. The steps rely on entries 6 and 13
// having been read, in the order SetAnimation expects.
void Q3Player::ParseAnimationConfig(TStream& stream) {
    const int64_t size = stream.Size() - stream.Position();
    std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    if (size > 0) stream.ReadBuffer(text.data(), size);
    size_t next = 0, start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // For a last line without a line break this lands beyond the text and ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("sex") != std::string::npos || line.find("headoffset") != std::string::npos ||
            line.find("footsteps") != std::string::npos)
            continue;
        const size_t comment = line.find("//");
        // An animation line has its numbers before a trailing comment: in "0 31 0 25 // x" the
        // comment starts at place 10. Lines without a comment, or with one before place 5, hold no
        // entry.
        if (comment == std::string::npos || comment < 5) continue;
        // Lines past the table have nowhere to go.
        if (next >= animations.size()) continue;
        TQ3Animation& a = animations[next++];
        size_t pos = 0;
        a.firstFrame = NextNumber(line, pos);
        a.numberOfFrames = NextNumber(line, pos);
        a.loopingFrames = NextNumber(line, pos);
        a.FPS = NextNumber(line, pos);
    }
    // The leg animations are moved down to begin where the torso-only ones begin. If entry 6
    // starts at 90 and entry 13 at 153, the shift is 63 and entry 13 becomes 90. It has to be
    // computed before the loop, which changes entry 13.
    const int64_t skip = int64_t(animations[13].firstFrame) - animations[6].firstFrame;
    for (size_t i = 13; i < animations.size(); ++i) {
        const int64_t first = animations[i].firstFrame - skip;
        if (first < std::numeric_limits<int32_t>::min() || first > std::numeric_limits<int32_t>::max())
            throw EImportError("invalid animation number");
        animations[i].firstFrame = static_cast<int32_t>(first);
    }
    for (TQ3Animation& a : animations)
        if (a.numberOfFrames > 0) --a.numberOfFrames;
}

// Called for each name in the package listing. It learns two things: the character's folder, from
// where animation.cfg lies, and which skins have which of their three files. Entries outside the
// players' folder are ignored.
void Q3Player::ScanPackageEntry(const std::string& entryName) {
    static const std::string prefix = "models\\players\\";
    const std::string entry = Lower(Backslashed(entryName.substr(0, 260)));
    if (entry.rfind(prefix, 0) != 0) return;
    const size_t slash = entry.find_last_of('\\');
    const std::string file = entry.substr(slash + 1);
    if (file == "animation.cfg") {
        // "models/players/robot/animation.cfg" gives "robot". A file lying directly in the
        // players' folder gives an empty name.
        directoryPath =
            slash > prefix.size() ? entry.substr(prefix.size(), slash - prefix.size()) : std::string();
        return;
    }
    if (file.size() < 5 || file.compare(file.size() - 5, 5, ".skin") != 0) return;
    std::string skin = file.substr(0, file.size() - 5);
    int part = 0;
    static const char* const parts[] = {"lower_", "upper_", "head_"};
    for (int i = 0; i < 3; ++i)
        if (skin.rfind(parts[i], 0) == 0) {
            skin = skin.substr(std::char_traits<char>::length(parts[i]));
            part = i + 1;
            break;
        }
    // Place 0 is a filler, so the search starts at 1, and reaching the end means a new skin.
    size_t g = 1;
    while (g < skinGroups.size() && skinGroups[g].name != skin)
        ++g;
    if (g == skinGroups.size()) {
        skinGroups.push_back({skin});
        skinGroupCount = static_cast<int32_t>(skinGroups.size()) - 1;
    }
    if (part == 1) skinGroups[g].lowerFound = true;
    if (part == 2) skinGroups[g].upperFound = true;
    if (part == 3) skinGroups[g].headFound = true;
}

// First lists the package to find the folder and the skins, then unpacks the meshes, the animation
// table, the complete skins and the icon. A standard exception while unpacking or reading is not
// passed on but sets error, and parts loaded before it stay, so callers must look at error.
void Q3Player::LoadFromPackage(const std::string& archiveFileName) {
    error = false;
    // A path left from an earlier load would be nested into this one's.
    directoryPath.clear();
    skinGroups.assign(1, {});
    skinGroupCount = 0;
    TZvUnzip unzip;
    TZvUnzip* const previous = SharedUnzip;
    SharedUnzip = &unzip;
    // Puts the previous extractor back on every way out. It is declared after unzip and therefore
    // runs before unzip is destroyed, so SharedUnzip is not left pointing at a dead object.
    struct Restore {
        TZvUnzip* previous;
        ~Restore() { SharedUnzip = previous; }
    } restore{previous};
    unzip.OnViewReport = [this](int32_t code, pReportRec rec) {
        if (code == 0 && rec) ScanPackageEntry(rec->FileName);
    };
    unzip.ZipFileName = archiveFileName;
    unzip.View();
    unzip.OnViewReport = nullptr;
    // Until the listing is done directoryPath holds only the folder's name; from here on it is the
    // full path inside the package, ending in a backslash.
    directoryPath = "models\\players\\" + directoryPath + "\\";
    try {
        const std::pair<TMD3Model*, const char*> parts[] = {
            {lower.get(), "lower.md3"}, {upper.get(), "upper.md3"}, {head.get(), "head.md3"}};
        for (const auto& [mesh, file] : parts) {
            std::unique_ptr<TStream> s = ExtractToStream(directoryPath + file);
            mesh->LoadFromStream(*s, directoryPath + file);
        }
        std::unique_ptr<TStream> cfg = ExtractToStream(directoryPath + "animation.cfg");
        ParseAnimationConfig(*cfg);
        // Clears the frame ranges of all three meshes. The two calls below then set one torso and
        // one leg animation, while the head, which SetAnimation does not touch, stays at frame 0.
        for (TMD3Model* m : {lower.get(), upper.get(), head.get()})
            m->startFrame = m->endFrame = 0;
        SetAnimation(7);
        SetAnimation(14);
        LinkMeshes();

        for (size_t g = 1; g < skinGroups.size(); ++g) {
            const SkinGroupType& group = skinGroups[g];
            // A skin needs files for legs, torso and head. Passing over an incomplete one here
            // keeps a missing file from failing the whole load.
            if (!group.lowerFound || !group.upperFound || !group.headFound) continue;
            skinNames.push_back(group.name);
            const std::pair<TMD3Model*, const char*> skins[] = {
                {lower.get(), "lower_"}, {upper.get(), "upper_"}, {head.get(), "head_"}};
            for (const auto& [mesh, prefix] : skins) {
                std::unique_ptr<TStream> s = ExtractToStream(directoryPath + prefix + group.name + ".skin");
                mesh->LoadSkin(*s, group.name, directoryPath);
            }
        }

        thumbnail = std::make_unique<TBitmap>();
        thumbnail->SetSize(Q3ThumbnailSize, Q3ThumbnailSize);
        const std::string icon = directoryPath + "icon_default.tga";
        // The icon is optional: it is looked up first because extracting a missing entry would
        // throw and mark the load as failed.
        if (ZipContains(icon)) {
            std::unique_ptr<TStream> s = ExtractToStream(icon);
            std::vector<uint8_t> bytes(static_cast<size_t>(s->Size()));
            if (!bytes.empty()) s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            TBitmap picture;
            picture.LoadFromBytes(bytes.data(), bytes.size(), "tga");
            thumbnail->StretchDraw(picture);
        } else {
            DrawQuestionMark(*thumbnail);
        }
    } catch (const std::exception&) {
        error = true;
    }
}

// Writes a readable listing of the meshes and the animation table, replacing what the list held.
// The counts from the mesh headers and the sizes of the lists actually held are given side by
// side, so a difference can be seen.
void Q3Player::Dump(TStringList& lines) {
    lines.Clear();
    const std::pair<const char*, TMD3Model*> parts[] = {
        {"Head", head.get()}, {"Torso", upper.get()}, {"Legs", lower.get()}};
    for (const auto& [part, m] : parts) {
        lines.Add(std::string(part) + ": " + m->MD3name);
        lines.Add(Format("    Bones  = %3d", m->header.numberOfBoneFrames));
        lines.Add(Format("    Links  = %3d", m->header.numberOfLinks));
        lines.Add(Format("    Meshes = %3d", m->header.numberOfMeshes));
        lines.Add(Format("    Tags   = %3d", static_cast<int32_t>(m->tags.size())));
        lines.Add(Format("    Meshes: (%3d)", static_cast<int32_t>(m->meshes.size())));
        for (const TMesh& mesh : m->meshes) {
            lines.Add("        " + MD3FieldText(mesh.meshHeader.name, sizeof mesh.meshHeader.name));
            lines.Add(Format("            Frames    = %d", mesh.meshHeader.numberOfMeshFrames));
            lines.Add(Format("            Vertices  = %d", mesh.meshHeader.numberOfVertexes));
            lines.Add(Format("            Triangles = %d", mesh.meshHeader.numberOfTriangles));
        }
        lines.Add(" ");
    }
    lines.Add("Animation:  StartFrame NumberOfFrames LoopingFrame FPS");
    // The order must match the animation table, since each name labels the entry at its own place.
    // Animation frames are shown as adjusted by ParseAnimationConfig, not as they stand in the
    // package.
    static const char* const names[] = {"Death",   "Dead",   "Death2",  "Dead2", "Death3", "Dead 3",
                                        "Gesture", "Attack", "Attack2", "Drop",  "Raise",  "Stand",
                                        "Stand2",  "WalkC",  "Walk",    "Run",   "Back",   "Swim",
                                        "Jump",    "Land",   "Jump2",   "Land2", "Idle",   "IdleC"};
    for (size_t i = 0; i < std::size(names); ++i) {
        char name[16];
        // Pads the names to nine characters so that the numbers line up.
        std::snprintf(name, sizeof name, "%-9s", names[i]);
        const TQ3Animation& a = animations[i];
        lines.Add("    " + std::string(name) +
                  Format("%3d %3d %3d %3d", a.firstFrame, a.numberOfFrames, a.loopingFrames, a.FPS));
    }
}

MD3ListClass::MD3ListClass() : ObjectListClass(true) {
    ItemClass = &Q3Player::Class;
}

// An item that is not a character throws, so callers never get null.
Q3Player* MD3ListClass::GetItem(int32_t i) const {
    auto* player = ZvAs<Q3Player>(ObjectListClass::GetItem(i));
    if (!player) throw EInvalidCast();
    return player;
}
