// The DOS error number of the I/O error stop that an action raises, for unit tests.
#pragma once

#include "common/errors.h"

// The stop's error number; -1 when `action` raises none.
template <typename Action>
int stop_code(Action action) {
    try {
        action();
    } catch (const board::IoError& error) {
        return error.code;
    }
    return -1;
}
