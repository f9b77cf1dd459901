#include "editor/windows/editor_resources.h"

#include <string>

#include "platform/res/resource_blob.h"

// The built-in English resources, compiled into the program from the editor's resource source.
extern "C" const unsigned char* TarvoResourceBlob(unsigned long* size);

namespace editor::app::windows {
namespace {

std::string BuiltInBlob() {
  unsigned long size = 0;
  const unsigned char* bytes = TarvoResourceBlob(&size);
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::string LibraryFileName(std::string_view name) {
  std::string file(name);
  const auto lastBackslash = file.find_last_of("\\/:");
  const auto lastDot = file.rfind('.');
  if (lastDot == std::string::npos ||
      (lastBackslash != std::string::npos && lastDot < lastBackslash))
    file += ".DLL";
  return file;
}

}  // namespace

EditorResources& EditorResources::current() {
  static EditorResources resources;
  return resources;
}

EditorResources::EditorResources() {
  builtIn_.loadBlob(BuiltInBlob());
}

bool EditorResources::useLanguage(std::string_view name,
                                  std::span<const std::string> searchDirectories) {
  language_.unload();
  return language_.load(LibraryFileName(name), searchDirectories) == platform::Error::None;
}

void EditorResources::useBuiltIn() {
  language_.unload();
}

// A language library answers for every id it carries; the built-in resources fill in what a
// library (perhaps of an older program) lacks.
template <typename Loader>
bool EditorResources::lookUp(Loader load) const {
  if (language_.isLoaded() && load(language_) == platform::res::ResourceError::None)
    return true;
  return load(builtIn_) == platform::res::ResourceError::None;
}

std::string EditorResources::text(ResourceId id) const {
  std::string out;
  if (!lookUp([&](const platform::res::ResourceLibrary& l) { return l.loadString(id, out); }))
    out.clear();
  return out;
}

bool EditorResources::menu(ResourceId id, platform::win::MenuTemplate& out) const {
  return lookUp([&](const platform::res::ResourceLibrary& l) { return l.loadMenu(id, out); });
}

bool EditorResources::accelerators(ResourceId id, platform::win::AcceleratorTable& out) const {
  return lookUp(
      [&](const platform::res::ResourceLibrary& l) { return l.loadAccelerators(id, out); });
}

bool EditorResources::helpTable(ResourceId id, platform::res::HelpTable& out) const {
  return lookUp([&](const platform::res::ResourceLibrary& l) { return l.loadHelpTable(id, out); });
}

bool EditorResources::icon(ResourceId id, platform::res::Image& out) const {
  return lookUp([&](const platform::res::ResourceLibrary& l) { return l.loadIcon(id, out); });
}

std::string Text(ResourceId id) {
  return EditorResources::current().text(id);
}

}  // namespace editor::app::windows
