# Strict warnings for every target of ours; CI turns them into errors.
add_library(vellomar_warnings INTERFACE)
target_compile_options(vellomar_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-qual
    -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations -Wsuggest-override)
if(VELLOMAR_WERROR)
    target_compile_options(vellomar_warnings INTERFACE -Werror)
    # GCC 12 reports std::variant and std::function members as maybe-uninitialised when it
    # inlines their moves at -O2, and an overlapping copy in its own string concatenation
    # ("text" + std::string) at -O3 (GCC bug 105329, fixed in GCC 13); those reports stay
    # visible but do not fail the build. Where the second arose, the code appends instead, so a
    # Release build prints none.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(vellomar_warnings INTERFACE -Wno-error=maybe-uninitialized)
        if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(vellomar_warnings INTERFACE -Wno-error=restrict)
        endif()
    endif()
endif()
