# Each library sees only the headers of the layers below it. Instead of the repository root,
# a library puts an include root of its own on its public include path: a folder in the build
# tree that holds links to the headers of the named source folders (that folder's own headers,
# not its subfolders'), under the same relative paths. "shell/shell.h" then resolves only for a
# target that links the shell library, and an include that goes up a layer fails to build.
#
# The layers from the bottom: common, url, config and service, store, shell (with shell/gtk and
# shell/fake), permissions and downloads, windows, signin and menu, app.
#
#   vellomar_include_root(<target> <source folder>...)
function(vellomar_include_root target)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${root})
    foreach(folder IN LISTS ARGN)
        file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
             ${PROJECT_SOURCE_DIR}/${folder}/*.h)
        if(NOT headers)
            message(FATAL_ERROR "${folder}/ has no headers for ${target}")
        endif()
        file(MAKE_DIRECTORY ${root}/${folder})
        foreach(header IN LISTS headers)
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
        endforeach()
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
