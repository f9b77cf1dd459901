# Shared compile settings and the helpers every subsystem uses to declare its
# tests, benchmarks and fuzz targets.

add_library(tarvo_options INTERFACE)
target_compile_options(tarvo_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                               -Wno-missing-field-initializers)
if(TARVO_WARNINGS_AS_ERRORS)
  target_compile_options(tarvo_options INTERFACE -Werror)
endif()
if(TARVO_SANITIZE)
  # A test program's own code (target property TARVO_TEST_CODE) is checked for memory faults only:
  # the undefined-behaviour checks double its compile time at -O0, and the product's code that it
  # calls keeps them.
  target_compile_options(tarvo_options INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:TARVO_TEST_CODE>>,-fsanitize=address,-fsanitize=address$<COMMA>undefined>
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tarvo_options INTERFACE -fsanitize=address,undefined)
endif()
if(TARVO_FUZZ)
  target_compile_options(tarvo_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(tarvo_options INTERFACE -fsanitize=address,undefined)
endif()

# lld links the large test programs several times faster than the system's default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TARVO_HAVE_LLD)
if(TARVO_HAVE_LLD)
  target_link_options(tarvo_options INTERFACE -fuse-ld=lld)
endif()

# The fuzz preset builds only this target: every fuzz target and what it needs.
if(TARVO_FUZZ)
  add_custom_target(fuzzers)
endif()

# What the precompiled headers hold: the standard headers most files use, and Qt's.
set(TARVO_STD_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem>
                          <functional> <map> <memory> <mutex> <optional> <set> <span> <string>
                          <string_view> <thread> <vector>)
set(TARVO_QT_PCH_HEADERS <QAction> <QApplication> <QCheckBox> <QComboBox> <QEvent> <QFontMetrics>
                         <QGroupBox> <QHeaderView> <QImage> <QKeyEvent> <QLabel> <QLineEdit>
                         <QListWidget> <QMenu> <QMenuBar> <QMessageBox> <QMimeData> <QPainter>
                         <QPixmap> <QPlainTextEdit> <QPointer> <QPushButton> <QRadioButton>
                         <QScreen> <QScrollBar> <QSpinBox> <QString> <QStyle> <QTabWidget>
                         <QTimer> <QTreeWidget> <QWidget>)

if(TARVO_TESTS AND NOT TARVO_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)

  # Test programs check the product's code; their own code gains nothing from the optimizer but
  # takes most of the build's compile time, so it is built without it.
  set(TARVO_TEST_COMPILE_OPTIONS -O0 -fPIC)
  # Every test program reuses one precompiled GoogleTest header. A precompiled header serves only
  # compiles with the same code-generation settings: the Qt targets add -fPIC, so every test
  # program is built with it.
  set(TARVO_TEST_PCH_HEADERS <gtest/gtest.h> ${TARVO_STD_PCH_HEADERS})
  add_library(tarvo_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  set_target_properties(tarvo_test_pch PROPERTIES TARVO_TEST_CODE ON)
  target_link_libraries(tarvo_test_pch PRIVATE tarvo_options GTest::gtest)
  target_compile_options(tarvo_test_pch PRIVATE ${TARVO_TEST_COMPILE_OPTIONS})
  target_precompile_headers(tarvo_test_pch PRIVATE ${TARVO_TEST_PCH_HEADERS})
endif()

# Qt's headers take most of the compile time of every translation unit that includes them, so the
# modules built on Qt share one precompiled header for their libraries and one for their test
# programs (made on first use, where Qt's targets are known).
function(tarvo_qt_pch_targets)
  if(TARGET tarvo_qt_pch)
    return()
  endif()
  add_library(tarvo_qt_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(tarvo_qt_pch PRIVATE tarvo_options Qt6::Widgets)
  target_precompile_headers(tarvo_qt_pch PRIVATE ${TARVO_QT_PCH_HEADERS} ${TARVO_STD_PCH_HEADERS})
  if(TARGET tarvo_test_pch)
    add_library(tarvo_qt_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
    set_target_properties(tarvo_qt_test_pch PROPERTIES TARVO_TEST_CODE ON)
    target_link_libraries(tarvo_qt_test_pch PRIVATE tarvo_options GTest::gtest Qt6::Widgets)
    target_compile_options(tarvo_qt_test_pch PRIVATE ${TARVO_TEST_COMPILE_OPTIONS})
    target_precompile_headers(tarvo_qt_test_pch PRIVATE ${TARVO_TEST_PCH_HEADERS}
                                                        ${TARVO_QT_PCH_HEADERS})
  endif()
endfunction()
if(TARVO_BENCHMARKS AND NOT TARVO_FUZZ)
  find_package(benchmark REQUIRED)
endif()

# tarvo_add_test(name SOURCES ... LIBS ... [LABELS ...]): one GoogleTest program, its cases
# registered with CTest (with the labels, so that `ctest -LE label` can leave them out).
function(tarvo_add_test name)
  if(NOT TARVO_TESTS OR TARVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES TARVO_TEST_CODE ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarvo_options GTest::gtest GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${TARVO_TEST_COMPILE_OPTIONS})
  if(ARG_QT)
    tarvo_qt_pch_targets()
    target_precompile_headers(${name} REUSE_FROM tarvo_qt_test_pch)
  else()
    target_precompile_headers(${name} REUSE_FROM tarvo_test_pch)
  endif()
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# tarvo_add_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program (not run by CTest).
function(tarvo_add_benchmark name)
  if(NOT TARVO_BENCHMARKS OR TARVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarvo_options benchmark::benchmark benchmark::benchmark_main)
endfunction()

# tarvo_add_fuzzer(name SOURCES ... LIBS ...): a libFuzzer target, built only in the fuzz preset.
# CTest runs each one briefly so a crash on the seed corpus fails the build.
function(tarvo_add_fuzzer name)
  if(NOT TARVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarvo_options)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  # New inputs go to a scratch folder in the build tree; the committed seeds are only read.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME fuzz.${name}
           COMMAND ${name} -max_total_time=5 -rss_limit_mb=2048 -timeout=10 ${scratch} ${ARG_CORPUS})
endfunction()

# tarvo_module(name [SHARED] [QT] [DEPS ...] [TEST_DEPS ...]) declares a subsystem folder laid out as
#   include/  public headers          src/*.cpp    the library `name`
#   tests/*.cpp  one test program      fuzz/*.cpp   one fuzz target per file
#   bench/*.cpp  one benchmark program per file
# Sources are globbed so that adding a file needs no edit here. The library is static unless
# SHARED says that a process must hold one copy of it only (libtarvo_<name>.so). QT marks a module
# built on Qt: its files and tests use the precompiled Qt headers.
function(tarvo_module name)
  cmake_parse_arguments(ARG "SHARED;QT" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(NOT sources)
    message(STATUS "${name}: no sources yet, skipped")
    return()
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
    set_target_properties(${name} PROPERTIES OUTPUT_NAME tarvo_${name})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE tarvo_options)
  set(qt_option)
  if(ARG_QT)
    tarvo_qt_pch_targets()
    target_precompile_headers(${name} REUSE_FROM tarvo_qt_pch)
    set(qt_option QT)
  endif()

  # One test program per tests/*.cpp, so a topic builds and runs on its own.
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  foreach(src ${test_sources})
    get_filename_component(stem ${src} NAME_WE)
    tarvo_add_test(${name}_${stem} ${qt_option} SOURCES ${src} LIBS ${name} ${ARG_TEST_DEPS})
    if(TARGET ${name}_${stem})
      target_include_directories(${name}_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                        ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    endif()
  endforeach()

  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${fuzz_sources})
    get_filename_component(stem ${src} NAME_WE)
    set(corpus)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${stem})
      set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${stem})
    endif()
    tarvo_add_fuzzer(${name}_fuzz_${stem} SOURCES ${src} LIBS ${name} platform_testing CORPUS ${corpus})
    if(TARGET ${name}_fuzz_${stem})
      target_include_directories(${name}_fuzz_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    endif()
  endforeach()

  file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${bench_sources})
    get_filename_component(stem ${src} NAME_WE)
    tarvo_add_benchmark(${name}_bench_${stem} SOURCES ${src} LIBS ${name} ${ARG_TEST_DEPS})
    if(TARGET ${name}_bench_${stem})
      target_include_directories(${name}_bench_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    endif()
  endforeach()
endfunction()

# Where `cmake --install BUILD --prefix MACHINE_ROOT` lays the programs into a machine made by
# `tarvo-machine init` (drive C is the folder drives/C).
set(TARVO_INSTALLER_DIR drives/C/VKOI CACHE STRING "Machine folder of the installer's programs")
set(TARVO_EDITOR_DIR drives/C/HALVEX CACHE STRING "Machine folder of the profile editor")
set(TARVO_SYSTEM_DLL_DIR drives/C/TRV/DLL CACHE STRING "Machine folder of the system's libraries")

# tarvo_deliverable(TARGET t NAME "VKOIPRCS.EXE" [FILE path] [INSTALL_TO dir COMPONENT c])
# Records a file the build makes under the name a Tarvo program knows it by: tests find it
# through platform::testing::BuiltFile(NAME), and with INSTALL_TO it is installed into that
# folder of a machine. FILE is for a custom target's output; otherwise the target's own file.
function(tarvo_deliverable)
  cmake_parse_arguments(ARG "" "TARGET;NAME;FILE;INSTALL_TO;COMPONENT" "" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_NAME)
    message(FATAL_ERROR "tarvo_deliverable needs TARGET and NAME")
  endif()
  if(ARG_FILE)
    set(path ${ARG_FILE})
  else()
    set(path $<TARGET_FILE:${ARG_TARGET}>)
  endif()
  set_property(GLOBAL APPEND PROPERTY TARVO_DELIVERABLE_TARGETS ${ARG_TARGET})
  set_property(GLOBAL APPEND PROPERTY TARVO_DELIVERABLE_ENTRIES "    {\"${ARG_NAME}\", \"${path}\"},\n")
  if(ARG_INSTALL_TO)
    set_property(GLOBAL APPEND PROPERTY TARVO_INSTALLED_FILES ${ARG_INSTALL_TO}/${ARG_NAME})
    if(ARG_INSTALL_TO STREQUAL TARVO_SYSTEM_DLL_DIR AND NOT ARG_FILE)
      # Packages write the system library folder: a library there looks for nothing beside itself.
      set_target_properties(${ARG_TARGET} PROPERTIES INSTALL_RPATH "")
    endif()
    if(ARG_FILE)
      install(FILES ${ARG_FILE} DESTINATION ${ARG_INSTALL_TO} COMPONENT ${ARG_COMPONENT})
    else()
      install(TARGETS ${ARG_TARGET} RUNTIME DESTINATION ${ARG_INSTALL_TO} COMPONENT ${ARG_COMPONENT}
                                    LIBRARY DESTINATION ${ARG_INSTALL_TO} COMPONENT ${ARG_COMPONENT})
    endif()
  endif()
endfunction()

# tarvo_install_beside_programs(target): installs a shared library of ours into each program
# folder of the machine (the installer's and the editor's), with that folder's component.
function(tarvo_install_beside_programs target)
  foreach(place "${TARVO_INSTALLER_DIR}|installer" "${TARVO_EDITOR_DIR}|editor")
    string(REPLACE "|" ";" place ${place})
    list(GET place 0 folder)
    list(GET place 1 component)
    install(TARGETS ${target} LIBRARY DESTINATION ${folder} COMPONENT ${component})
    set_property(GLOBAL APPEND PROPERTY TARVO_INSTALLED_FILES
                 ${folder}/$<TARGET_FILE_NAME:${target}>)
  endforeach()
endfunction()

# Called once after every folder is added: the table behind platform::testing::BuiltFile, in the
# library `built_files`, which every test that runs or loads a built file links.
function(tarvo_write_built_files)
  if(NOT TARVO_TESTS AND NOT TARVO_BENCHMARKS)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY TARVO_DELIVERABLE_TARGETS)
  get_property(entries GLOBAL PROPERTY TARVO_DELIVERABLE_ENTRIES)
  string(JOIN "" rows ${entries})
  set(table ${CMAKE_BINARY_DIR}/built_files_table.cpp)
  file(GENERATE OUTPUT ${table} CONTENT "// Generated by CMake: the files the build made, by their Tarvo names.
#include \"platform/testing/built_files_table.h\"

namespace platform::testing::detail {

const std::vector<BuiltFileEntry>& BuiltFileTable() {
  static const std::vector<BuiltFileEntry> table{
${rows}  };
  return table;
}

}  // namespace platform::testing::detail
")
  add_library(built_files STATIC ${CMAKE_SOURCE_DIR}/platform/testing/built_files.cpp ${table})
  target_link_libraries(built_files PUBLIC platform_testing PRIVATE tarvo_options)
  add_dependencies(built_files ${targets})

  # A test that `cmake --install` lays every installed deliverable into a fresh machine folder.
  if(TARVO_TESTS AND NOT TARVO_FUZZ)
    get_property(installed GLOBAL PROPERTY TARVO_INSTALLED_FILES)
    add_test(NAME install.lays_out_a_machine
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                     -DMACHINE=${CMAKE_BINARY_DIR}/install-check "-DEXPECTED=${installed}"
                     -P ${CMAKE_SOURCE_DIR}/cmake/CheckInstall.cmake)
  endif()
endfunction()

# tarvo_add_help_test(target [USAGE_ERROR] [ENVIRONMENT var=value...]): `target --help` ends with 0
# and prints its usage on standard output. With USAGE_ERROR, a run without arguments ends with 2
# and standard error begins "target: usage: ".
function(tarvo_add_help_test target)
  if(NOT TARVO_TESTS OR TARVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "USAGE_ERROR" "" "ENVIRONMENT" ${ARGN})
  set(usage_error)
  if(ARG_USAGE_ERROR)
    set(usage_error -DUSAGE_ERROR=${target})
  endif()
  add_test(NAME help.${target}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> ${usage_error}
                   -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckHelp.cmake)
  if(ARG_ENVIRONMENT)
    set_tests_properties(help.${target} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
