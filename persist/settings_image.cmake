# qel_append_settings_image(target): after every link of `target`, the shipped settings image
# is appended to its program file (a file that already ends with one gets it replaced).
# Call it in the directory that defines `target`; a directory read before persist/ includes
# this file first.
function(qel_append_settings_image target)
  add_dependencies(${target} make_settings_image)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND make_settings_image --append $<TARGET_FILE:${target}>
    COMMENT "Appending the settings image to ${target}"
    VERBATIM)
endfunction()
