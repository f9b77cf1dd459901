# tarvo_absolute_paths(out a.res b.res ...): the paths made absolute against the calling folder.
function(tarvo_absolute_paths out)
  set(paths)
  foreach(path ${ARGN})
    get_filename_component(absolute ${path} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND paths ${absolute})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# tarvo_add_resource_library(TARGET name OUTPUT_NAME "VKOIPII.DLL" SOURCES a.res b.res ...)
#
# Builds a resource library: the resource compiler (tools/rc) compiles the sources into one
# resource blob and a C++ file that embeds it; that file becomes a shared object under the name
# the system loads it by. Sources are relative to the calling folder. Images named in a source
# ("file" images) are looked for beside it and should be listed in DEPENDS.
function(tarvo_add_resource_library)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_NAME" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_OUTPUT_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "tarvo_add_resource_library needs TARGET, OUTPUT_NAME and SOURCES")
  endif()
  tarvo_absolute_paths(sources ${ARG_SOURCES})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_resources.cpp)
  add_custom_command(OUTPUT ${generated}
                     COMMAND tarvo_rc --cpp ${generated} ${sources}
                     DEPENDS tarvo_rc ${sources} ${ARG_DEPENDS}
                     COMMENT "Compiling the resources of ${ARG_OUTPUT_NAME}"
                     VERBATIM)
  add_library(${ARG_TARGET} SHARED ${generated})
  # The whole name is the system's ("VKOIPII.DLL"): no "lib" before it, no ".so" after it.
  set_target_properties(${ARG_TARGET} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME} PREFIX "" SUFFIX ""
                                                 CXX_VISIBILITY_PRESET hidden)
endfunction()

# tarvo_add_resource_ids(TARGET name HEADER dir/name_ids.h [NAMESPACE a::b] SOURCES ids.res ...)
#
# The ids that the sources name ("define" statements) as a C++ header of constants in NAMESPACE,
# written by the resource compiler at build time into the build tree. The interface library `name`
# puts the header on the include path of what links it (#include "dir/name_ids.h") and has it
# written before that is compiled. The resource libraries that use the names list the same sources
# first among theirs.
function(tarvo_add_resource_ids)
  cmake_parse_arguments(ARG "" "TARGET;HEADER;NAMESPACE" "SOURCES" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_HEADER OR NOT ARG_SOURCES)
    message(FATAL_ERROR "tarvo_add_resource_ids needs TARGET, HEADER and SOURCES")
  endif()
  tarvo_absolute_paths(sources ${ARG_SOURCES})
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_include)
  set(header ${include_dir}/${ARG_HEADER})
  get_filename_component(header_dir ${header} DIRECTORY)
  file(MAKE_DIRECTORY ${header_dir})
  set(namespace_option)
  if(ARG_NAMESPACE)
    set(namespace_option --ids-namespace ${ARG_NAMESPACE})
  endif()
  add_custom_command(OUTPUT ${header}
                     COMMAND tarvo_rc --ids-header ${header} ${namespace_option} ${sources}
                     DEPENDS tarvo_rc ${sources}
                     COMMENT "Writing the resource ids ${ARG_HEADER}"
                     VERBATIM)
  add_custom_target(${ARG_TARGET}_header DEPENDS ${header})
  add_library(${ARG_TARGET} INTERFACE)
  target_include_directories(${ARG_TARGET} INTERFACE ${include_dir})
  # An interface library builds nothing itself: whatever links it waits for the header.
  add_dependencies(${ARG_TARGET} ${ARG_TARGET}_header)
endfunction()
