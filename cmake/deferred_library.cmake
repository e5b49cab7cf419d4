# norla_deferred_library(<name> <imported target>)
# A static library that stands in for a shared library the start does not need: it
# defines every function the library exports as a jump through a table, and the first
# call of any of them loads the library (dlopen, into the global scope, as linking would)
# and looks the functions up. The program then carries no dependency on the library, so
# the dynamic loader neither maps nor relocates it, nor the libraries it brings, before
# `main`. The headers and compile flags are the imported target's; only functions are
# covered, so code that uses one of the library's variables fails to link. x86-64 only:
# elsewhere the target simply links the library.
#
# Either way "deferred/<name>.h" declares the library as `platform::deferred::<name>`
# (src/platform/deferred/deferred_library.h), for code that loads it before its first call
# so that a library that cannot be loaded is an error instead of the stubs' panic.
#
# The generated files come from the templates in deferred_library/: the stubs and their
# shared path (stubs.S.in), the library's record (stubs.cpp.in, or linked.cpp.in where no
# stubs are made) and its header (library.h.in). Every deferred library is declared in
# src/platform/deferred/CMakeLists.txt; its README says how one is added or upgraded.

# Stubs are made where this is true; elsewhere, or with the tools missing, the library is
# linked.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" AND CMAKE_NM AND CMAKE_OBJDUMP)
  set(NORLA_DEFERRED_STUBS ON)
  enable_language(ASM)
else()
  set(NORLA_DEFERRED_STUBS OFF)
endif()

function(norla_deferred_library name imported)
  set(templates ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/deferred_library)
  add_library(${name} INTERFACE)
  string(MAKE_C_IDENTIFIER ${name} id)
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_include)
  configure_file(${templates}/library.h.in ${include_dir}/deferred/${name}.h @ONLY)
  target_include_directories(${name} INTERFACE ${include_dir})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name})
  get_target_property(location ${imported} IMPORTED_LOCATION)
  if(NOT location)
    # pkg-config's imported targets name the library by its full path.
    get_target_property(links ${imported} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(link MATCHES "\\.so(\\.[0-9]+)*$")
        set(location ${link})
        break()
      endif()
    endforeach()
  endif()
  if(NOT NORLA_DEFERRED_STUBS OR NOT location)
    configure_file(${templates}/linked.cpp.in ${source}.cpp @ONLY)
    add_library(${name}_stubs STATIC ${source}.cpp)
    target_link_libraries(${name}_stubs PRIVATE platform_deferred)
    target_link_libraries(${name} INTERFACE ${imported} ${name}_stubs platform_deferred)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${location})
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${location} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed OR NOT headers MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "norla_deferred_library(${name}): no soname in ${location}")
  endif()
  set(soname ${CMAKE_MATCH_1})
  get_filename_component(folder ${location} DIRECTORY)
  execute_process(COMMAND ${CMAKE_NM} -D --defined-only ${location} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "norla_deferred_library(${name}): cannot list the symbols of ${location}")
  endif()
  # "<address> T <name>[@[@]<version>]": functions and indirect functions, each once.
  string(REGEX MATCHALL "[0-9a-f]+ [Ti] [A-Za-z_][A-Za-z0-9_]*" entries "${symbols}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-f]+ [Ti] " "" function "${entry}")
    list(APPEND names ${function})
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(LENGTH names count)
  # One line per function for the template's `deferred_function` macro.
  set(functions "")
  set(index 0)
  foreach(function IN LISTS names)
    string(APPEND functions "    deferred_function ${function}, ${index}\n")
    math(EXPR index "${index} + 1")
  endforeach()
  configure_file(${templates}/stubs.cpp.in ${source}.cpp @ONLY)
  configure_file(${templates}/stubs.S.in ${source}_stubs.S @ONLY)
  add_library(${name}_stubs STATIC ${source}.cpp ${source}_stubs.S)
  target_link_libraries(${name}_stubs PRIVATE platform_deferred)
  target_link_libraries(${name} INTERFACE ${name}_stubs platform_deferred)
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value ${imported} ${property})
    if(value)
      set_property(TARGET ${name} APPEND PROPERTY ${property} ${value})
    endif()
  endforeach()
  get_target_property(includes ${imported} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    set_property(TARGET ${name} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${includes})
  endif()
endfunction()
