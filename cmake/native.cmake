# Native build: only the portable core, under AddressSanitizer and UBSan.
set(ZORVA_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${ZORVA_SANITIZERS})
add_link_options(${ZORVA_SANITIZERS})
