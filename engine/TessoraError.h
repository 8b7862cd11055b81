#pragma once
#include <stdexcept>
#include <string>

// The one exception type of the engine: carries the message shown to the user.
class ETessoraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
