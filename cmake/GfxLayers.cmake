# Helpers shared by every folder's build.

# gfx_layer(<name> DIRS <folders...> [DEPS <targets...>])
# One static library from every .cpp below the given folders (an interface target while a
# layer has no sources yet), with the project's include paths and warning options.
function(gfx_layer name)
    cmake_parse_arguments(L "" "" "DIRS;DEPS" ${ARGN})
    set(srcs)
    foreach(d IN LISTS L_DIRS)
        file(GLOB_RECURSE s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
        list(APPEND srcs ${s})
    endforeach()
    if(srcs)
        add_library(${name} STATIC ${srcs})
        target_link_libraries(${name} PUBLIC gfx_options ${L_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE gfx_options ${L_DEPS})
    endif()
endfunction()

# gfx_test_suite(<name> DIRS <folders under tests/...> LIBS <targets...>)
# One GoogleTest executable from every .cpp below the folders, registered with CTest.
function(gfx_test_suite name)
    cmake_parse_arguments(T "" "" "DIRS;LIBS" ${ARGN})
    set(srcs)
    foreach(d IN LISTS T_DIRS)
        file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
        list(APPEND srcs ${s})
    endforeach()
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${T_LIBS} gfx_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    # Parameterised tests are named by their index, not by their printed value: a value's
    # bytes may hold host addresses, and the names would change with every link.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
endfunction()

# gfx_fuzz_target(<name> SOURCE <file> CORPUS <folder> LIBS <targets...>)
# With clang's -fsanitize=fuzzer available, a libFuzzer executable; in every build a replay
# executable (the same entry point with a small main) registered with CTest over the corpus.
function(gfx_fuzz_target name)
    cmake_parse_arguments(F "" "SOURCE;CORPUS" "LIBS" ${ARGN})
    add_executable(${name}_replay ${F_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS} gfx_options)
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${F_CORPUS})
    if(GFX_HAVE_LIBFUZZER)
        add_executable(${name}_fuzzer ${F_SOURCE})
        target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS} gfx_options)
        target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
        target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    endif()
endfunction()

# gfx_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(gfx_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} gfx_options benchmark::benchmark benchmark::benchmark_main)
endfunction()
