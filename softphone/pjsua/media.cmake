# Media half of the layer: bridge, sound devices, player, codecs, RTP streams
# (a library of its own that the layer links).
pkg_check_modules(PJMEDIA_DEPS REQUIRED IMPORTED_TARGET
  libre librem alsa speex speexdsp spandsp opencore-amrnb)

set(PJSUA_MEDIA_SOURCES
  conf_bridge.cpp snd_alsa.cpp wav_player.cpp resampler.cpp
  codec.cpp codec_ext.cpp jitter_buf.cpp media_stream.cpp call_sdp.cpp media_nat.cpp)
set(PJSUA_RE_DEFINES HAVE_INTTYPES_H HAVE_STDBOOL_H HAVE_INET6 HAVE_PTHREAD
  USE_OPENSSL USE_TLS)

function(pjsua_media_library name)
  add_library(${name} STATIC ${PJSUA_MEDIA_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PUBLIC ${PJSUA_RE_DEFINES})
  target_link_libraries(${name} PUBLIC PkgConfig::PJMEDIA_DEPS gsm Threads::Threads)
endfunction()

find_package(Threads REQUIRED)
pjsua_media_library(pjsua_media)

# A sound device paced in real time, an ALSA plugin for the latency benchmark.
pkg_check_modules(PJSUA_ALSA REQUIRED IMPORTED_TARGET alsa)
add_library(asound_module_pcm_paced MODULE bench/alsa_paced.cpp)
target_link_libraries(asound_module_pcm_paced PRIVATE PkgConfig::PJSUA_ALSA)
target_compile_definitions(asound_module_pcm_paced PRIVATE PIC)  # the plugin entry symbols

# Mixing benchmark (run by bench/bench_calls.py, not a test).
add_executable(pjsua_bench_mix bench/bench_mix.cpp)
target_link_libraries(pjsua_bench_mix PRIVATE pjsua_media)
