# Strict warnings for every target of ours; CI turns them into errors.
add_library(vellomar_warnings INTERFACE)
target_compile_options(vellomar_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-qual
    -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations -Wsuggest-override)
if(VELLOMAR_WERROR)
    target_compile_options(vellomar_warnings INTERFACE -Werror)
endif()
