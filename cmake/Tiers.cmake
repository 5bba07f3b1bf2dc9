# The tiers of src/, lowest first: the one place that orders the libraries. Folders joined by "," share a
# tier and neither include nor link each other. Each folder's CMakeLists names the libraries it uses itself
# (PUBLIC where its headers expose them); the tier check (tests/tiers) fails on an include or a link that
# points up a tier or across to a sibling, and on a use of a folder that is not linked. The order is declared
# here rather than derived from the links, so that a link added in the wrong direction fails the check instead
# of quietly reordering the tiers.
set(PIXHOARD_TIERS
    base
    model,screen
    ops
    net
    capture,editors,platform
    video,widgets
    engine
    ui
    app)

# These build without Qt Widgets, so their tests need no widget toolkit: the tier check holds them to it in
# their includes and in their links, through the libraries they link. The start-up tier (app) is not among
# them: it creates the QApplication and the windows, so it links ui and, with it, Qt Widgets.
set(PIXHOARD_NO_WIDGET_FOLDERS base model screen ops net engine)

# pixhoard_<last folder name>: a folder named ops builds pixhoard_ops.
function(pixhoard_tier_library_name folder out)
  get_filename_component(_leaf ${folder} NAME)
  set(${out} pixhoard_${_leaf} PARENT_SCOPE)
endfunction()

# Adds the folders of src/ tier by tier; a folder that does not exist yet is skipped.
macro(pixhoard_add_tiers)
  foreach(_tier IN LISTS PIXHOARD_TIERS)
    string(REPLACE "," ";" _folders ${_tier})
    foreach(_folder IN LISTS _folders)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/CMakeLists.txt)
        add_subdirectory(${_folder})
      endif()
    endforeach()
  endforeach()
endmacro()

# pixhoard_library(name [PUBLIC libraries...] [PRIVATE libraries...]): the library of the current folder from
# every source in it, linking the pixhoard and outside libraries it uses: PUBLIC those its headers expose,
# PRIVATE those only its sources use. Nothing is linked on its own.
function(pixhoard_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pixhoard_library(${name}): name each library under PUBLIC or PRIVATE")
  endif()
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  pixhoard_tier_library_name(${_folder} _expected)
  if(NOT name STREQUAL _expected)
    message(FATAL_ERROR "src/${_folder} must build ${_expected}, not ${name}")
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_sources})
  if(name STREQUAL "pixhoard_base")
    # The lowest tier hands the include root to everything that links it.
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} pixhoard_warnings)
  target_precompile_headers(${name} PRIVATE ${PIXHOARD_PCH_CORE})
endfunction()
