# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build.
if(VELLOMAR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # The sanitizers' instrumentation makes GCC's flow analysis report uninitialised values
    # that are not; the sanitizers themselves check the real thing at run time.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()
