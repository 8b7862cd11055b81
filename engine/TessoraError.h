#pragma once
#include "engine/Messages.h"

#include <stdexcept>
#include <string>

// The one exception type of the engine: carries the message shown to the user, raised from
// the catalogue (ETessoraError(TMsg::FileTruncated)) or composed of its messages.
class ETessoraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    template <class... TArgs>
    explicit ETessoraError(TMsg Id, const TArgs&... Args) : std::runtime_error(Message(Id, Args...)) {}
};
