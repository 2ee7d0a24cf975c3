// What std::terminate calls unless the program sets a handler: std::abort, as the C++ runtime's
// own handler ends, without the message that names an uncaught exception's type. That message
// needs the runtime's demangler, 47 KiB of every program, and no exception leaves the run
// uncaught: a failure is reported, and one of memory is met with the reserve.
//
// The C++ runtime reads its default from this variable; a program that defines it is linked
// without the runtime's own definition and all that it draws in.

#include <cstdlib>
#include <exception>

// The runtime's own name, and a variable std::set_terminate writes.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = std::abort;
}  // namespace __cxxabiv1
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
