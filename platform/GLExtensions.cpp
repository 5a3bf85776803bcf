#include "platform/GLExtensions.h"

#include <cctype>
#include <cstring>

#include "platform/GLSurface.h"
#include "platform/WglStandIns.h"

namespace glext {

bool ListHasName(const std::string& list, const std::string& name) {
    if (name.empty()) return false;
    size_t pos = 0;
    while ((pos = list.find(name, pos)) != std::string::npos) {
        bool startOk = pos == 0 || list[pos - 1] == ' ';
        size_t end = pos + name.size();
        bool endOk = end == list.size() || list[end] == ' ';
        if (startOk && endOk) return true;
        pos = end;
    }
    return false;
}

struct EntryPointRow {
    const char* name;
    const char* extension;
};

// The entry points the view loads by name, with the extension that vouches for each.
constexpr EntryPointRow kEntryPointTable[] = {
    {"glGetCompressedTexImageARB", "GL_ARB_texture_compression"},
    {"glCombinerParameteriNV", "GL_NV_register_combiners"},
    {"glCombinerParameterfvNV", "GL_NV_register_combiners"},
    {"glCombinerOutputNV", "GL_NV_register_combiners"},
    {"glCombinerInputNV", "GL_NV_register_combiners"},
    {"glFinalCombinerInputNV", "GL_NV_register_combiners"},
    {"glActiveTextureARB", "GL_ARB_multitexture"},
    {"glMultiTexCoord2fARB", "GL_ARB_multitexture"},
    {"glMultiTexCoord3fARB", "GL_ARB_multitexture"},
    {"glMultiTexCoord2fvARB", "GL_ARB_multitexture"},
    {"glTexImage3D", "GL_VERSION_1_2"},
    {"glGenOcclusionQueriesNV", "GL_NV_occlusion_query"},
    {"glDeleteOcclusionQueriesNV", "GL_NV_occlusion_query"},
    {"glIsOcclusionQueryNV", "GL_NV_occlusion_query"},
    {"glBeginOcclusionQueryNV", "GL_NV_occlusion_query"},
    {"glEndOcclusionQueryNV", "GL_NV_occlusion_query"},
    {"glGetOcclusionQueryivNV", "GL_NV_occlusion_query"},
    {"glGetOcclusionQueryuivNV", "GL_NV_occlusion_query"},
    {"glGenQueriesARB", "GL_ARB_occlusion_query"},
    {"glDeleteQueriesARB", "GL_ARB_occlusion_query"},
    {"glBeginQueryARB", "GL_ARB_occlusion_query"},
    {"glEndQueryARB", "GL_ARB_occlusion_query"},
    {"glGetQueryObjectuivARB", "GL_ARB_occlusion_query"},
    {"glGenFramebuffers", "GL_ARB_framebuffer_object"},
    {"glDeleteFramebuffers", "GL_ARB_framebuffer_object"},
    {"glBindFramebuffer", "GL_ARB_framebuffer_object"},
    {"glFramebufferTexture2D", "GL_ARB_framebuffer_object"},
    {"glFramebufferRenderbuffer", "GL_ARB_framebuffer_object"},
    {"glCheckFramebufferStatus", "GL_ARB_framebuffer_object"},
    {"glGenRenderbuffers", "GL_ARB_framebuffer_object"},
    {"glDeleteRenderbuffers", "GL_ARB_framebuffer_object"},
    {"glBindRenderbuffer", "GL_ARB_framebuffer_object"},
    {"glRenderbufferStorage", "GL_ARB_framebuffer_object"},
    {"glRenderbufferStorageMultisample", "GL_ARB_framebuffer_object"},
    {"glBlitFramebuffer", "GL_ARB_framebuffer_object"},
};

std::string RequiredExtension(const std::string& entryPoint) {
    for (const auto& row : kEntryPointTable)
        if (entryPoint == row.name) return row.extension;
    return "";
}

bool ParseGLVersion(const std::string& version, int& major, int& minor) {
    size_t i = 0;
    auto number = [&](int& out) {
        if (i >= version.size() || !std::isdigit(static_cast<unsigned char>(version[i]))) return false;
        out = 0;
        while (i < version.size() && std::isdigit(static_cast<unsigned char>(version[i])) && out < 1000)
            out = out * 10 + (version[i++] - '0');
        return true;
    };
    if (!number(major)) return false;
    if (i >= version.size() || version[i] != '.') return false;
    ++i;
    return number(minor);
}

static bool GLExtensionsHas(const std::string& glExtensions, const std::string& glVersion,
                            const std::string& extension) {
    int wantMajor = 0, wantMinor = 0;
    if (extension.rfind("GL_VERSION_", 0) == 0) {
        std::string digits = extension.substr(11);
        for (char& c : digits)
            if (c == '_') c = '.';
        int major = 0, minor = 0;
        if (!ParseGLVersion(digits, wantMajor, wantMinor) || !ParseGLVersion(glVersion, major, minor))
            return false;
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    }
    return ListHasName(glExtensions, extension);
}

void* EntryPoint(const TGLSurface& surface, const std::string& glExtensions, const std::string& glVersion,
                 const std::string& name, const std::string& requiredExtension) {
    if (name.rfind("wgl", 0) == 0) {
        // Window-system names: the layer's own stand-in, while it offers the capability.
        const char* wglExtension = nullptr;
        void* standIn = wgl::StandIn(name.c_str(), &wglExtension);
        if (!standIn || !ListHasName(PlatformExtensions(surface, glExtensions, glVersion), wglExtension))
            return nullptr;
        return standIn;
    }
    std::string extension = requiredExtension.empty() ? RequiredExtension(name) : requiredExtension;
    if (extension.empty() || !GLExtensionsHas(glExtensions, glVersion, extension)) return nullptr;
    return surface.GetProcAddress(name.c_str());
}

std::string PlatformExtensions(const TGLSurface& surface, const std::string& glExtensions,
                               const std::string& glVersion) {
    // Linux has no WGL. The view decides its features by testing WGL names,
    // so the layer names each capability that it really provides in their place
    // and the view's own tests run unchanged.
    std::string names;
    // The layer hands the view this very string, as wglGetExtensionsStringARB would.
    names += "WGL_ARB_extensions_string ";
    // Every format of the backend is described by its attributes
    // (TGLConfigChooser::Describe) and chosen by them (ChooseMultisample).
    names += "WGL_ARB_pixel_format ";
    // Only when the backend really has multisampled formats for the view.
    if (surface.Chooser().HasMultisample()) names += "WGL_ARB_multisample ";
    // Off-screen render targets are framebuffer objects in the view's own
    // context; they stand in for pbuffers where the context can make them.
    if (GLExtensionsHas(glExtensions, glVersion, "GL_ARB_framebuffer_object") ||
        GLExtensionsHas(glExtensions, glVersion, "GL_VERSION_3_0"))
        names += "WGL_ARB_pbuffer ";
    return names;
}

} // namespace glext
