# chessops's ES modules into the site's lib/chessops, its one dependency
# (@badrap/result) beside them as result.js: the bare import rewritten to a
# relative one, so that the page and a worker load them without a bundler or
# an import map.
#   cmake -DNPM=node_modules -DOUT=site/lib/chessops -P chessops-copy.cmake
file(GLOB modules ${NPM}/chessops/dist/esm/*.js)
if(NOT modules)
  message(FATAL_ERROR "no chessops modules in ${NPM}/chessops/dist/esm")
endif()
file(MAKE_DIRECTORY ${OUT})
foreach(f IN LISTS modules)
  get_filename_component(name ${f} NAME)
  file(READ ${f} text)
  string(REPLACE "from '@badrap/result'" "from './result.js'" text "${text}")
  string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*" "" text "${text}")
  file(WRITE ${OUT}/${name} "${text}")
endforeach()
file(READ ${NPM}/@badrap/result/dist/mjs/index.mjs text)
string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*" "" text "${text}")
file(WRITE ${OUT}/result.js "${text}")
