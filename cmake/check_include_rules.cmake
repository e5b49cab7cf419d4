# Checks the module layering by the #include lines of a source tree:
#   - a page (src/pages/<page>/) never includes another page, except the modules that
#     pages share (github_shared, and the todo view a page embeds), which include no page
#     themselves;
#   - the data services of src/workspace/ (api, stores, config, telemetry, navigation, core,
#     common) include neither the widget kit nor a page;
#   - src/ui/ includes neither the backend client (workspace/api) nor a page.
# Run as `cmake -DSOURCE_DIR=<folder holding src/> -P check_include_rules.cmake`. Prints one
# line per broken rule, then "include rules: N violations", and fails when N is not 0.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(data_services api stores config telemetry navigation core common)
set(shared_by_pages github_shared interactive_rebase_todo_view)
set(violations 0)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
list(SORT sources)
foreach(source IN LISTS sources)
  set(page "")
  set(layer "")
  if(source MATCHES "^src/pages/([^/]+)/")
    set(page ${CMAKE_MATCH_1})
  elseif(source MATCHES "^src/workspace/([^/]+)/")
    if(CMAKE_MATCH_1 IN_LIST data_services)
      set(layer data_service)
    endif()
  elseif(source MATCHES "^src/ui/")
    set(layer ui)
  endif()
  if(page STREQUAL "" AND layer STREQUAL "")
    continue()
  endif()

  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    set(reason "")
    if(included MATCHES "^pages/([^/]+)/")
      set(shared_helper FALSE)
      if(NOT page STREQUAL "" AND CMAKE_MATCH_1 IN_LIST shared_by_pages AND NOT page IN_LIST shared_by_pages)
        set(shared_helper TRUE)
      endif()
      if(NOT CMAKE_MATCH_1 STREQUAL page AND NOT shared_helper)
        set(reason "includes a page")
        if(NOT page STREQUAL "")
          set(reason "includes another page")
        endif()
      endif()
    elseif(layer STREQUAL "data_service" AND included MATCHES "^kit/")
      set(reason "a data service includes the widget kit")
    elseif(layer STREQUAL "ui" AND included MATCHES "^workspace/api/")
      set(reason "ui includes the backend client")
    endif()
    if(NOT reason STREQUAL "")
      message("${source}: ${reason}: \"${included}\"")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

message("include rules: ${violations} violations")
if(violations GREATER 0)
  message(FATAL_ERROR "the module layering is broken")
endif()
