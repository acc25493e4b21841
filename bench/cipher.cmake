# The cipher alone: ns per block for the reference engine and each fast path
# (cipher_bench), and a long differential run of the fast cipher against the
# reference (cipher_differential).
find_package(benchmark REQUIRED)

add_executable(cipher_bench ${CMAKE_CURRENT_LIST_DIR}/cipher_bench.cpp)
target_link_libraries(cipher_bench PRIVATE varnelle_engine benchmark::benchmark)
varnelle_warnings(cipher_bench)

add_executable(cipher_differential ${CMAKE_CURRENT_LIST_DIR}/cipher_differential.cpp)
target_link_libraries(cipher_differential PRIVATE varnelle_engine)
varnelle_warnings(cipher_differential)

# The cipher against `openssl speed` in one session (bench/cipher_speed.sh):
#   cmake --build <dir> --target bench_cipher
add_custom_target(bench_cipher
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/cipher_speed.sh ${CMAKE_BINARY_DIR}
  DEPENDS cipher_bench
  USES_TERMINAL
  VERBATIM)
