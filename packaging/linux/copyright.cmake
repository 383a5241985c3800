# Writes the package's machine-readable copyright file from copyright.in, taking the font's
# copyright holders and licence text from the OFL.txt that ships with the font.
#
#   cmake -DTEMPLATE=copyright.in -DOFL=<build>/web/OFL.txt -DFETCH_FONT=scripts/fetch-font
#         -DOUTPUT=<file> -DVELLOMAR_PACKAGE_MAINTAINER=... -DVELLOMAR_PACKAGE_HOMEPAGE=...
#         -P copyright.cmake

file(READ "${OFL}" _text)
string(REPLACE "\r\n" "\n" _text "${_text}")

# The first paragraph holds the copyright statements; the licence follows it.
string(FIND "${_text}" "\n\n" _end)
if(_end LESS 0)
    message(FATAL_ERROR "${OFL} has no copyright paragraph before the licence")
endif()
string(SUBSTRING "${_text}" 0 ${_end} _statements)
string(SUBSTRING "${_text}" ${_end} -1 _licence)

string(REGEX MATCHALL "Copyright [0-9]+[^()]*\\([^()]*\\)" _found "${_statements}")
if(NOT _found)
    message(FATAL_ERROR "${OFL} names no copyright holder")
endif()
set(_holders)
foreach(_statement IN LISTS _found)
    string(REGEX REPLACE "^Copyright +" "" _holder "${_statement}")
    list(APPEND _holders "${_holder}")
endforeach()
list(REMOVE_DUPLICATES _holders)
list(JOIN _holders "\n " VELLOMAR_FONT_COPYRIGHT)

# A licence paragraph indents every line by one space and writes an empty line as " .".
string(REGEX REPLACE "[ \t]+\n" "\n" _licence "${_licence}")
string(STRIP "${_licence}" _licence)
string(REGEX REPLACE "\n\n+" "\n.\n" _licence "${_licence}")
string(REPLACE "\n" "\n " _licence "${_licence}")
set(VELLOMAR_FONT_LICENSE " ${_licence}")
if(NOT VELLOMAR_FONT_LICENSE MATCHES "SIL OPEN FONT LICENSE Version 1\\.1")
    message(FATAL_ERROR "${OFL} is not the SIL Open Font License 1.1")
endif()

# The npm package and version the font is built from, as scripts/fetch-font pins them.
file(READ "${FETCH_FONT}" _script)
if(NOT _script MATCHES "\nPACKAGE = \"([^\"]+)\"")
    message(FATAL_ERROR "${FETCH_FONT} names no font package")
endif()
set(VELLOMAR_FONT_PACKAGE "${CMAKE_MATCH_1}")
if(NOT _script MATCHES "\nVERSION = \"([^\"]+)\"")
    message(FATAL_ERROR "${FETCH_FONT} names no font package version")
endif()
set(VELLOMAR_FONT_PACKAGE_VERSION "${CMAKE_MATCH_1}")

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
