# The page of the web build: index.html beside varnelle.js and varnelle.wasm in page/, with the
# model and its texture, which the page's script puts into the program's current folder, and
# the program's icon as the page's.
set(VARNELLE_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
foreach(file ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${VARNELLE_ASSETS}/Tiger.x
             ${VARNELLE_ASSETS}/tiger_skin.bmp ${CMAKE_CURRENT_SOURCE_DIR}/varnelle.png)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${VARNELLE_PAGE_DIR}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${file} ${VARNELLE_PAGE_DIR}/${name}
                     DEPENDS ${file} VERBATIM)
  list(APPEND page_files ${VARNELLE_PAGE_DIR}/${name})
endforeach()
add_custom_target(web_page ALL DEPENDS ${page_files})
