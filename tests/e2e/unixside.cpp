// The Unix side of Wine for the tests; see unixside.h.
#include "tests/e2e/unixside.h"

namespace UnixSide {

int Run(const std::vector<std::string>& argv, bool wait) {
    // Wine's own way to run a Unix program from a Windows one.
    using UnixSpawn = LONG(CDECL*)(char* const argv[], int wait);
    const auto spawn = reinterpret_cast<UnixSpawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "__wine_unix_spawnvp")));
    if (!spawn) return -1;
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    return static_cast<int>(spawn(pointers.data(), wait ? 1 : 0));
}

int SignalWine(const char* signal, const std::vector<std::string>& programs) {
    static const char kScript[] =
        "sig=$1; shift; n=0\n"
        "for p in /proc/[0-9]*; do\n"
        "  IFS= read -r -d '' first < \"$p/cmdline\" 2>/dev/null || [ -n \"$first\" ] || continue\n"
        "  for want in \"$@\"; do\n"
        "    if [ \"${first,,}\" = \"${want,,}\" ]; then kill -\"$sig\" \"${p#/proc/}\" && n=$((n + 1)); fi\n"
        "  done\n"
        "  first=\n"
        "done\n"
        "exit $n\n";
    std::vector<std::string> argv{"/bin/bash", "-c", kScript, "signal-wine", signal};
    argv.insert(argv.end(), programs.begin(), programs.end());
    return Run(argv, true);
}

}  // namespace UnixSide
