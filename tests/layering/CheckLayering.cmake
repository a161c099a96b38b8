# Every source of the game's libraries:
#  - includes the project's headers by the name of their subsystem ("foundation/Paths.h",
#    "host/graphics/D3D9.h"), never by a path that climbs out of its folder;
#  - outside host/, includes no SDL, OpenGL, FreeType, glslang, SPIR-V, X11 or audio library header:
#    only host/ speaks to those.
# Run: cmake -DSOURCE_DIR=<repo> -P CheckLayering.cmake
cmake_minimum_required(VERSION 3.22)
set(libraries foundation physics level render platform gui editor game host)
set(subsystems foundation physics level render platform gui editor game host/core host/graphics
  host/graphics/gl host/graphics/recording host/window host/sound host/display)
set(foreign_headers "SDL" "GL/" "GLES" "EGL/" "KHR/" "ft2build.h" "freetype" "fontconfig" "glslang/" "spirv"
  "X11/" "mpg123" "soxr" "lame/" "AL/" "alsa/" "pulse/" "vorbis" "png.h" "jpeglib.h" "stb")

set(problems "")
foreach(library IN LISTS libraries)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${library}/*.h ${SOURCE_DIR}/${library}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(name ${CMAKE_MATCH_1})
        get_filename_component(folder ${name} DIRECTORY)
        if(NOT folder IN_LIST subsystems OR NOT EXISTS ${SOURCE_DIR}/${name})
          string(APPEND problems "${source}: \"${name}\" does not name a header of a subsystem\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>" AND NOT library STREQUAL "host")
        set(name ${CMAKE_MATCH_1})
        foreach(prefix IN LISTS foreign_headers)
          string(FIND "${name}" "${prefix}" at)
          if(at EQUAL 0)
            string(APPEND problems "${source}: <${name}> is for host/ only\n")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Include rules broken:\n${problems}")
endif()
message(STATUS "Include rules kept")
