# The browser build (configured with cmake/wasm32-wasi.cmake): the whole game as one wasm
# module, the page and its JS host from web/, and the assets of a native build folder
# (TR_ASSETS_FROM), all laid out under ${CMAKE_BINARY_DIR}/www as the server serves them.

set(TR_ASSETS_FROM "" CACHE PATH "Native build folder whose built assets the page serves")
if(NOT TR_ASSETS_FROM OR NOT EXISTS ${TR_ASSETS_FROM}/assets/scenes/Boot.json)
  message(FATAL_ERROR "the browser build needs TR_ASSETS_FROM, a native build folder with built assets "
                      "(ninja -C build tr_assets); make web does this")
endif()
get_filename_component(TR_ASSETS_FROM ${TR_ASSETS_FROM} ABSOLUTE)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_file(TR_WEB_FONT ipagp.ttf PATHS /usr/share/fonts/opentype/ipafont-gothic NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TR_WEB_FONT)
  message(FATAL_ERROR "the IPA P Gothic font is missing: install the Debian package fonts-ipafont-gothic")
endif()
# The web font is cut down with Debian's fontTools and Brotli, which only Debian's own
# interpreter may see when another python3 comes first on the PATH.
if(NOT TR_FONT_PYTHON)
  foreach(py ${Python3_EXECUTABLE} /usr/bin/python3)
    execute_process(COMMAND ${py} -c "import fontTools.subset, brotli" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(TR_FONT_PYTHON ${py} CACHE FILEPATH "A Python with fontTools and Brotli, for the web font")
      break()
    endif()
  endforeach()
endif()
if(NOT TR_FONT_PYTHON)
  message(FATAL_ERROR "the web font needs fontTools and Brotli: install the Debian packages python3-fonttools "
                      "python3-brotli")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter -fno-exceptions)
add_compile_definitions(JSON_NOEXCEPTION)

set(web_srcs "")
foreach(dir src/platform src/platform/web src/common src/game src/progress src/screens src/sharing src/service src/app
            src/app/web)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND web_srcs ${srcs})
endforeach()
# The desktop's entry and its SDL part stay out.
list(FILTER web_srcs EXCLUDE REGEX ".*/src/app/(main|AppDesktop)\\.cpp$")

add_executable(tamble-reversi ${web_srcs})
target_include_directories(tamble-reversi PRIVATE ${CMAKE_SOURCE_DIR}/src)
# Most of a file's compile time is parsing the engine's and the standard library's headers;
# clang reads a precompiled header lazily, so every file may take the whole engine from one.
# (The desktop build of the same files, without one, still checks that each includes what
# it uses.)
target_precompile_headers(tamble-reversi PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/Engine.h
  <algorithm> <cstdint> <functional> <map> <memory> <optional> <string> <string_view>
  <unordered_map> <vector>)
# A reactor: the page calls the exported functions; a larger stack for template loading.
target_link_options(tamble-reversi PRIVATE -mexec-model=reactor -Wl,-z,stack-size=1048576 -Wl,--strip-debug)

set(WWW ${CMAKE_BINARY_DIR}/www)
file(GLOB_RECURSE web_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/web ${CMAKE_SOURCE_DIR}/web/*)
# Tells node the host's files are modules, for their unit tests; the page needs no such file.
list(FILTER web_files EXCLUDE REGEX "(^|/)package\\.json$")
# The page and the service worker are stamped with the build's id (below), the rest copied.
set(web_stamped index.html sw.js)
list(REMOVE_ITEM web_files ${web_stamped})
set(www_outputs "")
set(www_page_files ${web_files})  # what the page serves besides its assets, for the service worker
foreach(f ${web_files})
  add_custom_command(OUTPUT ${WWW}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${f} ${WWW}/${f}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${f} VERBATIM)
  list(APPEND www_outputs ${WWW}/${f})
endforeach()

file(GLOB tr_web_templates CONFIGURE_DEPENDS ${TR_ASSETS_FROM}/assets/scenes/*.json)

# The runtime texts' font, cut down to what they can need (tools/web_font.py says what).
set(font_texts ${TR_ASSETS_FROM}/assets ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/server)
file(GLOB_RECURSE font_text_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
     ${CMAKE_SOURCE_DIR}/server/*.cpp ${CMAKE_SOURCE_DIR}/server/*.h)
add_custom_command(OUTPUT ${WWW}/fonts/ipagp.woff2
  COMMAND ${TR_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/tools/web_font.py --font ${TR_WEB_FONT} --out ${WWW}/fonts/ipagp.woff2
          --texts ${font_texts}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/web_font.py ${TR_WEB_FONT} ${tr_web_templates} ${font_text_files}
  COMMENT "Cutting the web font down" VERBATIM)
list(APPEND www_outputs ${WWW}/fonts/ipagp.woff2)

# The served assets, the settings and the start-up bundle (templates, settings and the
# picture headers the engine reads, in one file). Made again when any template changes.
add_custom_command(OUTPUT ${WWW}/bundle.json
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web_bundle.py --assets ${TR_ASSETS_FROM}/assets
          --config ${TR_ASSETS_FROM}/config/app.json --font fonts/ipagp.woff2 --out ${WWW}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/web_bundle.py ${TR_ASSETS_FROM}/assets/scenes/Boot.json
          ${tr_web_templates} ${TR_ASSETS_FROM}/config/app.json
  COMMENT "Laying out the served assets" VERBATIM)
list(APPEND www_outputs ${WWW}/bundle.json)

# The home-screen icons, from the app's icon: as it is ("any"), and with its art inside the
# circle that every launcher's mask keeps ("maskable").
find_program(TR_RSVG_CONVERT rsvg-convert REQUIRED)
set(tr_app_icon ${CMAKE_SOURCE_DIR}/dist/tamble-reversi.svg)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/maskable.svg
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web_maskable.py --icon ${tr_app_icon}
          --out ${CMAKE_BINARY_DIR}/maskable.svg
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/web_maskable.py ${tr_app_icon} VERBATIM)
foreach(size 192 512)
  foreach(kind icon maskable)
    if(kind STREQUAL icon)
      set(src ${tr_app_icon})
    else()
      set(src ${CMAKE_BINARY_DIR}/maskable.svg)
    endif()
    add_custom_command(OUTPUT ${WWW}/icons/${kind}-${size}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${WWW}/icons
      COMMAND ${TR_RSVG_CONVERT} --width=${size} --height=${size} --format=png --output=${WWW}/icons/${kind}-${size}.png
              ${src}
      DEPENDS ${src} VERBATIM)
    list(APPEND www_outputs ${WWW}/icons/${kind}-${size}.png)
    list(APPEND www_page_files icons/${kind}-${size}.png)
  endforeach()
endforeach()

# The manifest's screenshots: the phone shots the project makes (docs/screenshots).
foreach(shot title:02_title stage-select:12_stage_select game:13_game result:16_result)
  string(REPLACE ":" ";" shot ${shot})
  list(GET shot 0 name)
  list(GET shot 1 file)
  set(src ${CMAKE_SOURCE_DIR}/docs/screenshots/1080x1920/${file}.png)
  add_custom_command(OUTPUT ${WWW}/screenshots/${name}.png
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${WWW}/screenshots/${name}.png DEPENDS ${src} VERBATIM)
  list(APPEND www_outputs ${WWW}/screenshots/${name}.png)
endforeach()

add_custom_command(TARGET tamble-reversi POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tamble-reversi> ${WWW}/tamble-reversi.wasm VERBATIM)

# The build's id, from all it serves, in the page and the service worker, which keeps the
# page's files and the assets under that id.
list(APPEND www_page_files fonts/ipagp.woff2 bundle.json tamble-reversi.wasm)
add_custom_command(OUTPUT ${WWW}/index.html ${WWW}/sw.js
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/web_version.py --www ${WWW}
          --page ${CMAKE_SOURCE_DIR}/web/index.html --worker ${CMAKE_SOURCE_DIR}/web/sw.js ${www_page_files}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/web_version.py ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/sw.js
          ${www_outputs} tamble-reversi $<TARGET_FILE:tamble-reversi>
  COMMENT "Stamping the build's id" VERBATIM)
add_custom_target(tr_www ALL DEPENDS ${www_outputs} ${WWW}/index.html ${WWW}/sw.js)
