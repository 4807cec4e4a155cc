# Holds every #include "folder/..." under src/ to the layers the build
# declares (layers.txt, one "folder=allowed;folders" line each, written by
# dm_add_layering_test). A source in a folder without a layer, or an
# include of a folder that its folder does not depend on, fails the check.
#
#   cmake -DLAYERS=build/layers.txt -DSOURCE_DIR=src -P check_layers.cmake
file(STRINGS ${LAYERS} lines)
set(folders "")
foreach(line ${lines})
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${line}")
  set(folder ${CMAKE_MATCH_1})
  string(REPLACE "/" "_" key "${folder}")
  set(allowed_${key} ${CMAKE_MATCH_2})
  list(APPEND folders ${folder})
endforeach()

set(faults 0)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.inl ${SOURCE_DIR}/*.c)
foreach(src ${sources})
  # The folder a path belongs to: ui/AREA for the windows, else its first part.
  string(REGEX MATCH "^(ui/[^/]+|[^/]+)/" _ "${src}")
  set(own ${CMAKE_MATCH_1})
  string(REPLACE "/" "_" key "${own}")
  if(NOT own OR NOT DEFINED allowed_${key})
    message("${src}: its folder has no declared layer")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${src} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(inc ${includes})
    string(REGEX MATCH "\"([^\"]+)\"" _ "${inc}")
    set(path ${CMAKE_MATCH_1})
    string(REGEX MATCH "^(ui/[^/]+|[^/]+)/" _ "${path}")
    set(target ${CMAKE_MATCH_1})
    if(NOT target OR NOT IS_DIRECTORY ${SOURCE_DIR}/${target})
      continue()  # a header beside the file, or a generated one
    endif()
    list(FIND allowed_${key} ${target} found)
    if(found EQUAL -1)
      message("${src}: includes ${path}, but ${own} does not depend on ${target}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the layering")
endif()
list(LENGTH sources n)
message("layering: ${n} sources keep to their layers")
