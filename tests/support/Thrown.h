// The text of the exception of one kind that a call throws, or nothing: a test compares it
// with the message it expects (an exception of another kind is not caught here and fails
// the test).
#pragma once

#include <string>

#include "core/Errors.h"

namespace tavrix::test {

// Empty when call() returns, else the text of the E it throws.
template <typename E = CTavrixError, typename Call>
std::string ThrownText(Call&& call) {
    try {
        call();
        return {};
    } catch (const E& e) {
        return e.what();
    }
}

}  // namespace tavrix::test
