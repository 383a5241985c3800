# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build.
if(VELLOMAR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
