// The skin sources the packages are made from, read from the source tree.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace lumivo {

// The text of resources/skins/skinNN.txt; empty when it cannot be read.
inline std::string SkinSource(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "skin%02d.txt", number);
  std::ifstream in(std::string(LUMIVO_SKIN_SOURCES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lumivo
