# The loader page's asset set and the application icons, produced in the build tree:
#
#   <build>/web/    index.html and loader.js copied from web/, vello.png rendered from
#                   assets/vello.svg, newsreader-600.ttf and OFL.txt from scripts/fetch-font
#   <build>/icons/  32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico, and under
#                   sizes/ the 16, 48, 64 and 512 pixel renderings for the packs and the
#                   desktop's icon theme
#
# Included from config/CMakeLists.txt, which embeds the web folder and the window icon.
# Sets VELLOMAR_WEB_STAGE_DIR, VELLOMAR_ICONS_DIR, VELLOMAR_WEB_ASSET_FILES (key=file pairs)
# and VELLOMAR_WINDOW_ICON_PNG.

find_program(VELLOMAR_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VELLOMAR_NPM npm REQUIRED)

# The font step needs a Python with fontTools and brotli. Debian's interpreter has them once
# python3-fonttools and python3-brotli are installed; a python3 earlier on PATH may not.
if(NOT VELLOMAR_FONT_PYTHON)
    find_program(_vellomar_path_python python3)
    foreach(_candidate /usr/bin/python3 ${_vellomar_path_python})
        if(EXISTS ${_candidate})
            execute_process(
                COMMAND ${_candidate} -c "import brotli, fontTools.varLib.instancer"
                RESULT_VARIABLE _vellomar_python_result OUTPUT_QUIET ERROR_QUIET)
            if(_vellomar_python_result EQUAL 0)
                set(VELLOMAR_FONT_PYTHON ${_candidate} CACHE FILEPATH
                    "Python with fontTools and brotli, for building the headline font")
                break()
            endif()
        endif()
    endforeach()
    if(NOT VELLOMAR_FONT_PYTHON)
        message(FATAL_ERROR "No python3 with fontTools and brotli found; "
                            "install python3-fonttools and python3-brotli (scripts/install-deps)")
    endif()
endif()

set(VELLOMAR_FONT_CACHE_DIR ${PROJECT_BINARY_DIR}/font-cache CACHE PATH
    "Where the pinned font package is kept between builds")

set(VELLOMAR_WEB_STAGE_DIR ${PROJECT_BINARY_DIR}/web)
set(VELLOMAR_ICONS_DIR ${PROJECT_BINARY_DIR}/icons)
set(_vellomar_svg ${PROJECT_SOURCE_DIR}/assets/vello.svg)
file(MAKE_DIRECTORY ${VELLOMAR_WEB_STAGE_DIR} ${VELLOMAR_ICONS_DIR}/sizes)

# The hand-written page files. A missing one fails the build with its name; adding it later to
# web/ changes the folder, which makes CMake configure again and pick the file up.
foreach(_name index.html loader.js)
    set(_source ${PROJECT_SOURCE_DIR}/web/${_name})
    if(EXISTS ${_source})
        add_custom_command(
            OUTPUT ${VELLOMAR_WEB_STAGE_DIR}/${_name}
            COMMAND ${CMAKE_COMMAND} -E copy ${_source} ${VELLOMAR_WEB_STAGE_DIR}/${_name}
            DEPENDS ${_source}
            COMMENT "Copying web/${_name}"
            VERBATIM)
    else()
        message(WARNING "web/${_name} does not exist yet; building the asset table will fail")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web)
        add_custom_command(
            OUTPUT ${VELLOMAR_WEB_STAGE_DIR}/${_name}
            COMMAND ${CMAKE_COMMAND} -E echo "error: web/${_name} is missing; the loader page's asset set needs it"
            COMMAND ${CMAKE_COMMAND} -E false
            VERBATIM)
    endif()
endforeach()

# One rendering of the artwork per pixel size.
function(_vellomar_render_svg output size)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${VELLOMAR_RSVG_CONVERT} --width ${size} --height ${size} --format png
                --output ${output} ${_vellomar_svg}
        DEPENDS ${_vellomar_svg}
        COMMENT "Rendering assets/vello.svg at ${size}x${size}"
        VERBATIM)
endfunction()

_vellomar_render_svg(${VELLOMAR_WEB_STAGE_DIR}/vello.png 160)
_vellomar_render_svg(${VELLOMAR_ICONS_DIR}/32x32.png 32)
_vellomar_render_svg(${VELLOMAR_ICONS_DIR}/128x128.png 128)
_vellomar_render_svg(${VELLOMAR_ICONS_DIR}/128x128@2x.png 256)
foreach(_size 16 48 64 512)
    _vellomar_render_svg(${VELLOMAR_ICONS_DIR}/sizes/${_size}.png ${_size})
endforeach()

add_custom_command(
    OUTPUT ${VELLOMAR_ICONS_DIR}/icon.icns
    COMMAND icon-pack icns ${VELLOMAR_ICONS_DIR}/icon.icns
            ic07=${VELLOMAR_ICONS_DIR}/128x128.png
            ic08=${VELLOMAR_ICONS_DIR}/128x128@2x.png
            ic09=${VELLOMAR_ICONS_DIR}/sizes/512.png
    DEPENDS icon-pack ${VELLOMAR_ICONS_DIR}/128x128.png ${VELLOMAR_ICONS_DIR}/128x128@2x.png
            ${VELLOMAR_ICONS_DIR}/sizes/512.png
    COMMENT "Packing icons/icon.icns"
    VERBATIM)
add_custom_command(
    OUTPUT ${VELLOMAR_ICONS_DIR}/icon.ico
    COMMAND icon-pack ico ${VELLOMAR_ICONS_DIR}/icon.ico
            ${VELLOMAR_ICONS_DIR}/sizes/16.png ${VELLOMAR_ICONS_DIR}/32x32.png
            ${VELLOMAR_ICONS_DIR}/sizes/48.png ${VELLOMAR_ICONS_DIR}/128x128@2x.png
    DEPENDS icon-pack ${VELLOMAR_ICONS_DIR}/sizes/16.png ${VELLOMAR_ICONS_DIR}/32x32.png
            ${VELLOMAR_ICONS_DIR}/sizes/48.png ${VELLOMAR_ICONS_DIR}/128x128@2x.png
    COMMENT "Packing icons/icon.ico"
    VERBATIM)

add_custom_command(
    OUTPUT ${VELLOMAR_WEB_STAGE_DIR}/newsreader-600.ttf ${VELLOMAR_WEB_STAGE_DIR}/OFL.txt
    COMMAND ${VELLOMAR_FONT_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/fetch-font
            --out-dir ${VELLOMAR_WEB_STAGE_DIR} --cache-dir ${VELLOMAR_FONT_CACHE_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/fetch-font
    COMMENT "Building newsreader-600.ttf from the pinned font package"
    VERBATIM)

set(VELLOMAR_WEB_ASSET_FILES
    /index.html=${VELLOMAR_WEB_STAGE_DIR}/index.html
    /loader.js=${VELLOMAR_WEB_STAGE_DIR}/loader.js
    /vello.png=${VELLOMAR_WEB_STAGE_DIR}/vello.png
    /newsreader-600.ttf=${VELLOMAR_WEB_STAGE_DIR}/newsreader-600.ttf
    /OFL.txt=${VELLOMAR_WEB_STAGE_DIR}/OFL.txt)
set(_vellomar_web_outputs)
foreach(_pair ${VELLOMAR_WEB_ASSET_FILES})
    string(REGEX REPLACE "^[^=]*=" "" _file ${_pair})
    list(APPEND _vellomar_web_outputs ${_file})
endforeach()
set(VELLOMAR_WINDOW_ICON_PNG ${VELLOMAR_ICONS_DIR}/32x32.png)

# The staged web folder alone, for tools that serve the page from disk.
add_custom_target(vellomar_web ALL DEPENDS ${_vellomar_web_outputs})
# The icon list for packaging.
add_custom_target(vellomar_icons ALL DEPENDS
    ${VELLOMAR_ICONS_DIR}/32x32.png ${VELLOMAR_ICONS_DIR}/128x128.png
    ${VELLOMAR_ICONS_DIR}/128x128@2x.png ${VELLOMAR_ICONS_DIR}/icon.icns
    ${VELLOMAR_ICONS_DIR}/icon.ico ${VELLOMAR_ICONS_DIR}/sizes/48.png
    ${VELLOMAR_ICONS_DIR}/sizes/64.png ${VELLOMAR_ICONS_DIR}/sizes/512.png)
set_property(GLOBAL PROPERTY VELLOMAR_WEB_STAGE_DIR ${VELLOMAR_WEB_STAGE_DIR})
set_property(GLOBAL PROPERTY VELLOMAR_ICONS_DIR ${VELLOMAR_ICONS_DIR})
