# Flags shared by every target of the project.
add_library(calmora_flags INTERFACE)
target_compile_features(calmora_flags INTERFACE cxx_std_20)
target_compile_options(calmora_flags INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor -Wold-style-cast)
target_compile_definitions(calmora_flags INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT)

if(CALMORA_WERROR)
    target_compile_options(calmora_flags INTERFACE -Werror)
endif()

if(CALMORA_SANITIZE)
    target_compile_options(calmora_flags INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(calmora_flags INTERFACE -fsanitize=address,undefined)
endif()

# A static library from the sources found by a glob; a folder that holds no source yet still
# gives a (empty) library, so the layers can be linked before each is filled.
function(calmora_add_library name)
    set(placeholder "")
    set(sources ${ARGN})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
        set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${placeholder} "")
    endif()
    add_library(${name} STATIC ${ARGN} ${placeholder})
endfunction()
