# What a fuzz target (and its replayer) links: the engine and the imaging core,
# the readers of the front end's and the log window's files, and for the preview
# library's target the library's own exports.
function(tv_fuzz_target_links target)
  target_link_libraries(${target} PRIVATE tv_engine tv_imaging tv_preview tv_logwindow tv_settings_model)
  if(target MATCHES "fuzz_preview_exports$")
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/previewlib/vimbra.cpp)
  endif()
endfunction()
