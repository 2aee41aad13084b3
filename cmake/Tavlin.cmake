# Small helpers shared by every folder's CMakeLists.txt, and the checks that
# keep the split between widget-free cores, their windows and the test doubles.

# tavlin_library(<name> [CORE | TEST_ONLY] SOURCES <files...> LIBS <deps...>)
# A static library of the sources listed (relative to the current folder).
# CORE: a widget-free core; the configure fails when anything it links, however
# indirectly, is Qt Widgets. TEST_ONLY: test doubles; the configure fails when a
# product target (any other tavlin_library or tavlin_program) links it.
# The include root is the repository root, so headers are included by their
# path from there ("GlobalProcedures/GlobalProcedures.h").
function(tavlin_library name)
    cmake_parse_arguments(ARG "CORE;TEST_ONLY" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "tavlin_library(${name}): list its source files after SOURCES")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    if(ARG_CORE)
        set_property(GLOBAL APPEND PROPERTY TAVLIN_CORE_TARGETS ${name})
    endif()
    if(ARG_TEST_ONLY)
        set_property(GLOBAL APPEND PROPERTY TAVLIN_TEST_ONLY_TARGETS ${name})
    else()
        set_property(GLOBAL APPEND PROPERTY TAVLIN_PRODUCT_TARGETS ${name})
    endif()
endfunction()

# tavlin_program(<name> SOURCES <files...> LIBS <deps...>): a program of the
# product (installed, shipped); it may not link test doubles.
function(tavlin_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY TAVLIN_PRODUCT_TARGETS ${name})
endfunction()

# tavlin_add_qtest(<name> SOURCES <files...> LIBS <deps...> [LABELS <labels...>] [TIMEOUT <s>]
#                  [TIMING])
# A Qt Test executable registered with CTest. Every test runs offscreen and
# with its own configuration folder, so no test ever touches a real setup file.
# Tests link the test doubles (`testing`) without naming them.
# TIMING: the test checks wall-clock bounds (TAVLIN_VERIFY_TIMING in
# tests/TimingChecks.h) that a loaded machine can miss. The default run skips
# them; a second run, <name>_timing with label "timing", checks them. The test
# command leaves that label out, tools/bench.sh runs it on a quiet machine.
function(tavlin_add_qtest name)
    cmake_parse_arguments(ARG "TIMING" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test testing ${ARG_LIBS})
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
    if(ARG_TIMING)
        get_test_property(${name} ENVIRONMENT environment)
        add_test(NAME ${name}_timing COMMAND ${name})
        set_tests_properties(${name}_timing PROPERTIES
            TIMEOUT ${ARG_TIMEOUT}
            LABELS "${ARG_LABELS};timing"
            ENVIRONMENT "${environment};TAVLIN_TIMING=1"
            RESOURCE_LOCK ${name})
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${name})
        set_property(GLOBAL APPEND PROPERTY TAVLIN_TIMING_TESTS ${name})
    endif()
endfunction()

# tavlin_link_chain(<target> <wanted> <out>)
# Walks everything <target> links, directly or through other targets (imported
# Qt targets included), and sets <out> to the chain "a -> b -> <wanted>" by
# which it reaches <wanted>, or to "" when it does not. Dependencies inside
# generator expressions count as linked: the check errs on the safe side.
function(tavlin_link_chain target wanted out)
    set(seen "")
    set(queue ${target})
    string(MAKE_C_IDENTIFIER "${target}" key)
    set(via_${key} ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        string(MAKE_C_IDENTIFIER "${current}" current_key)
        if(current STREQUAL wanted)
            set(${out} "${via_${current_key}}" PARENT_SCOPE)
            return()
        endif()
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(aliased ${current} ALIASED_TARGET)
        set(deps "")
        if(aliased)
            set(deps ${aliased})
        else()
            foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
                get_target_property(values ${current} ${property})
                if(values)
                    list(APPEND deps ${values})
                endif()
            endforeach()
        endif()
        foreach(dep IN LISTS deps)
            set(names "")
            if(dep MATCHES "\\$<")
                # Every word of the expression that names a target.
                string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)?" words "${dep}")
                foreach(word IN LISTS words)
                    if(TARGET ${word} OR word STREQUAL wanted)
                        list(APPEND names ${word})
                    endif()
                endforeach()
            else()
                set(names ${dep})
            endif()
            foreach(name IN LISTS names)
                string(MAKE_C_IDENTIFIER "${name}" key)
                if(NOT DEFINED via_${key})
                    set(via_${key} "${via_${current_key}} -> ${name}")
                endif()
                list(APPEND queue ${name})
            endforeach()
        endforeach()
    endwhile()
    set(${out} "" PARENT_SCOPE)
endfunction()

# tavlin_check_targets([REPORT <file>])
# Called once every target exists. Fails the configure when a core target links
# Qt Widgets or a product target links test doubles, naming the chain that does.
# REPORT writes each core target with what it reaches, for the test that reads
# it back.
function(tavlin_check_targets)
    cmake_parse_arguments(ARG "" "REPORT" "" ${ARGN})
    get_property(cores GLOBAL PROPERTY TAVLIN_CORE_TARGETS)
    get_property(products GLOBAL PROPERTY TAVLIN_PRODUCT_TARGETS)
    get_property(doubles GLOBAL PROPERTY TAVLIN_TEST_ONLY_TARGETS)
    set(faults "")
    set(report "")
    foreach(core IN LISTS cores)
        set(reached "")
        foreach(widgets Qt6::Widgets Qt::Widgets)
            tavlin_link_chain(${core} ${widgets} chain)
            if(chain)
                string(APPEND faults "  core target ${core} links Qt Widgets: ${chain}\n")
                set(reached "${widgets}")
            endif()
        endforeach()
        string(APPEND report "${core}\t${reached}\n")
    endforeach()
    foreach(product IN LISTS products)
        foreach(double IN LISTS doubles)
            tavlin_link_chain(${product} ${double} chain)
            if(chain)
                string(APPEND faults "  product target ${product} links test doubles: ${chain}\n")
            endif()
        endforeach()
    endforeach()
    if(ARG_REPORT)
        file(WRITE ${ARG_REPORT} "${report}")
    endif()
    if(faults)
        message(FATAL_ERROR "The split between cores, windows and test doubles is broken:\n"
                            "${faults}"
                            "Move the widget code into the area's _ui target (or the double "
                            "into testing/) and link that instead.")
    endif()
endfunction()

# tavlin_check_sources_listed(DIRS <folders...> [CPP_ONLY_DIRS <folders...>])
# Sources are listed by hand, so a file added to a folder but to no list would
# silently not be built: fail the configure naming it instead. In DIRS every
# .cpp and .h must belong to a target; in CPP_ONLY_DIRS (tests, with helper
# headers they include directly) every .cpp.
function(tavlin_check_sources_listed)
    cmake_parse_arguments(ARG "" "" "DIRS;CPP_ONLY_DIRS" ${ARGN})
    set(listed "")
    set(directories ${PROJECT_SOURCE_DIR})
    while(directories)
        list(POP_FRONT directories directory)
        get_directory_property(subdirectories DIRECTORY ${directory} SUBDIRECTORIES)
        list(APPEND directories ${subdirectories})
        get_directory_property(targets DIRECTORY ${directory} BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(sources ${target} SOURCES)
            if(NOT sources)
                continue()
            endif()
            get_target_property(source_dir ${target} SOURCE_DIR)
            foreach(source IN LISTS sources)
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
                list(APPEND listed ${source})
            endforeach()
        endforeach()
    endwhile()
    set(present "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE files ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
        list(APPEND present ${files})
    endforeach()
    foreach(dir IN LISTS ARG_CPP_ONLY_DIRS)
        file(GLOB_RECURSE files ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND present ${files})
    endforeach()
    set(missing "")
    foreach(file IN LISTS present)
        if(NOT file IN_LIST listed)
            file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
            string(APPEND missing "  ${relative}\n")
        endif()
    endforeach()
    if(missing)
        message(FATAL_ERROR "These files are in no target's source list, so they would not be "
                            "built; add them to the SOURCES in their folder's CMakeLists.txt "
                            "(and a new folder to its parent's add_subdirectory list):\n"
                            "${missing}")
    endif()
endfunction()
