# The tiers of src/, lowest first: the one place that orders the libraries. Folders joined by "," share a
# tier and do not include each other. A library links the tier right below it (and so, transitively,
# everything lower); an include pointing up a tier fails the tier check (tests/tiers).
set(PIXHOARD_TIERS
    base
    model
    ops
    net
    capture,editors,platform
    video,widgets
    engine
    ui
    app)

# These build without Qt Widgets, so their tests need no display; the tier check holds them to it.
set(PIXHOARD_NO_WIDGET_FOLDERS base model ops net engine app)

# pixhoard_<last folder name>: a folder named ops builds pixhoard_ops.
function(pixhoard_tier_library_name folder out)
  get_filename_component(_leaf ${folder} NAME)
  set(${out} pixhoard_${_leaf} PARENT_SCOPE)
endfunction()

# Adds the folders of src/ tier by tier; a folder that does not exist yet is skipped.
macro(pixhoard_add_tiers)
  set(PIXHOARD_TIER_LIBS_BELOW "")
  foreach(_tier IN LISTS PIXHOARD_TIERS)
    string(REPLACE "," ";" _folders ${_tier})
    set(_tier_libs "")
    foreach(_folder IN LISTS _folders)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/CMakeLists.txt)
        add_subdirectory(${_folder})
        pixhoard_tier_library_name(${_folder} _lib)
        list(APPEND _tier_libs ${_lib})
      endif()
    endforeach()
    if(_tier_libs)
      set(PIXHOARD_TIER_LIBS_BELOW ${_tier_libs})
    endif()
  endforeach()
endmacro()

# pixhoard_library(name LIBS outside-libraries...): the library of the current folder from every source in
# it. It links the tier below on its own; only outside libraries are named here.
function(pixhoard_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  pixhoard_tier_library_name(${_folder} _expected)
  if(NOT name STREQUAL _expected)
    message(FATAL_ERROR "src/${_folder} must build ${_expected}, not ${name}")
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_sources})
  if(PIXHOARD_TIER_LIBS_BELOW)
    target_link_libraries(${name} PUBLIC ${PIXHOARD_TIER_LIBS_BELOW})
  else()
    # The lowest tier hands the include root to everything above it.
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE pixhoard_warnings)
  target_precompile_headers(${name} PRIVATE ${PIXHOARD_PCH_CORE})
endfunction()
