// A lean handler for an exception that nothing catches. Every exception the
// programs raise is caught where it is raised; the library's own verbose
// handler would only add its C++ name demangler (about 46 KB) to each program.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
