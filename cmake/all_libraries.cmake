# Every library of the project that exists in this build, for the benchmarks and fuzz targets,
# which reach across folders.
set(PULTIMP_ALL_LIBRARIES)
foreach(lib pultimp_system pultimp_ui pultimp_rtf pultimp_richview pultimp_richview_widget pultimp_richedit
            pultimp_dataset pultimp_ole pultimp_htmlhelp pultimp_olecontainer pultimp_help
            pultimp_store pultimp_extract pultimp_prepare pultimp_app pultimp_tools)
  if(TARGET ${lib})
    list(APPEND PULTIMP_ALL_LIBRARIES ${lib})
  endif()
endforeach()
