# cmake -DREPORT=<core-targets.txt> -DTAVLIN_CMAKE=<cmake/Tavlin.cmake>
#       -DWORK_DIR=<folder> -DGENERATOR=<generator> -DCXX_COMPILER=<compiler>
#       -P CheckCoreTargets.cmake

cmake_policy(VERSION 3.25)

# 1. This build: every area has a core target, and none of them reaches widgets.
set(expected GlobalProcedures platform PortManagerRS232 stage measure views files link
             calibrate features model session uncertainty features_uncertainty inspection
             program results)
file(STRINGS ${REPORT} lines)
set(found "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^\t]+)\t(.*)$")
        message(FATAL_ERROR "Unreadable line in ${REPORT}: '${line}'")
    endif()
    list(APPEND found ${CMAKE_MATCH_1})
    if(NOT "${CMAKE_MATCH_2}" STREQUAL "")
        message(FATAL_ERROR "Core target ${CMAKE_MATCH_1} links ${CMAKE_MATCH_2}")
    endif()
endforeach()
foreach(core IN LISTS expected)
    if(NOT core IN_LIST found)
        message(FATAL_ERROR "${core} is not marked as a core target (found: ${found})")
    endif()
endforeach()

# 2. The check itself, on small projects: each case's targets, and the fault the
#    configure must report ("" when it must pass).
set(case_names clean print_support generator_expression alias doubles test_uses_doubles)
set(clean_targets [[
tavlin_library(probe_helper SOURCES probe.cpp LIBS Qt6::Gui)
tavlin_library(probe_core CORE SOURCES probe.cpp LIBS probe_helper Qt6::Core)
tavlin_library(probe_ui SOURCES probe.cpp LIBS probe_core Qt6::Widgets)
tavlin_program(probe_program SOURCES probe.cpp LIBS probe_ui)
]])
set(clean_fault "")
set(print_support_targets [[
tavlin_library(probe_helper SOURCES probe.cpp LIBS Qt6::PrintSupport)
tavlin_library(probe_core CORE SOURCES probe.cpp LIBS probe_helper)
]])
set(print_support_fault
    "core target probe_core links Qt Widgets: probe_core -> probe_helper -> Qt6::PrintSupport -> Qt6::Widgets")
set(generator_expression_targets [[
tavlin_library(probe_helper SOURCES probe.cpp LIBS Qt6::Widgets)
tavlin_library(probe_core CORE SOURCES probe.cpp LIBS $<$<BOOL:ON>:probe_helper>)
]])
set(generator_expression_fault
    "core target probe_core links Qt Widgets: probe_core -> probe_helper -> Qt6::Widgets")
set(alias_targets [[
tavlin_library(probe_helper SOURCES probe.cpp LIBS Qt6::Widgets)
add_library(probe::helper ALIAS probe_helper)
tavlin_library(probe_core CORE SOURCES probe.cpp LIBS probe::helper)
]])
set(alias_fault
    "core target probe_core links Qt Widgets: probe_core -> probe::helper -> probe_helper -> Qt6::Widgets")
set(doubles_targets [[
tavlin_library(probe_doubles TEST_ONLY SOURCES probe.cpp LIBS Qt6::Core)
tavlin_library(probe_ui SOURCES probe.cpp LIBS probe_doubles)
tavlin_program(probe_program SOURCES probe.cpp LIBS probe_ui)
]])
set(doubles_fault
    "product target probe_program links test doubles: probe_program -> probe_ui -> probe_doubles")
set(test_uses_doubles_targets [[
tavlin_library(probe_doubles TEST_ONLY SOURCES probe.cpp LIBS Qt6::Widgets)
tavlin_library(probe_core CORE SOURCES probe.cpp LIBS Qt6::Core)
add_executable(probe_test probe.cpp)
target_link_libraries(probe_test PRIVATE probe_core probe_doubles)
]])
set(test_uses_doubles_fault "")

# One folder for every case, so that the compiler is looked for only once.
set(dir ${WORK_DIR})
file(REMOVE_RECURSE ${dir})
file(WRITE ${dir}/probe.cpp "int probe() { return 0; }\n")
foreach(case IN LISTS case_names)
    file(WRITE ${dir}/CMakeLists.txt
         "cmake_minimum_required(VERSION 3.25)\n"
         "project(probe LANGUAGES CXX)\n"
         "find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport)\n"
         "include(${TAVLIN_CMAKE})\n"
         "${${case}_targets}"
         "tavlin_check_targets()\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G ${GENERATOR}
                            -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    # Messages are wrapped at word boundaries: compare with the blanks folded.
    string(REGEX REPLACE "[ \n]+" " " folded "${output}")
    set(fault "${${case}_fault}")
    if("${fault}" STREQUAL "")
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Case ${case}: the configure failed but should pass:\n${output}")
        endif()
    else()
        if(result EQUAL 0)
            message(FATAL_ERROR "Case ${case}: the configure passed but should report '${fault}'")
        endif()
        string(FIND "${folded}" "${fault}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "Case ${case}: expected '${fault}' in:\n${output}")
        endif()
    endif()
    message(STATUS "case ${case}: ok")
endforeach()
