#pragma once
#include <string_view>

namespace bramlyne::config {
// The bytes of config/<name> as built into the executable; empty when there is no such file.
std::string_view file(std::string_view name);
}
