# Small helpers shared by every folder's CMakeLists.txt.

# tavlin_library(<name> [DIR <folder>] LIBS <deps...>)
# A static library of the sources found in <folder> (default: the current one),
# except a program entry main.cpp.
# The include root is the repository root, so headers are included by their
# path from there ("GlobalProcedures/GlobalProcedures.h").
function(tavlin_library name)
    cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(cpp_sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    else()
        # Headers only so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    endif()
endfunction()

# tavlin_add_qtest(<name> SOURCES <files...> LIBS <deps...> [LABELS <labels...>] [TIMEOUT <s>])
# A Qt Test executable registered with CTest. Every test runs offscreen and
# with its own configuration folder, so no test ever touches a real setup file.
function(tavlin_add_qtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(config_home ${CMAKE_CURRENT_BINARY_DIR}/xdg/${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${config_home};XDG_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR}/xdg/runtime;TAVLIN_BUILD_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    file(MAKE_DIRECTORY ${config_home} ${CMAKE_CURRENT_BINARY_DIR}/xdg/runtime)
endfunction()

# tavlin_program(<name> LIBS <deps...>): the program entry main.cpp of the
# current folder, once it exists.
function(tavlin_program name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
        add_executable(${name} main.cpp)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    endif()
endfunction()
