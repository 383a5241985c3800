# Optimised builds without a sanitizer get the protections Debian builds its own packages with
# (the hardening set of dpkg-buildflags): libc calls with a known buffer size checked at run
# time, stack canaries, and a global offset table that is bound at start-up and then read-only.
# Fortification needs optimisation, and the sanitizers bring checks of their own that clash
# with it, so debug and sanitizer builds go without.
if(NOT VELLOMAR_SANITIZE AND NOT VELLOMAR_SANITIZE_THREAD
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
