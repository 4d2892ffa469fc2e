#pragma once
#include <stdexcept>
#include <string>

namespace korvandel {

// Base of every error that ends an operation and carries a message for the user.
class KorvandelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user cancelled a dialog. Callers pass it through without adding a message of their own.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// A choice was needed (ODS, page size, a yes/no question) and the front end had no answer for it,
// e.g. the command line was started without the flag that answers it.
class UnansweredChoice : public KorvandelError {
public:
    using KorvandelError::KorvandelError;
};

// The class of an error as a message that names it shows it (demangled).
std::string ErrorClassName(const std::exception& e);

}  // namespace korvandel
