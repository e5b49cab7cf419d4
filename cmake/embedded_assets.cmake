# norla_embed_assets(<out_var> MANIFEST <file> NAMESPACE <ns> HEADER <header>)
# Generates a C++ source holding the files a manifest names (lines "<path> <file under
# node_modules/>", which scripts/setup installs) and sets <out_var> to its path, for a
# module's SOURCES. Only the manifest's files are compiled in.
function(norla_embed_assets out_var)
  cmake_parse_arguments(E "" "MANIFEST;NAMESPACE;HEADER" "" ${ARGN})
  set(node_modules ${CMAKE_SOURCE_DIR}/node_modules)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E_MANIFEST})
  file(STRINGS ${E_MANIFEST} lines REGEX "^[^#]")
  set(sources "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^ ]+ +" "" source "${line}")
    list(APPEND sources ${node_modules}/${source})
  endforeach()
  get_filename_component(stem ${E_HEADER} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${stem}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${E_MANIFEST} -DNODE_MODULES=${node_modules} -DOUTPUT=${output}
            -DNAMESPACE=${E_NAMESPACE} -DHEADER=${E_HEADER} -P ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
    DEPENDS ${E_MANIFEST} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake ${sources}
    COMMENT "Embedding assets of ${E_MANIFEST}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
