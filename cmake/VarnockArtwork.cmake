# varnock_artwork(TARGET qrc): the window's artwork, a Qt resource file of SVGs.
#
# Normally the SVGs themselves, drawn by Qt Svg at whatever size is asked.
# With VARNOCK_ARTWORK_PNG (a Qt without Qt Svg, as the Windows build's) each
# SVG is drawn to PNG when the build is configured, with rsvg-convert, at its
# own size and at 2, 3 and 4 times it (NAME.png, NAME@2x.png, ...: Qt's names
# for a high-density picture), and a resource file of the same name lists those
# instead; shell/icons.h loads whichever the build has.
set(VARNOCK_ARTWORK_SCALES 1 2 3 4)

function(varnock_artwork target qrc)
    get_filename_component(qrc "${qrc}" ABSOLUTE)
    if(NOT VARNOCK_ARTWORK_PNG)
        target_sources(${target} PRIVATE "${qrc}")
        target_link_libraries(${target} PUBLIC Qt6::Svg)
        return()
    endif()
    find_program(RSVG_CONVERT rsvg-convert)
    if(NOT RSVG_CONVERT)
        message(FATAL_ERROR "drawing the artwork to PNG needs rsvg-convert (Debian: librsvg2-bin)")
    endif()
    get_filename_component(qrc_dir "${qrc}" DIRECTORY)
    get_filename_component(qrc_name "${qrc}" NAME)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/artwork")
    file(MAKE_DIRECTORY "${out_dir}")

    file(STRINGS "${qrc}" lines)
    set(out "")
    foreach(line IN LISTS lines)
        if(line MATCHES "<file alias=\"([^\"]+)\\.svg\">([^<]+)\\.svg</file>")
            set(alias "${CMAKE_MATCH_1}")
            set(path "${CMAKE_MATCH_2}")
            set(svg "${qrc_dir}/${path}.svg")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${svg}")
            string(REPLACE "/" "_" stem "${path}")
            foreach(scale IN LISTS VARNOCK_ARTWORK_SCALES)
                if(scale EQUAL 1)
                    set(suffix "")
                else()
                    set(suffix "@${scale}x")
                endif()
                set(png "${out_dir}/${stem}${suffix}.png")
                if(NOT EXISTS "${png}" OR "${svg}" IS_NEWER_THAN "${png}")
                    execute_process(
                        COMMAND "${RSVG_CONVERT}" --zoom=${scale} --format=png
                                --output "${png}" "${svg}"
                        RESULT_VARIABLE rc ERROR_VARIABLE err)
                    if(NOT rc EQUAL 0)
                        message(FATAL_ERROR "rsvg-convert could not draw ${svg}: ${err}")
                    endif()
                endif()
                string(APPEND out "        <file alias=\"${alias}${suffix}.png\">artwork/${stem}${suffix}.png</file>\n")
            endforeach()
        else()
            string(APPEND out "${line}\n")
        endif()
    endforeach()
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${qrc_name}" CONTENT "${out}" @ONLY)
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${qrc_name}")
    target_compile_definitions(${target} PUBLIC VARNOCK_ARTWORK_PNG)
endfunction()
