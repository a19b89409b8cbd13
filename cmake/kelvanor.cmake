# Shared build rules for every folder: one static library from src/, one test
# program per subfolder of tests/, and benchmarks from bench/ (built on demand).

set(KELVANOR_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata")
add_custom_target(benchmarks)

# kelvanor_unity_build(<target>): the target's sources compile KELVANOR_UNITY_BATCH_SIZE to a unit.
function(kelvanor_unity_build target)
  if(KELVANOR_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${KELVANOR_UNITY_BATCH_SIZE})
  endif()
endfunction()

# kelvanor_compile_alone(<files...>): those of the files that KELVANOR_SOURCES_COMPILED_ALONE names
# stay out of the batches.
function(kelvanor_compile_alone)
  foreach(file IN LISTS ARGN)
    file(RELATIVE_PATH from_top ${CMAKE_SOURCE_DIR} ${file})
    if(from_top IN_LIST KELVANOR_SOURCES_COMPILED_ALONE)
      set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Product code is compiled with each function and each object in a section of its own, so that
# the programs, linked with --gc-sections, hold only what they can reach; scripts/unreached then
# lists the product functions that none of them holds.
set(KELVANOR_PRODUCT_COMPILE_OPTIONS -ffunction-sections -fdata-sections)
set(KELVANOR_PRODUCT_LINK_OPTIONS -Wl,--gc-sections)

# kelvanor_library(NAME <target> [DEPS <targets...>])
# Builds src/**/*.cpp into a static library with include/ as its public headers.
function(kelvanor_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${ARG_NAME} STATIC ${sources})
  target_compile_options(${ARG_NAME} PRIVATE ${KELVANOR_PRODUCT_COMPILE_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY KELVANOR_PRODUCT_LIBRARIES ${ARG_NAME})
  kelvanor_compile_alone(${sources})
  kelvanor_unity_build(${ARG_NAME})
  target_include_directories(${ARG_NAME}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# kelvanor_program(NAME <target> SOURCES <files...>)
# One of the programs a user runs: linked with --gc-sections, and one of those whose contents
# decide which product functions are reached (scripts/unreached).
function(kelvanor_program)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${KELVANOR_PRODUCT_COMPILE_OPTIONS})
  target_link_options(${ARG_NAME} PRIVATE ${KELVANOR_PRODUCT_LINK_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY KELVANOR_PROGRAMS ${ARG_NAME})
endfunction()

# kelvanor_tests(LIB <target> [DEPS <targets...>] [GROUPS <name>=<folder>,<folder>... ...])
# Every first-level folder of tests/ becomes one test program <lib>_<folder>_tests;
# .cpp files directly in tests/ form <lib>_tests. tests/support/ is linked into all.
# A group puts the tests of its folders into one program <lib>_<name>_tests, which is linked
# once instead of once per folder; ctest still lists (and runs) each test on its own.
# kelvanor_test_program(<var> <lib> <folder>) names the program a folder's tests are in.
function(kelvanor_tests)
  cmake_parse_arguments(ARG "" "LIB" "DEPS;GROUPS" ${ARGN})
  foreach(group IN LISTS ARG_GROUPS)
    string(REPLACE "=" ";" parts "${group}")
    list(GET parts 0 group_name)
    list(GET parts 1 group_folders)
    string(REPLACE "," ";" group_folders "${group_folders}")
    foreach(folder IN LISTS group_folders)
      set(group_of_${folder} ${group_name})
    endforeach()
  endforeach()
  set(root ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  if(NOT EXISTS ${root})
    return()
  endif()
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${root}/support/*.cpp)
  set(support_target "")
  if(support)
    set(support_target ${ARG_LIB}_test_support)
    add_library(${support_target} STATIC ${support})
    target_include_directories(${support_target} PUBLIC ${root})
    target_link_libraries(${support_target} PUBLIC ${ARG_LIB} ${ARG_DEPS} GTest::gtest GTest::gmock)
  endif()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${root}/*.cpp)
  kelvanor_compile_alone(${all})
  set(areas "")
  foreach(file IN LISTS all)
    file(RELATIVE_PATH rel ${root} ${file})
    if(rel MATCHES "^(support|fixtures)/")
      continue()
    endif()
    if(rel MATCHES "^([^/]+)/")
      set(area ${CMAKE_MATCH_1})
    else()
      set(area ".")
    endif()
    string(MAKE_C_IDENTIFIER "${ARG_LIB}_${area}_tests" folder_exe)
    if(DEFINED group_of_${area})
      set(area ${group_of_${area}})
    endif()
    if(NOT area STREQUAL ".")
      string(MAKE_C_IDENTIFIER "${ARG_LIB}_${area}_tests" exe)
      set_property(GLOBAL PROPERTY KELVANOR_TEST_PROGRAM_${folder_exe} ${exe})
    endif()
    list(APPEND areas "${area}")
    string(MAKE_C_IDENTIFIER "files_${area}" var)
    list(APPEND ${var} ${file})
  endforeach()
  list(REMOVE_DUPLICATES areas)
  foreach(area IN LISTS areas)
    string(MAKE_C_IDENTIFIER "files_${area}" var)
    if(area STREQUAL ".")
      string(MAKE_C_IDENTIFIER "${ARG_LIB}_tests" exe)
    else()
      string(MAKE_C_IDENTIFIER "${ARG_LIB}_${area}_tests" exe)
    endif()
    add_executable(${exe} ${${var}})
    kelvanor_unity_build(${exe})
    target_include_directories(${exe} PRIVATE ${root} ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${exe} PRIVATE ${ARG_LIB} ${ARG_DEPS} ${support_target}
      GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      KELVANOR_TESTDATA_DIR="${KELVANOR_TESTDATA_DIR}"
      KELVANOR_TEST_SOURCE_DIR="${root}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()

function(kelvanor_test_program var lib folder)
  string(MAKE_C_IDENTIFIER "${lib}_${folder}_tests" folder_exe)
  get_property(exe GLOBAL PROPERTY KELVANOR_TEST_PROGRAM_${folder_exe})
  set(${var} "${exe}" PARENT_SCOPE)
endfunction()

# kelvanor_benchmarks(LIB <target> [DEPS <targets...>])
# Each bench/*.cpp becomes bench_<lib>_<name>, built only by the `benchmarks` target.
function(kelvanor_benchmarks)
  cmake_parse_arguments(ARG "" "LIB" "DEPS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  foreach(file IN LISTS benches)
    get_filename_component(name ${file} NAME_WE)
    string(MAKE_C_IDENTIFIER "bench_${ARG_LIB}_${name}" exe)
    add_executable(${exe} EXCLUDE_FROM_ALL ${file})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${exe} PRIVATE ${ARG_LIB} ${ARG_DEPS} benchmark::benchmark)
    target_compile_definitions(${exe} PRIVATE KELVANOR_TESTDATA_DIR="${KELVANOR_TESTDATA_DIR}")
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    add_dependencies(benchmarks ${exe})
  endforeach()
endfunction()

# kelvanor_fuzzers(LIB <target> [DEPS <targets...>])
# Each fuzz/*.cpp defines LLVMFuzzerTestOneInput and becomes fuzz_<lib>_<name>,
# linked with our mutation driver. Built only when KELVANOR_FUZZ is on
# (scripts/fuzz), with address and undefined-behaviour sanitizers.
function(kelvanor_fuzzers)
  cmake_parse_arguments(ARG "" "LIB" "DEPS" ${ARGN})
  if(NOT KELVANOR_FUZZ)
    return()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(file IN LISTS fuzzers)
    get_filename_component(name ${file} NAME_WE)
    string(MAKE_C_IDENTIFIER "fuzz_${ARG_LIB}_${name}" exe)
    add_executable(${exe} ${file} ${CMAKE_SOURCE_DIR}/cmake/fuzz_driver.cpp)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${exe} PRIVATE ${ARG_LIB} ${ARG_DEPS})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()

# kelvanor_embed_texts(TARGET <target> NAMESPACE <ns> FILES <files...>)
# Adds to the target a generated source in which each text file is a
# std::string_view constant named after the file (non-identifier characters as
# underscores, e.g. kelvanor.d.luau -> kelvanor_d_luau). The source is made
# again whenever one of the files changes.
function(kelvanor_embed_texts)
  cmake_parse_arguments(ARG "" "TARGET;NAMESPACE" "FILES" ${ARGN})
  set(names "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(base ${file} NAME)
    string(MAKE_C_IDENTIFIER "${base}" name)
    list(APPEND names ${name})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_embedded_texts.cpp)
  string(REPLACE ";" "\\;" files_arg "${ARG_FILES}")
  string(REPLACE ";" "\\;" names_arg "${names}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${ARG_NAMESPACE}
            -DFILES=${files_arg} -DNAMES=${names_arg} -P ${CMAKE_SOURCE_DIR}/cmake/embed_texts.cmake
    DEPENDS ${ARG_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_texts.cmake
    COMMENT "Embedding texts into ${ARG_TARGET}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${output})
endfunction()
