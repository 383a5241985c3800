# Makes a pseudo-locale's catalogue from the template with gettext's own tools: msginit gives
# it a header (with English plural forms, which every pseudo-locale shares), msgen fills each
# text with its English original, and msgfilter runs each through pseudo-text.
#
#   cmake -DLANGUAGE=ar@pseudo -DDIRECTION=rtl -DTEMPLATE=... -DOUTPUT=<po> -DFILTER=... \
#         -DMSGINIT=... -DMSGEN=... -DMSGFILTER=... -DPERL=... -P pseudo-catalogue.cmake
execute_process(
    COMMAND ${MSGINIT} --no-translator --locale=en -i ${TEMPLATE} -o ${OUTPUT}.blank
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
file(READ ${OUTPUT}.blank _text)
string(REPLACE "\"Language: en\\n\"" "\"Language: ${LANGUAGE}\\n\"" _text "${_text}")
file(WRITE ${OUTPUT}.blank "${_text}")
execute_process(
    COMMAND ${MSGEN} -o ${OUTPUT}.english ${OUTPUT}.blank
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND ${MSGFILTER} --keep-header -i ${OUTPUT}.english -o ${OUTPUT}
            ${PERL} ${FILTER} ${DIRECTION}
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUTPUT}.blank ${OUTPUT}.english)
