# Leptonica and the image libraries it reads pages with (PNG, JPEG, TIFF, WebP, GIF, JPEG 2000
# and what TIFF compresses with) linked statically into the programs that ask for it, so that
# their start maps and relocates none of those libraries: about two thirds of the start of
# `tavrix --version` was the dynamic loader's work on them. Everything else (the libraries,
# the tests, the Python module, the desktop program) links the shared Leptonica.
#
# A program asks with the target property TAVRIX_STATIC_IMAGE_LIBS; the libraries link
# Leptonica through TAVRIX_LEPT_LINK, which picks the static archives or PkgConfig::LEPT
# for the program being linked. Debian ships every archive in the -dev packages of
# scripts/setup.sh; where one is missing, every program links the shared libraries.
option(TAVRIX_STATIC_IMAGE_LIBS "Link Leptonica and its image libraries into tavrix statically"
       ON)

# In link order: each archive before those it calls.
set(_tavrix_image_archives leptonica tiff webpmux webp gif openjp2 png16 jpeg Lerc jbig deflate
    zstd lzma z)
set(TAVRIX_STATIC_IMAGE_ARCHIVES)
set(_tavrix_missing)
# Not under a sanitizer (TAVRIX_SANITIZE or one given in the flags): its runtime replaces
# the C++ runtime's allocation functions, which a program with its own copy would bypass.
if(TAVRIX_STATIC_IMAGE_LIBS AND NOT TAVRIX_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  foreach(name ${_tavrix_image_archives})
    find_library(TAVRIX_ARCHIVE_${name} NAMES lib${name}.a)
    if(TAVRIX_ARCHIVE_${name})
      list(APPEND TAVRIX_STATIC_IMAGE_ARCHIVES ${TAVRIX_ARCHIVE_${name}})
    else()
      list(APPEND _tavrix_missing lib${name}.a)
    endif()
  endforeach()
  if(_tavrix_missing)
    message(STATUS "Static image libraries missing (${_tavrix_missing}): tavrix links the "
                   "shared Leptonica")
    set(TAVRIX_STATIC_IMAGE_ARCHIVES)
  endif()
endif()

if(TAVRIX_STATIC_IMAGE_ARCHIVES)
  list(APPEND TAVRIX_STATIC_IMAGE_ARCHIVES m)
  set(_tavrix_static "$<BOOL:$<TARGET_PROPERTY:TAVRIX_STATIC_IMAGE_LIBS>>")
  # The archives stay out of the installed CMake package: its users link PkgConfig::LEPT.
  set(TAVRIX_LEPT_LINK "$<BUILD_INTERFACE:$<${_tavrix_static}:${TAVRIX_STATIC_IMAGE_ARCHIVES}>>"
                       "$<$<NOT:${_tavrix_static}>:PkgConfig::LEPT>"
                       "$<$<NOT:${_tavrix_static}>:PkgConfig::PNG>")
else()
  set(TAVRIX_LEPT_LINK PkgConfig::LEPT PkgConfig::PNG)
endif()

# Makes target a program with Leptonica, its image libraries and the C++ runtime inside it:
# its start then maps only the C library. The modules it opens (the drawing module, the
# network training module) bring their own shared C++ runtime; what crosses into them is
# plain data, standard containers and strings, whose layout both runtimes share.
function(tavrix_link_statically target)
  if(TAVRIX_STATIC_IMAGE_ARCHIVES)
    set_property(TARGET ${target} PROPERTY TAVRIX_STATIC_IMAGE_LIBS ON)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    # Leptonica's decoders made with our message handlers (core/LibraryMessages.cpp); the
    # message table's object brings libjpeg's own jpeg_std_error in.
    target_link_options(${target} PRIVATE -Wl,--wrap=png_create_read_struct
                        -Wl,--wrap=jpeg_std_error -Wl,--undefined=jpeg_std_message_table)
  endif()
endfunction()
