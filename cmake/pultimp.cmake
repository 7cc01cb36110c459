# Shared build rules: every folder is one library, its *_test.cpp files are one test binary.

set(PULTIMP_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
if(PULTIMP_WERROR)
  list(APPEND PULTIMP_WARNINGS -Werror)
endif()

if(PULTIMP_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis loses track in instrumented code: it reports reads behind checked
    # lengths as out of bounds and moved std::variant members as uninitialized. The normal
    # build keeps both warnings.
    list(APPEND PULTIMP_WARNINGS -Wno-array-bounds -Wno-maybe-uninitialized)
  endif()
endif()
if(PULTIMP_FUZZ)
  # Instrument every library for coverage; the fuzz targets add the libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(pultimp_warnings target)
  target_compile_options(${target} PRIVATE ${PULTIMP_WARNINGS})
endfunction()

# pultimp_folder_library(NAME [DEPS ...] [TEST_DEPS ...] [EXCLUDE file.cpp ...]) -- builds the folder's *.cpp (tests excluded) into
# library NAME and its *_test.cpp into NAME_tests, linked with DEPS, GoogleTest and the shared
# test main that starts a QApplication.
function(pultimp_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(REMOVE_ITEM sources ${tests})
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources} ${headers} ${resources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    pultimp_warnings(${name})
  else()
    add_library(${name} INTERFACE ${headers})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(tests AND PULTIMP_TESTS)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} pultimp_testsupport GTest::gtest)
    pultimp_warnings(${name}_tests)
    # ctest passes only the first ENVIRONMENT entry through gtest_discover_tests; the paths also
    # go in as the defaults of test_paths.h.
    target_compile_definitions(${name}_tests PRIVATE PULTIMP_DEFAULT_SAMPLES_DIR="${PULTIMP_SAMPLES_DIR}"
      PULTIMP_DEFAULT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name}_tests
      DISCOVERY_TIMEOUT 60
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PULTIMP_SAMPLES=${PULTIMP_SAMPLES_DIR};PULTIMP_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# Where the real-world sample documents lie (beside the project, never copied into it).
get_filename_component(PULTIMP_SAMPLES_DIR "${PROJECT_SOURCE_DIR}/../shared/samples" ABSOLUTE)
# A worktree one level deeper (/work/wt/<name>) finds them one folder further up.
if(NOT EXISTS "${PULTIMP_SAMPLES_DIR}")
  get_filename_component(PULTIMP_SAMPLES_DIR "${PROJECT_SOURCE_DIR}/../../shared/samples" ABSOLUTE)
endif()
