// The process's key-map factory.
#include "terminal/document/SessionKeyMap.h"

#include <utility>

namespace {

SessionKeyMapFactory& Factory() {
    static SessionKeyMapFactory factory;
    return factory;
}

} // namespace

SessionKeyMapFactory SetSessionKeyMapFactory(SessionKeyMapFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

const SessionKeyMapFactory& GetSessionKeyMapFactory() {
    return Factory();
}
