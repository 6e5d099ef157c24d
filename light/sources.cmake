# The light sources: environments (from EXR files and the built-in studio),
# area, distant and point lights, and the distributions that sample them.
# A library of pure maths and file reading, with no knowledge of scenes or
# renderers.
find_package(OpenEXR REQUIRED)

set(_vek_light_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(vek_light_sources STATIC
  ${_vek_light_dir}/distribution.cpp
  ${_vek_light_dir}/environment.cpp
  ${_vek_light_dir}/studio.cpp
  ${_vek_light_dir}/area_lights.cpp)
target_include_directories(vek_light_sources PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vek_light_sources PUBLIC OpenEXR::OpenEXR)

if(VEK_BUILD_TESTS)
  vek_add_test(light_sources_test
    ${_vek_light_dir}/distribution_test.cpp
    ${_vek_light_dir}/environment_test.cpp
    ${_vek_light_dir}/studio_test.cpp
    ${_vek_light_dir}/area_lights_test.cpp
    LIBS vek_light_sources)
endif()
