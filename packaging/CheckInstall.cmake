# Installs the build into a temporary prefix and checks what arrives there:
#   cmake -DBUILD_DIR=<build> -DPREFIX=<folder> -DICON_SIZES="16;..." -DMAN_PAGES="..."
#         -DVERSION=<x.y.z> -P CheckInstall.cmake
cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result})")
endif()

set(failures)
macro(expect_file path)
    if(NOT EXISTS ${PREFIX}/${path})
        list(APPEND failures "missing: ${path}")
    endif()
endmacro()

# GNUInstallDirs' defaults: bin/, libexec/ and share/. The command path holds
# only names that say whose they are; the developer tools stay out of it.
file(GLOB commands RELATIVE ${PREFIX}/bin ${PREFIX}/bin/*)
list(SORT commands)
if(NOT commands STREQUAL "microstage;microstage-scan;tavlin-maintenance-password")
    list(APPEND failures "commands in bin/: ${commands}")
endif()
foreach(tool stagesim portmanager)
    expect_file(libexec/tavlinsoft/${tool})
endforeach()

# Every command has its manual page, compressed.
foreach(page IN LISTS MAN_PAGES)
    expect_file(share/man/man1/${page}.1.gz)
endforeach()
foreach(command IN LISTS commands)
    if(NOT command IN_LIST MAN_PAGES)
        list(APPEND failures "no manual page for ${command}")
    endif()
endforeach()

# The documents: licences (the project's and each linked library's), the
# changelog in Debian's form, the README.
set(doc share/doc/tavlinsoft)
foreach(file copyright changelog.gz README.md docs/window.png)
    expect_file(${doc}/${file})
endforeach()
if(EXISTS ${PREFIX}/${doc}/copyright)
    file(READ ${PREFIX}/${doc}/copyright copyright)
    foreach(licence "License: GPL-3.0-or-later" "Qt 6" "QCustomPlot 2.1: GPL-3.0-or-later"
                    "Eigen 3.4: MPL-2.0" "SimpleIni 4: MIT")
        string(FIND "${copyright}" "${licence}" at)
        if(at LESS 0)
            list(APPEND failures "copyright does not say ${licence}")
        endif()
    endforeach()
endif()
if(EXISTS ${PREFIX}/${doc}/changelog.gz)
    execute_process(COMMAND gzip -dc ${PREFIX}/${doc}/changelog.gz OUTPUT_VARIABLE changelog)
    if(NOT changelog MATCHES "^tavlinsoft \\(${VERSION}\\) ")
        list(APPEND failures "changelog does not start with version ${VERSION}")
    endif()
endif()

foreach(app com.tavlinsoft.microstage com.tavlinsoft.scan)
    expect_file(share/applications/${app}.desktop)
    expect_file(share/metainfo/${app}.metainfo.xml)
    expect_file(share/icons/hicolor/scalable/apps/${app}.svg)
    foreach(size IN LISTS ICON_SIZES)
        set(png share/icons/hicolor/${size}x${size}/apps/${app}.png)
        expect_file(${png})
        if(EXISTS ${PREFIX}/${png})
            # Width and height from the PNG header (big-endian, bytes 16 to 23).
            file(READ ${PREFIX}/${png} header LIMIT 24 HEX)
            string(SUBSTRING "${header}" 32 8 width)
            string(SUBSTRING "${header}" 40 8 height)
            math(EXPR width "0x${width}")
            math(EXPR height "0x${height}")
            if(NOT width EQUAL size OR NOT height EQUAL size)
                list(APPEND failures "${png} is ${width}x${height}")
            endif()
        endif()
    endforeach()

    execute_process(COMMAND desktop-file-validate ${PREFIX}/share/applications/${app}.desktop
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0 OR NOT out STREQUAL "")
        list(APPEND failures "desktop-file-validate ${app}.desktop: ${result} ${out}")
    endif()
    # One version and the project's licence in the software centre.
    file(READ ${PREFIX}/share/metainfo/${app}.metainfo.xml metainfo)
    foreach(expected "<release version=\"${VERSION}\"" "<project_license>GPL-3.0-or-later<"
                     "<screenshot type=\"default\">")
        string(FIND "${metainfo}" "${expected}" at)
        if(at LESS 0)
            list(APPEND failures "${app}.metainfo.xml lacks ${expected}")
        endif()
    endforeach()
    execute_process(COMMAND appstreamcli validate --no-net
                            ${PREFIX}/share/metainfo/${app}.metainfo.xml
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        list(APPEND failures "appstreamcli validate ${app}.metainfo.xml: ${result} ${out}")
    endif()

    # The entry starts an installed program, under its icon.
    file(STRINGS ${PREFIX}/share/applications/${app}.desktop exec REGEX "^Exec=")
    string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" binary "${exec}")
    expect_file(bin/${binary})
    file(STRINGS ${PREFIX}/share/applications/${app}.desktop icon REGEX "^Icon=")
    if(NOT icon STREQUAL "Icon=${app}")
        list(APPEND failures "${app}.desktop: ${icon}")
    endif()
endforeach()

# The installed programs run.
foreach(program microstage microstage-scan)
    execute_process(COMMAND ${PREFIX}/bin/${program} --version
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
        list(APPEND failures "${program} --version: ${result} '${out}' ${err}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "The installation is not complete:\n  ${text}")
endif()
message(STATUS "Installed and checked in ${PREFIX}")
