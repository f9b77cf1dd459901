#include "editor/windows/editor_resources.h"

#include <optional>
#include <string>
#include <tuple>

#include "editor/code_page_text.h"
#include "platform/process.h"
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

// A language library is code that runs in the editor before the administrator has logged on.
// It comes only from the program's own directory, never from the data directory or from where
// the setting points: a name with a drive, a directory or ".." is refused.
bool IsPlainName(std::string_view name) {
  return !name.empty() && LastPathSeparator(name) == std::string_view::npos &&
         name.find(':') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// The library's path in the program's directory; ".DLL" is added to a name without an extension.
std::optional<std::string> LibraryPath(std::string_view name) {
  std::string path;
  if (!IsPlainName(name) || platform::Failed(platform::ProgramDirectory(path)))
    return std::nullopt;
  if (LastPathSeparator(path) != path.size() - 1)
    path += '\\';
  path += name;
  if (name.find('.') == std::string_view::npos)
    path += ".DLL";
  return path;
}

}  // namespace

EditorResources& EditorResources::current() {
  static EditorResources resources;
  return resources;
}

EditorResources::EditorResources() {
  // Compiled into the program from sources the build checks: it always loads.
  std::ignore = builtIn_.loadBlob(BuiltInBlob());
}

bool EditorResources::useLanguage(std::string_view name) {
  language_.unload();
  const auto path = LibraryPath(name);
  return path && !platform::Failed(language_.load(*path));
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
