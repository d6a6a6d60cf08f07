# Helpers that give every target of ours the same warnings, precompiled
# headers and include root. Third-party headers are included as SYSTEM so
# warnings-as-errors applies to our code only.

include(${CMAKE_CURRENT_LIST_DIR}/QvVersion.cmake)

set(QV_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
# In a unity build every source is an included file, where GCC takes a class
# derived from a file-local type (a test fixture in an anonymous namespace)
# for one defined in a header.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QV_WARNINGS -Wno-subobject-linkage)
endif()

# The heavy, stable headers almost every unit includes.
set(QV_PCH_HEADERS <QString> <QStringList> <QList> <QVariant> <QHash> <memory> <vector> <functional>)

function(qv_apply_common target)
  target_compile_options(${target} PRIVATE ${QV_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  # A precompiled header pays off only where several compiles share it; for a
  # one-file test program it costs one more compile and ~150 MB of disk. A
  # unity build compiles a target's sources in batches of 8, each reading the
  # headers once: measured in the sanitizer build, the header cost as much
  # as it saved in platform/rtl (24 sources, 5 compiles) and saved 7% in
  # foundation (39), so there only targets of more than 24 sources get one.
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources count)
  set(least 3)
  if(CMAKE_UNITY_BUILD)
    set(least 25)
  endif()
  if(NOT count LESS least)
    target_precompile_headers(${target} PRIVATE ${QV_PCH_HEADERS})
  endif()
endfunction()

# qv_add_library(name SOURCES ... [LIBS ...])
function(qv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  qv_apply_common(${name})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# qv_add_module(name OUTPUT_NAME n FOR library SOURCES ... [LIBS ...] [LINK_OPTIONS ...])
# A module loaded at run time (platform/rtl/LoadableModule.h):
# QvDlls/lib<n>.so beside the programs, exporting only what it marks for
# export, every symbol it uses found at link. Whatever links the library FOR
# builds it.
function(qv_add_module name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;FOR" "SOURCES;LIBS;LINK_OPTIONS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QvDlls
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--no-undefined ${ARG_LINK_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  qv_stamp_version(${name})
  add_dependencies(${ARG_FOR} ${name})
endfunction()

# qv_add_program(name SOURCES ... [LIBS ...] [VERSION version])
# VERSION: the program's own version (default: the project's).
function(qv_add_program name)
  cmake_parse_arguments(ARG "" "VERSION" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qv_apply_common(${name})
  if(ARG_VERSION)
    qv_stamp_version(${name} ${ARG_VERSION})
  else()
    qv_stamp_version(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# qv_add_test(name [GUI] SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest executable per unit; tests run with a private HOME, XDG
# folders and registry root (see tests/support/TestMain.cpp) and Qt's
# offscreen platform.
function(qv_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qv_apply_common(${name})
  qv_stamp_version(${name})
  if(ARG_GUI)
    set(support qv_testsupport_gui)
  else()
    set(support qv_testsupport)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${support} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
