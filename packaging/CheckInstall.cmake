# Installs the build into a temporary prefix and checks what arrives there:
#   cmake -DBUILD_DIR=<build> -DPREFIX=<folder> -DICON_SIZES="16;..." -P CheckInstall.cmake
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

# GNUInstallDirs' defaults: bin/ and share/.
foreach(program microstage scan stagesim portmanager tavlin-maintenance-password)
    expect_file(bin/${program})
endforeach()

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
foreach(program microstage scan)
    execute_process(COMMAND ${PREFIX}/bin/${program} --version
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0 OR NOT out MATCHES "^${program} [0-9.]+\n$")
        list(APPEND failures "${program} --version: ${result} '${out}' ${err}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "The installation is not complete:\n  ${text}")
endif()
message(STATUS "Installed and checked in ${PREFIX}")
