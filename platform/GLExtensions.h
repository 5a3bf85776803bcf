#pragma once
#include <string>

class TGLSurface;

// Extension queries for the current context of a surface.
namespace glext {

// True when name occurs in the space-separated list as a whole word.
bool ListHasName(const std::string& list, const std::string& name);

// The extension, or "GL_VERSION_x_y" for core functions, that makes an
// entry point of the view's table usable; "" for names not in the table.
std::string RequiredExtension(const std::string& entryPoint);

// The backend's address of a GL function, but only when its extension is in
// glExtensions (or the context's version is high enough). Mesa hands out
// non-null stubs for anything asked, so the address alone proves nothing.
// An empty requiredExtension looks the name up with RequiredExtension;
// names that need none there and are not listed give nullptr. Names of WGL
// functions give the layer's stand-ins (WglStandIns.h) for the capabilities
// PlatformExtensions names.
void* EntryPoint(const TGLSurface& surface, const std::string& glExtensions, const std::string& glVersion,
                 const std::string& name, const std::string& requiredExtension = "");

// The names of the window-system capabilities this layer provides for the
// surface, in the form a WGL extension string has (each name followed by a
// blank). The view appends it to GL_EXTENSIONS and tests names in it.
std::string PlatformExtensions(const TGLSurface& surface, const std::string& glExtensions,
                               const std::string& glVersion);

// Major and minor number at the start of a GL_VERSION string ("4.5 (Compat...").
bool ParseGLVersion(const std::string& version, int& major, int& minor);

} // namespace glext
