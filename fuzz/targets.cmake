# What a fuzz target (and its replayer) links: the readers that take no image
# only what they read with; the others the engine and the imaging core, the
# front end's settings model, the log window's reader and the preview
# dispatcher, and for the preview library's target the library's own exports.
function(tv_fuzz_target_links target)
  if(target MATCHES "fuzz_file_list$")
    target_link_libraries(${target} PRIVATE tv_platform)
  elseif(target MATCHES "fuzz_run_log$")
    target_link_libraries(${target} PRIVATE tv_logwindow)
  elseif(target MATCHES "fuzz_language_file$")
    # The engine's language texts and its run-log writer, without the engine.
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/core/convert_texts.cpp
      ${CMAKE_SOURCE_DIR}/engine/core/run_log.cpp)
    target_link_libraries(${target} PRIVATE tv_logwindow)
  elseif(target MATCHES "fuzz_ini$")
    # Both settings models, without the engine they belong to.
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/core/main_settings.cpp
      ${CMAKE_SOURCE_DIR}/engine/core/declare_text.cpp ${CMAKE_SOURCE_DIR}/engine/core/declare_action.cpp
      ${CMAKE_SOURCE_DIR}/engine/core/declare_folders.cpp)
    target_link_libraries(${target} PRIVATE tv_settings_model tv_platform)
  else()
    target_link_libraries(${target} PRIVATE tv_engine tv_imaging tv_preview tv_logwindow tv_settings_model)
  endif()
  if(target MATCHES "fuzz_preview_exports$")
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/previewlib/vimbra.cpp)
  endif()
endfunction()
