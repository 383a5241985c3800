# Sanitizer builds. Each is a build configuration of its own (a separate build folder):
# AddressSanitizer with UndefinedBehaviorSanitizer, ThreadSanitizer, or the fuzzing build,
# which adds libFuzzer's coverage instrumentation to the first pair.
if(VELLOMAR_SANITIZE AND VELLOMAR_SANITIZE_THREAD)
    message(FATAL_ERROR "VELLOMAR_SANITIZE and VELLOMAR_SANITIZE_THREAD cannot be combined")
endif()
if(VELLOMAR_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VELLOMAR_BUILD_FUZZ needs clang (libFuzzer): CXX=clang++-14")
    endif()
    if(VELLOMAR_SANITIZE_THREAD)
        message(FATAL_ERROR "the fuzzing build uses AddressSanitizer, not ThreadSanitizer")
    endif()
    set(VELLOMAR_SANITIZE ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VELLOMAR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # The sanitizers' instrumentation makes GCC's flow analysis report uninitialised values
    # that are not; the sanitizers themselves check the real thing at run time.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()

if(VELLOMAR_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC warns that std::atomic_thread_fence is not instrumented; none of our code uses it.
        add_compile_options(-Wno-tsan -Wno-maybe-uninitialized)
    endif()
endif()
