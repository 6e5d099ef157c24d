# Project-wide helpers: one call builds a module like a plug-in, one declares a
# plug-in of the pack, one declares a test.

set(VEK_HOST_SOURCES
  ${PROJECT_SOURCE_DIR}/host/binding.cpp
  ${PROJECT_SOURCE_DIR}/host/loader.cpp
  ${PROJECT_SOURCE_DIR}/host/exports.cpp)

set(VEK_PLUGINS "" CACHE INTERNAL "every plug-in target")

# Every declaration shipped beside its module; what reads declarations depends on it.
add_custom_target(vek_declarations)

# vek_add_module(<name> <sources...> [SHADER <shader name>] [DIRECTORY <folder>]
#                [DECLARATION <file.mi>] [OWN_EXPORTS | NO_BINDING])
# A module built like a plug-in (the pack's plug-ins, the test probes, the
# benchmarks' nodes): one shared library without a "lib" prefix, holding the
# binding layer, built with hidden visibility, without exceptions and type
# information, linking against nothing but the C and mathematics libraries.
# SHADER is the name its exports take (default <name>); DIRECTORY where it lands
# (default the plug-in folder); DECLARATION its `declare shader` file, copied
# beside it, where a host looks for it. OWN_EXPORTS: the module writes its own
# _init, _exit and _version (the binding layer is still compiled in);
# NO_BINDING: it writes every export itself (modules a host must refuse).
function(vek_add_module name)
  cmake_parse_arguments(M "OWN_EXPORTS;NO_BINDING" "SHADER;DIRECTORY;DECLARATION" "" ${ARGN})
  set(host_sources ${VEK_HOST_SOURCES})
  if(M_NO_BINDING)
    set(host_sources "")
  elseif(M_OWN_EXPORTS)
    list(FILTER host_sources EXCLUDE REGEX "/exports\\.cpp$")
  endif()
  if(NOT M_SHADER)
    set(M_SHADER ${name})
  endif()
  if(NOT M_DIRECTORY)
    set(M_DIRECTORY ${VEK_PLUGIN_DIR})
  endif()
  add_library(${name} MODULE ${M_UNPARSED_ARGUMENTS} ${host_sources})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${M_DIRECTORY}
    RUNTIME_OUTPUT_DIRECTORY ${M_DIRECTORY})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE VEK_SHADER_NAME=${M_SHADER})
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  if(WIN32)
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  elseif(NOT VEK_SANITIZE)
    # Everything a module needs from outside is resolved at link time except the
    # host, which it reaches by name at run time.
    target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--as-needed)
  endif()
  if(M_DECLARATION)
    get_filename_component(source ${M_DECLARATION} ABSOLUTE)
    get_filename_component(file ${source} NAME)
    add_custom_command(OUTPUT ${M_DIRECTORY}/${file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${M_DIRECTORY}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${M_DIRECTORY}/${file}
      DEPENDS ${source} COMMENT "Declaration ${file}")
    add_custom_target(${name}_declaration ALL DEPENDS ${M_DIRECTORY}/${file})
    add_dependencies(${name} ${name}_declaration)
    add_dependencies(vek_declarations ${name}_declaration)
  endif()
endfunction()

# vek_add_plugin(<ShaderName> <sources...>)
# A plug-in of the pack: a module named after its shader that exports exactly
# its shader, _init, _exit, _version and miSetModuleHandle, in the plug-in
# folder with its declaration <ShaderName>.mi beside it.
function(vek_add_plugin name)
  vek_add_module(${name} ${ARGN} DECLARATION ${CMAKE_CURRENT_SOURCE_DIR}/${name}.mi)
  set(VEK_PLUGINS ${VEK_PLUGINS} ${name} CACHE INTERNAL "every plug-in target")
endfunction()

# vek_add_test(<name> <sources...> [PLUGIN] [LIBS <libs...>] [LABELS <labels...>])
# PLUGIN: the test loads built plug-ins through the recording host of tests/support.
# LABELS: ctest labels of every test in it (`bound`: seconds in a plain build,
# minutes under the sanitizers, whose step skips them).
function(vek_add_test name)
  cmake_parse_arguments(T "PLUGIN" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    VEK_PLUGIN_DIR="${VEK_PLUGIN_DIR}"
    VEK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VEK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(VEK_SANITIZE)
    target_compile_definitions(${name} PRIVATE VEK_SANITIZED=1)
  endif()
  if(T_PLUGIN)
    target_link_libraries(${name} PRIVATE vek_plugin_testing)
    add_dependencies(${name} vek_test_modules)
  endif()
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    # Under wine every start of a program costs about half a second: one test
    # entry runs the whole program, through CMAKE_CROSSCOMPILING_EMULATOR.
    add_test(NAME ${name} COMMAND ${name})
    if(T_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
  elseif(T_LABELS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
