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
# Two rules look at the code itself (outside comments):
#   - only src/git/ speaks libgit2: a file elsewhere that names one of its functions (as
#     libgit2's headers in GIT2_INCLUDE_DIR declare them; our own git_… names are no
#     concern) breaks it;
#   - a module's `detail` namespace is its own: another module naming it (`gui::detail::…`
#     outside src/gui/) breaks it.
# Run as `cmake -DSOURCE_DIR=<folder holding src/> -DGIT2_INCLUDE_DIR=<folder holding git2.h>
# -P check_include_rules.cmake`. Prints one line per broken rule, then "include rules: N
# violations", and fails when N is not 0.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
if(NOT GIT2_INCLUDE_DIR OR NOT EXISTS ${GIT2_INCLUDE_DIR}/git2.h)
  message(FATAL_ERROR "GIT2_INCLUDE_DIR does not name a folder holding libgit2's git2.h")
endif()

# libgit2's functions: every name its headers declare with GIT_EXTERN, each kept as a
# variable `libgit2_function_<name>` so that a name is looked up, not searched for.
file(GLOB_RECURSE git2_headers ${GIT2_INCLUDE_DIR}/git2/*.h)
set(libgit2_functions 0)
foreach(header IN LISTS git2_headers)
  file(STRINGS ${header} declarations REGEX "^[ \t]*GIT_EXTERN[ \t]*\\(")
  foreach(declaration IN LISTS declarations)
    if(declaration MATCHES "^[ \t]*GIT_EXTERN[ \t]*\\([^;]*\\)[ \t]*([A-Za-z_][A-Za-z_0-9]*)[ \t]*\\(")
      set(libgit2_function_${CMAKE_MATCH_1} TRUE)
      math(EXPR libgit2_functions "${libgit2_functions} + 1")
    endif()
  endforeach()
endforeach()
if(libgit2_functions EQUAL 0)
  message(FATAL_ERROR "no libgit2 function is declared under ${GIT2_INCLUDE_DIR}/git2")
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

  # One read of the file for every rule: its #include lines, and as its code the lines that
  # may name a libgit2 function or a detail namespace, without their comments (what a
  # comment says is no use of anything).
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]|git(err)?_|detail"
    ENCODING UTF-8)
  set(includes "")
  set(code "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      list(APPEND includes "${line}")
    else()
      string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/|//.*$" " " line "${line}")
      string(APPEND code "${line}\n")
    endif()
  endforeach()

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

  string(REGEX MATCH "^[^/]+" module "${path}")
  if(NOT module STREQUAL "git")
    # Whole identifiers, so that `my_git_…` is not taken for `git_…`.
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*" names "${code}")
    list(FILTER names INCLUDE REGEX "^git(err)?_")
    list(REMOVE_DUPLICATES names)
    foreach(name IN LISTS names)
      if(libgit2_function_${name})
        report(${source} "uses libgit2 outside src/git" "${name}")
      endif()
    endforeach()
  endif()

  string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9:]*::detail::[A-Za-z_][A-Za-z_0-9]*|[A-Za-z_][A-Za-z_0-9:]*::detail[^A-Za-z_0-9:]"
    details "${code}")
  list(REMOVE_DUPLICATES details)
  foreach(use IN LISTS details)
    string(REGEX REPLACE "[^A-Za-z_0-9:]$" "" use "${use}")
    string(REGEX REPLACE "::detail(::.*)?$" "" owner "${use}")
    # The unit of the namespace: `workspace::<folder>` is a page's or a workspace folder's,
    # another is the top-level module of its name; one of no module of ours is not checked.
    string(REPLACE "::" ";" parts "${owner}")
    list(GET parts 0 first)
    set(owner_unit "")
    if(first STREQUAL "workspace")
      list(LENGTH parts count)
      if(count GREATER 1)
        list(GET parts 1 second)
        if(IS_DIRECTORY ${SOURCE_DIR}/src/pages/${second})
          set(owner_unit "pages/${second}")
        elseif(IS_DIRECTORY ${SOURCE_DIR}/src/workspace/${second})
          set(owner_unit "workspace/${second}")
        endif()
      endif()
    elseif(first IN_LIST modules OR IS_DIRECTORY ${SOURCE_DIR}/src/${first})
      set(owner_unit "${first}")
    endif()
    if(NOT owner_unit STREQUAL "" AND NOT owner_unit STREQUAL module AND NOT owner_unit STREQUAL unit)
      report(${source} "${unit} uses the detail namespace of ${owner_unit}" "${use}")
    endif()
  endforeach()
endforeach()

message("include rules: ${violations} violations")
if(violations GREATER 0)
  message(FATAL_ERROR "the module rules are broken")
endif()
