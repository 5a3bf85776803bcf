/*
 * Builds, copies and imports a tree type that owns its texture. A tree either starts empty and is
 * filled field by field through ImportField, or comes complete from a picture file. Clone copies
 * deeply, so the copy and the original never share a texture.
 */
#include "scenery/TreeClass.h"

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"

ZV_DEFINE_CLASS(TreeClass, DBObjectClass)

TreeClass::TreeClass(TObject* owner) : DBObjectClass(owner) {}

TreeClass::TreeClass(TObject* owner, int32_t index, const std::string& pictureFile)
    : DBObjectClass(owner), minHeight(3), maxHeight(5) {
    texture = TextureClass::CreateFromFile(this, index, pictureFile);
}

TreeClass::~TreeClass() = default;

std::unique_ptr<DBObjectClass> TreeClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    // The base clone decides the type of the new object; heights and picture are copied only when
    // it is a TreeClass.
    if (auto* tree = ZvAs<TreeClass>(copy.get())) {
        tree->minHeight = minHeight;
        tree->maxHeight = maxHeight;
        if (texture) {
            std::unique_ptr<DBObjectClass> picture = texture->Clone(tree, referencesAsIndices, nullptr);
            tree->texture.reset(static_cast<TextureClass*>(picture.release()));
        }
    }
    return copy;
}

bool TreeClass::ImportField(const std::string& name, const ImportIndexList& indices,
                            ImportVariantClass& value) {
    if (name == "texture") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        // Checked before the release: on a wrong type the object still frees itself and the old
        // texture stays in place.
        if (!ZvAs<TextureClass>(object.get())) throw EInvalidCast();
        texture.reset(static_cast<TextureClass*>(object.release()));
    } else if (name == "minHeight") {
        minHeight = value.AsInteger();
    } else if (name == "maxHeight") {
        maxHeight = value.AsInteger();
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}
