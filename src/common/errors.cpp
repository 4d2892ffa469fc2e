/*
 * Names an exception's dynamic type as demangled C++ text, falling back to the raw type name when
 * demangling fails.
 */
#include "errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace korvandel {

std::string ErrorClassName(const std::exception& e) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return result;
}

}  // namespace korvandel
