#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "view/opengl/Texture.h"

// A billboard tree type: its picture and height range. Placed billboard trees refer to it.
class TreeClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TreeClass)
public:
    // As the scene reader makes it: no picture, heights 0.
    explicit TreeClass(TObject* owner);
    // From a tree picture: heights 3 and 5, the picture's texture numbered index.
    TreeClass(TObject* owner, int32_t index, const std::string& pictureFile);
    ~TreeClass() override;

    std::unique_ptr<TextureClass> texture;
    int32_t minHeight = 0;
    int32_t maxHeight = 0;

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};
