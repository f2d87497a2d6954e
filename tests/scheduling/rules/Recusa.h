#pragma once

#include "scheduling/rules/RegrasItem.h"

#include <QString>

namespace qelta::test {

// The message of the rule that refuses what `f` does; empty when it passes.
template <typename F> QString recusaDe(F&& f) {
    try {
        f();
        return {};
    } catch (const scheduling::RecusaItem& e) {
        return e.message();
    }
}

} // namespace qelta::test
