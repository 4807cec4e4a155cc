# Helpers that keep each subsystem's build in its own folder.
#
# dm_subsystem(NAME [DEPENDS sub...] [LIBS lib...])
#   A static library dm_NAME from every .cpp in the calling folder. DEPENDS
#   names lower subsystems (their dm_ targets), which is how the direction of
#   dependence is kept: a subsystem can only include what it depends on.
function(dm_subsystem name)
  cmake_parse_arguments(A "" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(dm_${name} STATIC ${srcs})
  target_include_directories(dm_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(d ${A_DEPENDS})
    target_link_libraries(dm_${name} PUBLIC dm_${d})
  endforeach()
  if(A_LIBS)
    target_link_libraries(dm_${name} PUBLIC ${A_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY DM_CORE_SUBSYSTEMS dm_${name})
  set_property(GLOBAL APPEND PROPERTY DM_CORE_FOLDERS ${name})
  # What the folder may include: itself and everything its dependencies may.
  set(allowed ${name})
  foreach(d ${A_DEPENDS})
    get_property(below GLOBAL PROPERTY DM_LAYER_${d})
    list(APPEND allowed ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  dm_layer(${name} ALLOWS ${allowed})
endfunction()

# dm_layer(FOLDER ALLOWS folder...)
#   Records which folders of src/ the sources of FOLDER may include from;
#   the layering test (cmake/check_layers.cmake) holds every #include of
#   src/ to these lists.
function(dm_layer folder)
  cmake_parse_arguments(A "" "" "ALLOWS" ${ARGN})
  set_property(GLOBAL PROPERTY DM_LAYER_${folder} ${A_ALLOWS})
  set_property(GLOBAL APPEND PROPERTY DM_LAYERED_FOLDERS ${folder})
endfunction()

# dm_ui_area(NAME [DEPENDS area...])
#   One area of the windows, src/ui/NAME: its sources join dmui, and it may
#   include the whole core, itself and the areas it names.
function(dm_ui_area name)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  set_property(GLOBAL APPEND PROPERTY DM_UI_SOURCES ${srcs})
  get_property(core GLOBAL PROPERTY DM_CORE_FOLDERS)
  set(allowed ${core} ui/${name})
  foreach(d ${A_DEPENDS})
    list(APPEND allowed ui/${d})
  endforeach()
  dm_layer(ui/${name} ALLOWS ${allowed})
endfunction()

# dm_add_layering_test()
#   The test "layering": fails when a file of src/ includes a header of a
#   folder its own folder does not depend on. Called once every folder has
#   recorded its layer.
function(dm_add_layering_test)
  get_property(folders GLOBAL PROPERTY DM_LAYERED_FOLDERS)
  set(text "")
  foreach(f ${folders})
    get_property(allowed GLOBAL PROPERTY DM_LAYER_${f})
    string(APPEND text "${f}=${allowed}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${text}")
  add_test(NAME layering
    COMMAND ${CMAKE_COMMAND} -DLAYERS=${CMAKE_BINARY_DIR}/layers.txt -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
            -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(layering PROPERTIES LABELS unit)
endfunction()

# dm_unit_test(NAME LIBS lib...)
#   One GoogleTest binary unit_NAME from every *_test.cpp in the calling
#   folder, each test registered with ctest under the label "unit".
function(dm_unit_test name)
  cmake_parse_arguments(A "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(unit_${name} ${srcs})
  target_link_libraries(unit_${name} PRIVATE ${A_LIBS} dm_testsupport GTest::gtest_main)
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  gtest_discover_tests(unit_${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES LABELS "${A_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# dm_fuzz_target(NAME SOURCE LIBS lib...)
#   With DM_FUZZ a libFuzzer binary; otherwise a replay binary that feeds
#   every file of tests/fuzz/corpus/NAME to the target, run as a test with
#   the label "fuzz".
function(dm_fuzz_target name source)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE ${A_LIBS})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  if(DM_FUZZ)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set(dict)
    if(EXISTS ${PROJECT_SOURCE_DIR}/tests/fuzz/dict/${name}.dict)
      set(dict -dict=${PROJECT_SOURCE_DIR}/tests/fuzz/dict/${name}.dict)
    endif()
    add_test(NAME fuzz_${name}
      COMMAND fuzz_${name} -max_total_time=${DM_FUZZ_SECONDS} -seed=${DM_FUZZ_SEED} -rss_limit_mb=2048 ${dict}
              -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-${name}- ${CMAKE_BINARY_DIR}/fuzz-corpus/${name} ${corpus})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  else()
    target_sources(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME fuzz_${name} COMMAND fuzz_${name} ${corpus})
  endif()
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
endfunction()
