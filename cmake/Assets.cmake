# Asset build: SVG art rasterised to PNG at 2x (2 px per design px, 200 px per world
# unit), stage pictures and their tile thumbnails, synthesised sounds, copied scene
# templates and app settings, and a contact sheet of every sprite. Everything lands in
# ${CMAKE_BINARY_DIR}/assets; each output is its own rule so only what changed is redone.

find_program(TR_RSVG_CONVERT rsvg-convert)
if(NOT TR_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: install the Debian package librsvg2-bin")
endif()
# pngquant roughly halves the PNGs; without it the assets are larger but still fit.
find_program(TR_PNGQUANT pngquant)
if(NOT TR_PNGQUANT)
  message(WARNING "pngquant not found (Debian package pngquant): PNGs are kept unreduced")
endif()
find_program(TR_SOX sox)
if(NOT TR_SOX)
  message(FATAL_ERROR "sox not found: install the Debian packages sox and libsox-fmt-base")
endif()
find_program(TR_FC_MATCH fc-match)
if(TR_FC_MATCH)
  execute_process(COMMAND ${TR_FC_MATCH} -f "%{family}" "IPAGothic"
                  OUTPUT_VARIABLE _tr_font RESULT_VARIABLE _tr_font_rc)
  if(NOT _tr_font MATCHES "IPA")
    message(FATAL_ERROR "The IPA Gothic font is missing (found '${_tr_font}'): "
                        "install the Debian package fonts-ipafont-gothic, or the Japanese "
                        "labels render as boxes")
  endif()
else()
  message(FATAL_ERROR "fc-match not found: install the Debian package fontconfig")
endif()

get_filename_component(TR_REPO_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(TR_ASSET_SRC ${TR_REPO_ROOT}/assets)
set(TR_ASSET_OUT ${CMAKE_BINARY_DIR}/assets)
set(TR_ASSET_OUTPUTS "")
set(TR_RAW_DIR ${CMAKE_BINARY_DIR}/assets-raw)

# Rasterise one SVG at the given rsvg-convert size options, then reduce it to a
# palette PNG (full alpha kept); the unreduced picture stays in assets-raw/.
function(tr_raster svg rel_png)
  set(png ${TR_ASSET_OUT}/${rel_png})
  set(raw ${TR_RAW_DIR}/${rel_png})
  get_filename_component(dir ${png} DIRECTORY)
  get_filename_component(rawdir ${raw} DIRECTORY)
  if(TR_PNGQUANT)
    set(reduce ${TR_PNGQUANT} --quality=0-98 --speed=3 --strip --force --output=${png} ${raw})
  else()
    set(reduce ${CMAKE_COMMAND} -E copy ${raw} ${png})
  endif()
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} ${rawdir}
    COMMAND ${TR_RSVG_CONVERT} ${ARGN} --format=png --output=${raw} ${svg}
    COMMAND ${reduce}
    DEPENDS ${svg}
    COMMENT "Rasterising ${rel_png}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY TR_SPRITE_PNGS ${png})
endfunction()

# --- sprites: assets/art/**/*.svg -> assets/art/**/*.png ---------------------------
file(GLOB_RECURSE _tr_art_svgs CONFIGURE_DEPENDS ${TR_ASSET_SRC}/art/*.svg)
foreach(svg ${_tr_art_svgs})
  file(RELATIVE_PATH rel ${TR_ASSET_SRC} ${svg})
  string(REGEX REPLACE "\\.svg$" ".png" rel_png ${rel})
  tr_raster(${svg} ${rel_png} --zoom=2)
endforeach()

# --- stage pictures: assets/resources/N.svg -> resources/N.png and art/thumb/N.png --
# The thumbnail is the same picture drawn small for the stage tiles (192 design px).
file(GLOB _tr_res_svgs CONFIGURE_DEPENDS ${TR_ASSET_SRC}/resources/*.svg)
foreach(svg ${_tr_res_svgs})
  get_filename_component(name ${svg} NAME_WE)
  tr_raster(${svg} resources/${name}.png --zoom=2)
  tr_raster(${svg} art/thumb/${name}.png --width=384 --height=384)
endforeach()
# The window's icon, from the desktop icon's SVG.
tr_raster(${TR_REPO_ROOT}/dist/tamble-reversi.svg app/icon.png --width=128 --height=128)
get_property(TR_SPRITE_OUTPUTS GLOBAL PROPERTY TR_SPRITE_PNGS)
list(APPEND TR_ASSET_OUTPUTS ${TR_SPRITE_OUTPUTS})

# --- sounds: synthesised by our own tool ------------------------------------------
add_executable(tr_soundgen ${TR_REPO_ROOT}/tools/soundgen/soundgen.cpp)
set(_tr_snd ${TR_ASSET_OUT}/sound)
foreach(clip flip result)
  add_custom_command(
    OUTPUT ${_tr_snd}/${clip}.wav
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_tr_snd}
    COMMAND tr_soundgen ${clip} ${_tr_snd}/${clip}.wav
    DEPENDS tr_soundgen
    COMMENT "Synthesising sound/${clip}"
    VERBATIM)
  list(APPEND TR_ASSET_OUTPUTS ${_tr_snd}/${clip}.wav)
endforeach()
# The music loop is long, so it ships as Ogg Vorbis; the WAV stays in the build tree.
add_custom_command(
  OUTPUT ${_tr_snd}/bgm.ogg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_tr_snd} ${CMAKE_BINARY_DIR}/soundgen
  COMMAND tr_soundgen bgm ${CMAKE_BINARY_DIR}/soundgen/bgm.wav
  COMMAND ${TR_SOX} ${CMAKE_BINARY_DIR}/soundgen/bgm.wav -C 5 ${_tr_snd}/bgm.ogg
  DEPENDS tr_soundgen
  COMMENT "Synthesising sound/bgm"
  VERBATIM)
list(APPEND TR_ASSET_OUTPUTS ${_tr_snd}/bgm.ogg)

# --- scene templates and app settings: copied as they are --------------------------
file(GLOB _tr_scenes CONFIGURE_DEPENDS ${TR_ASSET_SRC}/scenes/*.json)
foreach(json ${_tr_scenes})
  get_filename_component(name ${json} NAME)
  set(out ${TR_ASSET_OUT}/scenes/${name})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${json} ${out}
    DEPENDS ${json}
    COMMENT "Copying scenes/${name}"
    VERBATIM)
  list(APPEND TR_ASSET_OUTPUTS ${out})
endforeach()
file(GLOB _tr_app_json CONFIGURE_DEPENDS ${TR_REPO_ROOT}/config/app.json)
if(_tr_app_json)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/config/app.json
    COMMAND ${CMAKE_COMMAND} -E copy ${_tr_app_json} ${CMAKE_BINARY_DIR}/config/app.json
    DEPENDS ${_tr_app_json}
    COMMENT "Copying config/app.json"
    VERBATIM)
  list(APPEND TR_ASSET_OUTPUTS ${CMAKE_BINARY_DIR}/config/app.json)
endif()

# --- the font of runtime texts, shipped with the assets (a phone has no fontconfig) ------
execute_process(COMMAND ${TR_FC_MATCH} -f "%{file}" "IPAPGothic" OUTPUT_VARIABLE _tr_font_file)
if(_tr_font_file MATCHES "\\.ttf$" AND EXISTS "${_tr_font_file}")
  add_custom_command(
    OUTPUT ${TR_ASSET_OUT}/fonts/ipagp.ttf
    COMMAND ${CMAKE_COMMAND} -E copy ${_tr_font_file} ${TR_ASSET_OUT}/fonts/ipagp.ttf
    DEPENDS ${_tr_font_file}
    COMMENT "Copying the font"
    VERBATIM)
  list(APPEND TR_ASSET_OUTPUTS ${TR_ASSET_OUT}/fonts/ipagp.ttf)
endif()

# --- contact sheet and size budget -------------------------------------------------
set(TR_CONTACT_SHEET ${CMAKE_BINARY_DIR}/docs/contact-sheet.png)
add_custom_command(
  OUTPUT ${TR_CONTACT_SHEET}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs
  COMMAND sh ${TR_REPO_ROOT}/tools/contact_sheet.sh ${TR_ASSET_OUT} ${TR_CONTACT_SHEET}
  DEPENDS ${TR_ASSET_OUTPUTS} ${TR_REPO_ROOT}/tools/contact_sheet.sh
  COMMENT "Making the contact sheet and checking the asset size budget"
  VERBATIM)

add_custom_target(tr_assets ALL DEPENDS ${TR_ASSET_OUTPUTS} ${TR_CONTACT_SHEET})
