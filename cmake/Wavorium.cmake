# Build settings shared by every folder: warnings, sanitizers and the folder-library helper.

add_compile_options(-Wall -Wextra)
# Aggregates written with designated initialisers leave the members they do not name to their
# defaults, which GCC 12 reports under -Wextra.
add_compile_options(-Wno-missing-field-initializers)

if(WAVORIUM_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(WAVORIUM_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT WAVORIUM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "WAVORIUM_SANITIZE must be '', 'address' or 'thread'")
endif()

if(WAVORIUM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "WAVORIUM_FUZZ needs clang (CXX=clang++)")
  endif()
  # Instrument everything for coverage; the targets add the fuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# wavorium_folder_library(NAME [DEPS ...]): the static library of one folder of the tree,
# built from every .cpp file in the folder. A folder with no sources yet is an interface
# library, so the layers above can already name it.
function(wavorium_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# wavorium_test_folder(LABEL [DEPS ...]): one GoogleTest program per tests/<folder>, built from
# every .cpp directly in that folder, each test registered with CTest under the folder's label.
# Files named *_e2e_test.cpp (tests that drive whole programs) form a second program,
# test_<label>_e2e, whose tests also carry the label e2e.
# Programs that tests start as peers live in tests/<folder>/peers/, one .cpp each.
function(wavorium_test_folder label)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB peers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/peers/*.cpp)
  set(peer_targets)
  foreach(peer ${peers})
    get_filename_component(peer_name ${peer} NAME_WE)
    add_executable(${label}_peer_${peer_name} ${peer})
    target_link_libraries(${label}_peer_${peer_name} PRIVATE ${ARG_DEPS} GTest::gtest)
    target_include_directories(${label}_peer_${peer_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
    set_target_properties(${label}_peer_${peer_name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/peers
      OUTPUT_NAME ${label}_${peer_name})
    list(APPEND peer_targets ${label}_peer_${peer_name})
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(e2e_sources ${sources})
  list(FILTER e2e_sources INCLUDE REGEX "_e2e_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_e2e_test\\.cpp$")
  if(sources)
    wavorium_test_program(test_${label} "${label}" "${sources}" "${ARG_DEPS}" "${peer_targets}")
  endif()
  if(e2e_sources)
    wavorium_test_program(test_${label}_e2e "${label};e2e" "${e2e_sources}" "${ARG_DEPS}" "${peer_targets}")
  endif()
endfunction()

# One GoogleTest program of a test folder, its tests registered under the labels.
function(wavorium_test_program name labels sources deps peer_targets)
  add_executable(${name} ${sources} $<TARGET_OBJECTS:test_support>)
  target_link_libraries(${name} PRIVATE ${deps} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    WAVORIUM_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    WAVORIUM_TEST_PEERS="${CMAKE_BINARY_DIR}/tests/peers"
    WAVORIUM_BINARY_DIR="${CMAKE_BINARY_DIR}"
    WAVORIUM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(peer_targets)
    add_dependencies(${name} ${peer_targets})
  endif()
  gtest_discover_tests(${name}
    TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 60
    EXTRA_ARGS --gtest_color=no)
  # Labelled after discovery: a list of labels does not pass through the discovery's properties.
  # Under the thread sanitizer the tests (and the programs they start) take its suppressions of
  # host libraries.
  set(environment "")
  if(WAVORIUM_SANITIZE STREQUAL "thread")
    set(environment " ENVIRONMENT \"TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan_suppressions.txt\"")
  endif()
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_script}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\"${environment})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# wavorium_ship(TARGET name | FILE path  AS path/in/install/folder  [SETUP]  [DEPENDS targets...]):
# the one way a folder puts a file into the product package. TARGET ships a built target's file,
# FILE a file of the tree or of the build (DEPENDS names the targets that make it). SETUP marks
# the package's setup library. `package` (wavorium_package) lays them out in build/package/.
function(wavorium_ship)
  cmake_parse_arguments(ARG "SETUP" "TARGET;FILE;AS" "DEPENDS" ${ARGN})
  if(NOT ARG_AS OR (NOT ARG_TARGET AND NOT ARG_FILE) OR (ARG_TARGET AND ARG_FILE))
    message(FATAL_ERROR "wavorium_ship(TARGET name | FILE path AS path [SETUP] [DEPENDS ...])")
  endif()
  if(ARG_AS MATCHES "(^|/)\\.\\.?(/|$)|^/|\\\\|\\|")
    message(FATAL_ERROR "wavorium_ship: ${ARG_AS} is not a path under the install folder")
  endif()
  if(ARG_TARGET)
    set(source "$<TARGET_FILE:${ARG_TARGET}>")
    set_property(GLOBAL APPEND PROPERTY WAVORIUM_PACKAGE_DEPENDS ${ARG_TARGET})
  else()
    get_filename_component(source "${ARG_FILE}" ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY WAVORIUM_PACKAGE_FILES "${source}")
  endif()
  set_property(GLOBAL APPEND PROPERTY WAVORIUM_PACKAGE_DEPENDS ${ARG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY WAVORIUM_PACKAGE_LINES "${source}|${ARG_AS}")
  if(ARG_SETUP)
    set_property(GLOBAL PROPERTY WAVORIUM_PACKAGE_SETUP "${ARG_AS}")
  endif()
endfunction()

# wavorium_package(PROVIDER name PRODUCT name FOLDER device-folder): after every folder is added,
# the target `package` that lays out build/package/ (the install folder's tree and package.txt)
# from what the folders ship.
function(wavorium_package)
  cmake_parse_arguments(ARG "" "PROVIDER;PRODUCT;FOLDER" "" ${ARGN})
  get_property(lines GLOBAL PROPERTY WAVORIUM_PACKAGE_LINES)
  get_property(depends GLOBAL PROPERTY WAVORIUM_PACKAGE_DEPENDS)
  get_property(files GLOBAL PROPERTY WAVORIUM_PACKAGE_FILES)
  get_property(setup GLOBAL PROPERTY WAVORIUM_PACKAGE_SETUP)
  string(REPLACE ";" "\n" content "${lines}")
  set(manifest ${CMAKE_BINARY_DIR}/package-manifest.txt)
  file(GENERATE OUTPUT ${manifest} CONTENT "${content}\n")
  add_custom_target(package ALL
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOUT=${CMAKE_BINARY_DIR}/package
            -DPROVIDER=${ARG_PROVIDER} -DPRODUCT=${ARG_PRODUCT} -DFOLDER=${ARG_FOLDER} -DSETUP=${setup}
            -P ${PROJECT_SOURCE_DIR}/cmake/lay_out_package.cmake
    DEPENDS ${files} ${manifest} ${PROJECT_SOURCE_DIR}/cmake/lay_out_package.cmake
    COMMENT "Laying out the product package in ${CMAKE_BINARY_DIR}/package"
    VERBATIM)
  if(depends)
    add_dependencies(package ${depends})
  endif()
endfunction()
