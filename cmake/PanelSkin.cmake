# tolvar_add_panel_skin(<target>)
# Compiles the control panel's skin (Panel/Panel/Skin) into <target>, where the skin source "::"
# finds it: the description as the resource "APPLICATION_DSC" of type "VXJSON", and each image as
# a "GDIPLUS" resource named after its file, upper-cased with "." and " " turned into "_"
# ("led_dot.png" is "LED_DOT_PNG"). Nothing else of the folder is compiled in.
function(tolvar_add_panel_skin target)
  set(skin "${PROJECT_SOURCE_DIR}/Panel/Panel/Skin")
  tolvar_add_resource(${target} VXJSON APPLICATION_DSC "${skin}/AppSkins/Application.dsc")
  file(GLOB images CONFIGURE_DEPENDS "${skin}/Images/*.png")
  foreach(image IN LISTS images)
    get_filename_component(name "${image}" NAME)
    string(TOUPPER "${name}" name)
    string(REGEX REPLACE "[. ]" "_" name "${name}")
    tolvar_add_resource(${target} GDIPLUS ${name} "${image}")
  endforeach()
endfunction()
