# asset_gen with a cache folder: an unchanged file's stream is taken from the cache, a changed
# file is packed anew (the table follows it), and streams of files no longer built are dropped.
# Run as: cmake -DGEN=<asset_gen> -DWORK=<scratch folder> -P asset_gen_cache.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/dist)
set(cache ${WORK}/cache)

function(pack out)
  execute_process(COMMAND ${GEN} ${WORK}/dist ${WORK}/${out} ${cache} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "asset_gen failed: ${rc}")
  endif()
  file(GLOB streams ${cache}/*)
  list(LENGTH streams n)
  set(streams ${n} PARENT_SCOPE)
endfunction()

function(expect what)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${what}")
  endif()
endfunction()

file(WRITE ${WORK}/dist/a.txt "one")
file(WRITE ${WORK}/dist/b.txt "two two")
pack(first.cpp)
expect("two files should leave two streams, found ${streams}" streams EQUAL 2)
file(GLOB kept ${cache}/*-7.br)
file(TIMESTAMP ${kept} kept_before "%s")
file(READ ${WORK}/first.cpp first)

# The cached streams alone rebuild the same table.
pack(again.cpp)
file(READ ${WORK}/again.cpp again)
expect("a second run with nothing changed wrote another table" first STREQUAL again)

execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
file(WRITE ${WORK}/dist/a.txt "three")
pack(second.cpp)
file(READ ${WORK}/second.cpp second)
expect("the table did not follow the changed file" NOT first STREQUAL second)
string(REGEX MATCH "{\"/a.txt\", a0, [0-9]+, 5}" row "${second}")
expect("the changed file's row does not give its new size" row)
expect("the stale stream of the old a.txt was kept (${streams} streams)" streams EQUAL 2)
file(GLOB packed_new ${cache}/*-5.br)
expect("the changed file was not packed under its new content" packed_new)
file(TIMESTAMP ${kept} kept_after "%s")
expect("the unchanged file was packed again" kept_before STREQUAL kept_after)
file(REMOVE_RECURSE ${WORK})
