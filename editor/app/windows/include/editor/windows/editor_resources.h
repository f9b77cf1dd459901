// The editor's current resource library: every string, menu, accelerator table, help table and
// icon is looked up here by id. The English resources are built into the program; a language
// library named by the "Language" setting can take their place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/windows/editor_ids.h"
#include "platform/res/resource_library.h"
#include "platform/res/resource_types.h"
#include "platform/win/menu_template.h"

namespace editor::app::windows {

// The program's own name as a language: the built-in English resources.
inline constexpr std::string_view kBuiltInLanguage = "TALVIREN";
// The German language library.
inline constexpr std::string_view kGermanLanguage = "TALVIREG";

class EditorResources {
 public:
  static EditorResources& current();

  // Loads the language library `name` (".DLL" is added to a name without an extension) from the
  // program's own directory; from then on ids are looked up there first. False (built-in
  // resources only) when it cannot be loaded or `name` holds a drive, a directory or "..".
  bool useLanguage(std::string_view name);
  void useBuiltIn();
  bool languageLoaded() const { return language_.isLoaded(); }

  // Empty when no library has the text.
  std::string text(ResourceId id) const;
  bool menu(ResourceId id, platform::win::MenuTemplate& out) const;
  bool accelerators(ResourceId id, platform::win::AcceleratorTable& out) const;
  bool helpTable(ResourceId id, platform::res::HelpTable& out) const;
  bool icon(ResourceId id, platform::res::Image& out) const;

 private:
  EditorResources();
  template <typename Loader>
  bool lookUp(Loader load) const;

  platform::res::ResourceLibrary builtIn_;
  platform::res::ResourceLibrary language_;
};

// Shorthand for EditorResources::current().text(id).
std::string Text(ResourceId id);

}  // namespace editor::app::windows
