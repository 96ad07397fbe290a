# qel_append_settings_image(target): after every link of `target`, the shipped settings image
# is appended to its program file (a file that already ends with one gets it replaced).
# Call it in the directory that defines `target`; a directory read before persist/ includes
# this file first.
#
# Before that, the debug information moves into `<file>.debug` beside the program (found by
# debuggers through the link left in the program): every save rewrites the whole program
# file through a copy, so the file is kept to the code and the settings.
function(qel_append_settings_image target)
  add_dependencies(${target} make_settings_image)
  if(CMAKE_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
              $<TARGET_FILE:${target}>
      COMMENT "Moving the debug information of ${target} beside it"
      VERBATIM)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND make_settings_image --append $<TARGET_FILE:${target}>
    COMMENT "Appending the settings image to ${target}"
    VERBATIM)
endfunction()
