# Build settings shared by every folder: warnings, sanitizers and the folder-library helper.

add_compile_options(-Wall -Wextra)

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
  if(NOT sources)
    return()
  endif()
  add_executable(test_${label} ${sources} $<TARGET_OBJECTS:test_support>)
  target_link_libraries(test_${label} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(test_${label} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_include_directories(test_${label} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(test_${label} PRIVATE
    WAVORIUM_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    WAVORIUM_TEST_PEERS="${CMAKE_BINARY_DIR}/tests/peers"
    WAVORIUM_BINARY_DIR="${CMAKE_BINARY_DIR}"
    WAVORIUM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(peer_targets)
    add_dependencies(test_${label} ${peer_targets})
  endif()
  gtest_discover_tests(test_${label}
    PROPERTIES LABELS ${label}
    DISCOVERY_TIMEOUT 60
    EXTRA_ARGS --gtest_color=no)
endfunction()
