# silent_layer_for(NAME OUT): the library that a test, fuzz target or
# benchmark named NAME links, chosen by its name's prefix. Programs of the
# SDL-free layers link only those layers, so they keep building while other
# layers are being changed.
function(silent_layer_for name out)
  if(name MATCHES "^raster_")
    set(lib silent_raster)
  elseif(name MATCHES "^world_")
    # The world's tests also allocate and size frames as the intro does.
    set(lib silent_world silent_base)
  elseif(name MATCHES "^upscale_")
    set(lib silent_pixels)
  elseif(name MATCHES "^base_")
    set(lib silent_base)
  elseif(name MATCHES "^(imageloader|streams)_")
    # Decoders and streams need only the display library.
    set(lib sdlptc)
  elseif(name MATCHES "^web_")
    # The browser build's parts that build natively too.
    set(lib silent_web_host)
  elseif(name MATCHES "^module_")
    set(lib silent_platform)
  elseif(name MATCHES "^record_")
    # The recording's writers stand apart from SDL; the tests that read a
    # recording back also walk the module with libxmp and decode the video
    # with FFmpeg (the writer's module links it on its own).
    set(lib silent_record silent_pixels PkgConfig::XMP PkgConfig::FFMPEG)
  else()
    set(lib silent_intro)
  endif()
  set(${out} ${lib} PARENT_SCOPE)
endfunction()
