# Checks the module layering by the #include lines ("" and <>) of a source tree. Every
# top-level module of src/, every folder of src/workspace/ and every page has a rank; a
# file includes only its own module or one of a lower rank:
#   - pages include the modules that pages share (github_shared, and the todo view a page
#     embeds), which rank below them, but never another page;
#   - the data services of src/workspace/ (core, common, telemetry, api, stores, config,
#     navigation) stand on gui: besides lower data services they include only modules
#     ranked no higher than gui (no kit, no ui, no other widget module);
#   - a module, workspace folder or page missing from the ranks is a violation too, so a
#     new one is ranked when it is added.
# Run as `cmake -DSOURCE_DIR=<folder holding src/> -P check_include_rules.cmake`. Prints one
# line per broken rule, then "include rules: N violations", and fails when N is not 0.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Lowest first; the units of one rank (comma-separated) include none of each other.
# "pages/*" stands for every page not named before it.
set(ranks
  "platform"
  "buffer,git,syntax,gui"
  "kit"
  "terminal,gfm_markdown_viewer,ui"
  "workspace/core"
  "workspace/common,workspace/telemetry"
  "workspace/api"
  "workspace/stores,workspace/config"
  "workspace/navigation"
  "editor"
  "workspace/actions,workspace/auth_callback,workspace/app_update,workspace/crash_report,workspace/feedback_dialog,workspace/status_bar"
  "workspace/palette,workspace/shortcuts,workspace/sign_in"
  "workspace/app_menus,workspace/globals"
  "pages/github_shared,pages/interactive_rebase_todo_view"
  "pages/*"
  "shell"
  "norla")
set(data_services workspace/core workspace/common workspace/telemetry workspace/api workspace/stores
  workspace/config workspace/navigation)

set(rank 0)
set(modules "")
foreach(units IN LISTS ranks)
  string(REPLACE "," ";" units "${units}")
  foreach(unit IN LISTS units)
    if(unit STREQUAL "pages/*")
      set(rank_of_any_page ${rank})
    else()
      set(rank_of_${unit} ${rank})
    endif()
    string(REGEX REPLACE "/.*" "" module "${unit}")
    list(APPEND modules ${module})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
list(REMOVE_DUPLICATES modules)

# The unit a path under src/ (or an included path) belongs to: its top-level module, or
# for workspace and pages the folder below it. Empty for a path outside our modules.
function(unit_of path out)
  string(REGEX MATCH "^[^/]+" module "${path}")
  if(NOT module IN_LIST modules AND NOT IS_DIRECTORY ${SOURCE_DIR}/src/${module})
    set(${out} "" PARENT_SCOPE)
  elseif(module STREQUAL "workspace" OR module STREQUAL "pages")
    string(REGEX MATCH "^[^/]+/[^/]+" unit "${path}")
    set(${out} "${unit}" PARENT_SCOPE)
  else()
    set(${out} "${module}" PARENT_SCOPE)
  endif()
endfunction()

# The rank of a unit, or empty when it has none.
function(rank_of unit out)
  if(DEFINED rank_of_${unit})
    set(${out} ${rank_of_${unit}} PARENT_SCOPE)
  elseif(unit MATCHES "^pages/")
    set(${out} ${rank_of_any_page} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(violations 0)
macro(report source reason included)
  message("${source}: ${reason}: \"${included}\"")
  math(EXPR violations "${violations} + 1")
endmacro()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
list(SORT sources)
foreach(source IN LISTS sources)
  string(REGEX REPLACE "^src/" "" path "${source}")
  unit_of("${path}" unit)
  rank_of("${unit}" rank)
  if(rank STREQUAL "")
    report(${source} "has no rank" "${unit}")
    continue()
  endif()

  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^\">]*)[\">].*$" "\\1" included "${line}")
    unit_of("${included}" target)
    if(target STREQUAL "" OR target STREQUAL unit)
      continue()
    endif()
    rank_of("${target}" target_rank)
    if(target_rank STREQUAL "")
      report(${source} "includes ${target}, which has no rank" "${included}")
    elseif(target_rank GREATER rank)
      report(${source} "${unit} includes ${target}, a higher rank" "${included}")
    elseif(target_rank EQUAL rank)
      if(unit MATCHES "^pages/" AND target MATCHES "^pages/")
        report(${source} "includes another page" "${included}")
      else()
        report(${source} "${unit} includes ${target}, of its own rank" "${included}")
      endif()
    elseif(unit IN_LIST data_services AND NOT target IN_LIST data_services AND target_rank GREATER rank_of_gui)
      report(${source} "the data service ${unit} includes ${target}, above gui" "${included}")
    endif()
  endforeach()
endforeach()

message("include rules: ${violations} violations")
if(violations GREATER 0)
  message(FATAL_ERROR "the module layering is broken")
endif()
