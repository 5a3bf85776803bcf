#include "alignment/sections/SectionList.h"
#include "foundation/archive/Compress.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "project/ProjectClass.h"

std::unique_ptr<SectionListClass> ProjectClass::ReadSectionList(const std::string& fileName) {
    TFileStream file(fileName, TFileStream::fmOpenRead);
    TMemoryStream expanded;
    TStream* text = &file;
    const size_t dot = fileName.find_last_of("./\\");
    if (dot != std::string::npos && fileName[dot] == '.' && SameText(fileName.substr(dot), ".RSC")) {
        TZvCompress expander;
        expander.UseStream = true;
        expander.InputStream = &file;
        expander.OutputStream = &expanded;
        expander.Decompress();
        expanded.Seek(0, TSeekOrigin::soBeginning);
        text = &expanded;
    }
    ImportClass reader(*text);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    auto* list = ZvAs<SectionListClass>(top.get());
    if (!list) throw EImportError("invalid file");
    top.release();
    return std::unique_ptr<SectionListClass>(list);
}
