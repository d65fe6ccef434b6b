# The browser build's page: tiderun.js, tiderun.wasm and tiderun.data (content and font) beside the
# page in build/web/, a static folder for any web host.
set(TIDERUN_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(TIDERUN_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "the page's folder")
set_target_properties(tiderun PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${TIDERUN_WEB_OUT}")
target_link_options(tiderun PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_tiderunStart','_tiderunWhere']"
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','UTF8ToString']"
  # SDL's own JavaScript calls these; its sound waits for the player's first touch or key.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/platform/backend/web/library-funcs.json"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--preload-file ${TIDERUN_WEB_FONT}@${TIDERUN_WEB_FONT}")
# The page; configure_file reruns the configuration when it changes.
configure_file("${CMAKE_SOURCE_DIR}/platform/backend/web/index.html" "${TIDERUN_WEB_OUT}/index.html" COPYONLY)
