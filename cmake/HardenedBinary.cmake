# Optimised builds without a sanitizer get the protections Debian builds its own packages with
# (the hardening set of dpkg-buildflags): libc calls with a known buffer size checked at run
# time, stack canaries, and a global offset table that is bound at start-up and then read-only.
# Fortification needs optimisation, and the sanitizers bring checks of their own that clash
# with it, so debug and sanitizer builds go without.
# A distribution's build (the Debian source package in debian/) turns this off and gives its own
# flags, dpkg-buildflags', through CFLAGS, CXXFLAGS and LDFLAGS.
option(VELLOMAR_HARDENING "Add the project's own hardening flags to optimised builds" ON)
if(VELLOMAR_HARDENING AND NOT VELLOMAR_SANITIZE AND NOT VELLOMAR_SANITIZE_THREAD
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
