# Puts the page together: page.html with the style, the engine (the
# WebAssembly inside its JavaScript), the conversion script and the page's
# script in place of their marks.
#   cmake -DSOURCE=web -DENGINE=brevane_engine.js -DOUTPUT=brevane.html -P assemble.cmake
cmake_minimum_required(VERSION 3.20)
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/page.css style)
file(READ ${SOURCE}/worker.js conversion)
file(READ ${SOURCE}/page.js script)
file(READ ${ENGINE} engine)

# Inside a <style> or <script> element, these would end it early or change
# how the browser reads it.
foreach(part style conversion script engine)
  string(TOLOWER "${${part}}" lower)
  foreach(bad "</style" "</script" "<!--")
    string(FIND "${lower}" "${bad}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${part} holds \"${bad}\": it cannot be put inside the page as it is")
    endif()
  endforeach()
endforeach()

# The engine last, so that nothing inside it is taken for a mark.
string(REPLACE "{{STYLE}}" "${style}" page "${page}")
string(REPLACE "{{CONVERSION}}" "${conversion}" page "${page}")
string(REPLACE "{{PAGE}}" "${script}" page "${page}")
string(REPLACE "{{ENGINE}}" "${engine}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
