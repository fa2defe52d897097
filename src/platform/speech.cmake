# Speech and sound of qrtplatform: espeak-ng for text-to-speech, libsndfile to read and write wave
# files, ALSA to play them. Included by CMakeLists.txt beside it. Their headers only: the libraries are
# opened at the first sound or speech (SystemLibrary.h), so that the many processes that never use them do
# not load them, and the codec and sound-server libraries they pull in, at every start.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRT_ESPEAK REQUIRED IMPORTED_TARGET espeak-ng)
pkg_check_modules(QRT_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(QRT_ALSA REQUIRED IMPORTED_TARGET alsa)
foreach(_qrt_sound_package QRT_ESPEAK QRT_SNDFILE QRT_ALSA)
    target_include_directories(qrtplatform PRIVATE
        "$<TARGET_PROPERTY:PkgConfig::${_qrt_sound_package},INTERFACE_INCLUDE_DIRECTORIES>")
    target_compile_options(qrtplatform PRIVATE
        "$<TARGET_PROPERTY:PkgConfig::${_qrt_sound_package},INTERFACE_COMPILE_OPTIONS>")
endforeach()
