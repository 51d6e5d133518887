# zot_embed_file(<object library> <input file> <C++ symbol>): makes an object
# library holding the file's bytes as `extern const unsigned char <symbol>[]`
# and `extern const std::size_t <symbol>_size`.
function(zot_embed_file library input symbol)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFileRun.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedFileRun.cmake
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  add_library(${library} OBJECT ${output})
endfunction()
