#pragma once
// Texts at the JSON readers' nesting limit and just either side of it, for
// the tests that hold one reader to another: arrays, objects and the two
// mixed, each whole, with closers too many, and cut in half.

#include <cstddef>
#include <string>
#include <vector>

#include "json/json_reader.h"

namespace corvane::test {

// Appends the texts to `texts`.
inline void addNestingEdgeTexts(std::vector<std::string>& texts) {
  for (const std::size_t levels : {maxJsonNesting - 1, maxJsonNesting, maxJsonNesting + 1}) {
    const std::string arrays = "{\"a\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    std::string objects;
    for (std::size_t i = 1; i < levels; ++i) objects += "{\"k\":";
    objects += "{}" + std::string(levels - 1, '}');
    std::string mixed = "{\"k\":";
    for (std::size_t i = 2; i < levels; ++i) mixed += i % 2 ? "{\"k\":" : "[";
    mixed += "1";
    for (std::size_t i = levels - 1; i >= 2; --i) mixed += i % 2 ? "}" : "]";
    mixed += "}";
    for (const std::string& text : {arrays, objects, mixed}) {
      texts.push_back(text);
      texts.push_back(text + "]}");
      texts.push_back(text.substr(0, text.size() / 2));
    }
  }
}

}  // namespace corvane::test
