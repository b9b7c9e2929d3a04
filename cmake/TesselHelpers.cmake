# tessel_gtest(NAME <name> SOURCES <files...> LIBS <targets...>
#              [PARTS <gtest filter>...])
# Builds one GoogleTest binary and registers it with CTest: as one test when
# all its cases are short, else each case apart. Cases are discovered when
# CTest runs, so a sanitizer build's binaries are never executed during the
# build itself. With PARTS, the binary runs as one test per filter,
# <name>_1, <name>_2 and so on: cases that each take seconds spread over
# the cores, and each part stays well within the time limit of one test on
# a busy machine.
function(tessel_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;PARTS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    TESSEL_SHARED_DATA_DIR="${TESSEL_SHARED_DATA_DIR}"
    TESSEL_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TESSEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TESSEL_SYSTEM_PYTHON="${TESSEL_SYSTEM_PYTHON}"
    TESSEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(TESSEL_TEST_PCH)
    tessel_test_pch(${T_NAME})
  endif()
  tessel_gtest_schedule(${T_NAME} properties ${T_SOURCES})
  if(properties)
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${properties})
  elseif(T_PARTS)
    set(part 0)
    foreach(filter IN LISTS T_PARTS)
      math(EXPR part "${part} + 1")
      add_test(NAME ${T_NAME}_${part} COMMAND ${T_NAME} --gtest_filter=${filter})
    endforeach()
  else()
    # Cases that take a fraction of a second run in one process: starting a
    # sanitized binary and scanning it for leaks at exit costs more than
    # most of them, once per case. The long cases keep a process each so
    # that they spread over the cores.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
endfunction()

# tessel_test_pch(<target>)
# Compiles the target's files with one precompiled header of GoogleTest and
# the standard library, shared by every test binary: parsing and
# instantiating them took about a fifth of compiling a test file. A shared
# header needs the same code model everywhere, and the Qt tests must be
# position independent, so every test file is.
function(tessel_test_pch TARGET)
  if(NOT TARGET tessel_test_pch)
    set(anchor ${CMAKE_BINARY_DIR}/tessel_test_pch.cc)
    file(CONFIGURE OUTPUT ${anchor} CONTENT "// Holds the tests' precompiled header.\n")
    add_executable(tessel_test_pch ${anchor})
    target_link_libraries(tessel_test_pch PRIVATE GTest::gmock GTest::gtest_main)
    target_compile_options(tessel_test_pch PRIVATE -fPIC)
    target_precompile_headers(tessel_test_pch PRIVATE
      <gmock/gmock.h> <gtest/gtest.h>
      <algorithm> <cstdint> <functional> <map> <memory> <set> <sstream> <string> <vector>)
  endif()
  target_compile_options(${TARGET} PRIVATE -fPIC)
  target_precompile_headers(${TARGET} REUSE_FROM tessel_test_pch)
endfunction()

# tessel_gtest_schedule(<target> <out-var> <sources...>)
# CTest properties for the cases of a test binary, read from what its sources
# include. A fresh build has no timings yet, so the long cases are named here
# to start first: those reading the cached Monaco database (after the setup
# test that makes it) and those building history databases.
function(tessel_gtest_schedule TARGET OUT)
  set(properties "")
  foreach(source IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    if(NOT EXISTS ${source})
      continue()
    endif()
    file(STRINGS ${source} monaco REGEX "cached_database\\.h|monaco_database(_test)?\\.h")
    file(STRINGS ${source} history REGEX "history_database\\.h")
    if(monaco AND TARGET tessel_db_builder)
      tessel_reads_cached_databases(${TARGET})
      set(properties PROPERTIES FIXTURES_REQUIRED monaco_database COST 60)
      break()
    elseif(history)
      set(properties PROPERTIES COST 30)
    endif()
  endforeach()
  set(${OUT} ${properties} PARENT_SCOPE)
endfunction()

# tessel_reads_cached_databases(<target>)
# Names the libraries that make cached test databases to the target, so all
# binaries of one build share one copy of each (cached_database.h).
function(tessel_reads_cached_databases TARGET)
  target_compile_definitions(${TARGET} PRIVATE TESSEL_DATABASE_MAKERS="$<TARGET_FILE:tessel_db_builder>:$<TARGET_FILE:tessel_elements>:$<TARGET_FILE:tessel_storage>")
endfunction()

# tessel_fuzz(NAME <name> SOURCES <files...> LIBS <targets...> [ARGS <fuzzer flags...>]
#             [SEEDS <kind> | SEED_WRITER <program target>])
# A libFuzzer target; only built when TESSEL_FUZZ is on. Each target also gets
# a short, bounded CTest run (label "fuzz") and joins the target fuzz_targets.
# SEEDS names the layout in which fuzz/make_seeds.py writes a seed corpus from
# samples/ and the shared data at build time; SEED_WRITER names a program that
# writes the corpus into the folder it is given. The bounded run starts from
# the corpus and keeps what it finds in a work folder of its own, emptied
# before each run.
set(TESSEL_FUZZ_SECONDS 10 CACHE STRING "Length of each bounded fuzz run in the tests")
function(tessel_fuzz)
  cmake_parse_arguments(F "" "NAME;SEEDS;SEED_WRITER" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  add_dependencies(fuzz_targets ${F_NAME})
  if(F_SEEDS OR F_SEED_WRITER)
    set(seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds/${F_NAME})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/work/${F_NAME})
    if(F_SEED_WRITER)
      add_custom_command(OUTPUT ${seeds}.stamp
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${seeds}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
        COMMAND ${F_SEED_WRITER} ${seeds}
        COMMAND ${CMAKE_COMMAND} -E touch ${seeds}.stamp
        DEPENDS ${F_SEED_WRITER}
        COMMENT "Seed corpus for ${F_NAME}")
    else()
      add_custom_command(OUTPUT ${seeds}.stamp
        COMMAND ${TESSEL_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/fuzz/make_seeds.py
                ${F_SEEDS} ${seeds} ${CMAKE_SOURCE_DIR} ${TESSEL_SHARED_DATA_DIR}
        COMMAND ${CMAKE_COMMAND} -E touch ${seeds}.stamp
        DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/make_seeds.py ${CMAKE_SOURCE_DIR}/samples/town.osh
        COMMENT "Seed corpus for ${F_NAME}")
    endif()
    add_custom_target(${F_NAME}_seeds ALL DEPENDS ${seeds}.stamp)
    add_dependencies(${F_NAME} ${F_NAME}_seeds)
    add_test(NAME ${F_NAME}_bounded_run
      COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && exec \"$0\" \"$@\""
              $<TARGET_FILE:${F_NAME}> ${work} ${seeds}
              -max_total_time=${TESSEL_FUZZ_SECONDS} -seed=1 -close_fd_mask=1 ${F_ARGS})
  else()
    add_test(NAME ${F_NAME}_bounded_run
      COMMAND ${F_NAME} -max_total_time=${TESSEL_FUZZ_SECONDS} -seed=1 -close_fd_mask=1 ${F_ARGS})
  endif()
  set_tests_properties(${F_NAME}_bounded_run PROPERTIES LABELS fuzz)
endfunction()

# tessel_registering_library(<name> <sources...>)
# A library whose statements, evaluators or formats join the language by
# registering static maker objects that no code names. Its sources are built
# into the archive <name>_archive; everything links the interface target
# <name>, which hands the whole archive to the linker, so no maker is
# dropped, also when the library comes in through another one. Declare what
# the library itself links on <name>_archive. Built as a shared object
# (TESSEL_SHARED_ENGINE), it is loaded whole anyway; it must only not be
# dropped as unneeded by a program that names none of its symbols.
function(tessel_registering_library NAME)
  add_library(${NAME}_archive ${TESSEL_ENGINE_LIBRARY} ${ARGN})
  target_include_directories(${NAME}_archive PUBLIC ${CMAKE_SOURCE_DIR})
  add_library(${NAME} INTERFACE)
  if(TESSEL_SHARED_ENGINE)
    target_link_options(${NAME} INTERFACE "LINKER:--no-as-needed")
    target_link_libraries(${NAME} INTERFACE ${NAME}_archive)
  else()
    target_link_libraries(${NAME} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${NAME}_archive>")
  endif()
endfunction()
